#pragma once

#include "auth/pending_prompt.h"
#include "util/lifetime.h"

#include <QPointer>
#include <QString>
#include <QWidget>
#include <qcoro/qcorotask.h>

#include <exception>
#include <functional>
#include <optional>

class AppTextButton;
class AppTextField;
class FieldError;
class LoginRequiresTwoFactor;
class PrimaryButton;
class StyledText;

// The signed-out sign-in form: e-mail and password (then a second factor when the account asks
// for one), a passkey, Google in the browser, or approval from a phone. It checks the input,
// calls one operation of the state, words the outcome and, once signed in, hands over to the
// shell. Beside the welcome panel it leaves out the brand mark and the glow.
class LoginScreen : public QWidget {
    Q_OBJECT
public:
    explicit LoginScreen(bool besideWelcome = false, std::optional<PendingPrompt> prompt = std::nullopt,
                         QWidget* parent = nullptr);

    bool besideWelcome() const { return besideWelcome_; }
    const std::optional<PendingPrompt>& pendingPrompt() const { return prompt_; }
    bool busy() const { return busy_; }

    // Google sign-in; with `webToken` it signs in with that ID token instead of the browser's.
    QCoro::Task<> googleSignIn(std::optional<QString> webToken = std::nullopt);

signals:
    // The form has begun the resumed prompt it was given; whoever handed it over drops it, so no
    // later form asks again.
    void promptTaken();

private:
    QCoro::Task<> signIn();
    QCoro::Task<bool> secondFactor(LoginRequiresTwoFactor challenge, QString email);
    void passkeySignIn();
    QCoro::Task<> resumePrompt();
    void phoneSignIn();
    void resetPassword();
    void enter();
    void failForm(const QString& message, std::exception_ptr cause, std::function<void()> retry);
    void setFormMessage(const QString& message, const QString& actionLabel = {}, std::function<void()> action = {});
    void failUnexpected(const QString& flow, std::exception_ptr error);
    void clearErrors();
    void setBusy(bool busy);
    void refreshBackLink();
    // The parked account the user came from while adding another, if any.
    std::optional<QString> addingFrom() const;

    bool besideWelcome_;
    std::optional<PendingPrompt> prompt_;
    bool busy_ = false;
    AppTextButton* back_;
    StyledText* title_;
    AppTextField* email_;
    AppTextField* password_;
    FieldError* formMessage_;
    PrimaryButton* signInButton_;
    Lifetime life_;   // last: it ends before what its callbacks touch
};
