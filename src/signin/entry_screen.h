#pragma once

#include "auth/pending_prompt.h"

#include <QWidget>

#include <optional>

// What a signed-out user sees. For now a page that keeps what it was opened with; the welcome
// slides and the sign-in form take its place.
class EntryScreen : public QWidget {
    Q_OBJECT
public:
    EntryScreen(std::optional<PendingPrompt> prompt, bool onboardingSeen, QWidget* parent = nullptr);

    // The unfinished sign-in prompt to resume ("login_2fa"), if any.
    const std::optional<PendingPrompt>& prompt() const { return prompt_; }
    bool onboardingSeen() const { return onboardingSeen_; }

private:
    std::optional<PendingPrompt> prompt_;
    bool onboardingSeen_;
};
