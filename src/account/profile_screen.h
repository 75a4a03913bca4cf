#pragma once

#include "auth/pending_prompt.h"
#include "widgets/placeholder_page.h"

#include <optional>

// The account's personal details. For now a page that keeps the prompt it resumes (an
// "email_change" one); the profile screen takes its place.
class ProfileScreen : public PlaceholderPage {
    Q_OBJECT
public:
    explicit ProfileScreen(std::optional<PendingPrompt> prompt = std::nullopt, QWidget* parent = nullptr)
        : PlaceholderPage(QStringLiteral("Personal details"), QStringLiteral("Your name, e-mail address and photo appear here."), parent), prompt_(std::move(prompt)) {}

    const std::optional<PendingPrompt>& prompt() const { return prompt_; }

private:
    std::optional<PendingPrompt> prompt_;
};
