#pragma once

#include "auth/pending_prompt.h"

#include <QWidget>

#include <optional>

// The sign-in form. Until the form itself is built this page only names itself and keeps the
// arguments it was opened with, so the screens that open it can be built and tested.
class LoginScreen : public QWidget {
    Q_OBJECT
public:
    explicit LoginScreen(bool besideWelcome = false, std::optional<PendingPrompt> prompt = std::nullopt,
                         QWidget* parent = nullptr);

    bool besideWelcome() const { return besideWelcome_; }
    const std::optional<PendingPrompt>& pendingPrompt() const { return prompt_; }

private:
    bool besideWelcome_;
    std::optional<PendingPrompt> prompt_;
};
