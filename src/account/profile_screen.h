#pragma once

#include "auth/pending_prompt.h"

#include <QWidget>

#include <optional>

// The account's personal details. For now a page that keeps the prompt it resumes (an
// "email_change" one); the profile screen takes its place.
class ProfileScreen : public QWidget {
    Q_OBJECT
public:
    explicit ProfileScreen(std::optional<PendingPrompt> prompt = std::nullopt, QWidget* parent = nullptr);

    const std::optional<PendingPrompt>& prompt() const { return prompt_; }

private:
    std::optional<PendingPrompt> prompt_;
};
