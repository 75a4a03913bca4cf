#pragma once

#include "auth/pending_prompt.h"

#include <QWidget>

#include <optional>

// The account's sign-in and security settings. For now a page that keeps the prompt it
// resumes; the security screen takes its place.
class SecurityScreen : public QWidget {
    Q_OBJECT
public:
    explicit SecurityScreen(std::optional<PendingPrompt> prompt = std::nullopt, QWidget* parent = nullptr);

    const std::optional<PendingPrompt>& prompt() const { return prompt_; }

private:
    std::optional<PendingPrompt> prompt_;
};
