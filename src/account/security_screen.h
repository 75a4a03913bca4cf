#pragma once

#include "auth/pending_prompt.h"
#include "widgets/placeholder_page.h"

#include <optional>

// The account's sign-in and security settings. For now a page that keeps the prompt it
// resumes; the security screen takes its place.
class SecurityScreen : public PlaceholderPage {
    Q_OBJECT
public:
    explicit SecurityScreen(std::optional<PendingPrompt> prompt = std::nullopt, QWidget* parent = nullptr)
        : PlaceholderPage(QStringLiteral("Sign-in & security"), QStringLiteral("Your password, two-step sign-in and passkeys appear here."), parent), prompt_(std::move(prompt)) {}

    const std::optional<PendingPrompt>& prompt() const { return prompt_; }

private:
    std::optional<PendingPrompt> prompt_;
};
