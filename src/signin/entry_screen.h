#pragma once

#include "auth/pending_prompt.h"

#include <QPointer>
#include <QWidget>

#include <optional>

class Navigator;

// What a signed-out user sees: from 1080 px the welcome slides beside the sign-in pane;
// narrower, the sign-in form once the welcome was seen, else the welcome on its own. The
// layout is chosen again whenever the width crosses 1080, carrying the pending prompt along
// until a form has taken it.
class EntryScreen : public QWidget {
    Q_OBJECT
public:
    enum class Layout { sideBySide, signIn, welcome };

    static constexpr int sideBySideFrom = 1080;
    static constexpr int paneMaxWidth = 480;
    static constexpr int dividerWidth = 1;

    EntryScreen(std::optional<PendingPrompt> prompt, bool onboardingSeen, QWidget* parent = nullptr);

    // The unfinished sign-in prompt to resume ("login_2fa"), if any; none once a form took it.
    const std::optional<PendingPrompt>& prompt() const { return prompt_; }
    bool onboardingSeen() const { return onboardingSeen_; }

    static Layout layoutFor(int width, bool onboardingSeen);
    Layout layout() const { return layout_; }
    // The sign-in pane's own navigator while side by side, else null.
    Navigator* pane() const;
    // The welcome side's ways out while side by side: registration pushed into the pane, and
    // the pane back at its sign-in form however deep it went. Nothing in the other layouts.
    void showSignUp();
    void showSignIn();

protected:
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void choose();

    std::optional<PendingPrompt> prompt_;
    bool onboardingSeen_;
    Layout layout_ = Layout::welcome;
    QPointer<QWidget> body_;
};
