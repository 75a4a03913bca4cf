/*
 * Builds the signed-out form and runs its sign-in flows. The password, passkey and Google flows
 * each ask the state's sign-in area for one operation, then turn the outcome into a field error, a
 * form message or a move to the shell through enter(). A challenge from the password or Google
 * flow goes through secondFactor(), and a prompt handed to the constructor joins that path after
 * the first frame. busy_ keeps these flows from overlapping. The coroutines can outlast the
 * widget, so they hold a QPointer to it and test that after a wait before touching the form again.
 */
#include "signin/login_screen.h"

#include "api/api_exception.h"
#include "auth/login_result.h"
#include "auth/parked_account.h"
#include "platform/passkey_authenticator.h"
#include "shell/app_shell.h"
#include "auth/google_auth.h"
#include "auth/google_auth_failure.h"
#include "signin/google_browser_sheet.h"
#include "signin/password_reset_sheet.h"
#include "signin/phone_sign_in_sheet.h"
#include "signin/register_screen.h"
#include "signin/two_factor_code_sheet.h"
#include "state/accounts_area.h"
#include "state/app_scope.h"
#include "state/app_state.h"
#include "state/sign_in_area.h"
#include "theme/app_colors.h"
#include "theme/app_icons.h"
#include "theme/app_text.h"
#include "theme/content_column.h"
#include "theme/icon_painter.h"
#include "util/clock.h"
#include "util/detach.h"
#include "widgets/after_frame.h"
#include "widgets/ambient_glow.h"
#include "widgets/app_text_button.h"
#include "widgets/app_text_field.h"
#include "widgets/auth_footer_link.h"
#include "widgets/brand_mark.h"
#include "widgets/field_error.h"
#include "widgets/navigator.h"
#include "widgets/or_divider.h"
#include "widgets/page_name.h"
#include "widgets/page_opening.h"
#include "widgets/platform_auth_button.h"
#include "widgets/primary_button.h"
#include "widgets/styled_text.h"

#include <QPainter>
#include <QScrollArea>
#include <QVBoxLayout>

#include <cmath>

namespace {

constexpr qreal loginFormWidth = 440;
constexpr int loginBrandSize = 40;
constexpr qreal loginSignInHeight = 52;
constexpr qreal loginGoogleHeight = 48;
constexpr qreal loginGoogleTextSize = 14.5;
constexpr int loginFormMargin = 24;
// Negative on both axes: the glow starts 140 px left of and 180 px above the form's corner, and as
// a child widget it is clipped there.
constexpr QPoint loginGlowOffset{-140, -180};

// A centred row of a small icon and a label in the accent colour; the whole row is the target.
class QuietAction final : public PressScale {
public:
    static constexpr qreal height = 44;
    static constexpr qreal iconSize = 17;
    static constexpr qreal iconGap = 8;
    static constexpr qreal textSize = 13.5;
    static constexpr int textWeight = 600;

    QuietAction(const IconSpec& icon, QString label, Action tap, QWidget* parent)
        : PressScale(0.97, parent), icon_(icon), label_(std::move(label)) {
        setFocusRadius(12);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        setTapAction(std::move(tap));
    }
    QString faceText() const override { return label_; }

protected:
    // Rounded up so that a fractional text width is not cut: a label of 150.3 px needs 17 + 8 +
    // 150.3 = 175.3, which becomes 176.
    QSize faceSizeHint() const override {
        return {int(std::ceil(iconSize + iconGap + style().advance(label_))), int(height)};
    }
    // The icon alone sets the least width, so a long label cannot force the column wider;
    // paintFace() gives the label what is left.
    QSize faceMinimumSizeHint() const override { return {int(std::ceil(iconSize)), int(height)}; }
    // Centres icon and label as one block. In a face 300 px wide starting at 0, a 150 px label
    // gives a block of 175, so the icon starts at 150 - 87.5 = 62.5 and the label at 87.5.
    void paintFace(QPainter& painter, const QRectF& face) override {
        const AppTextStyle s = style();
        // Held at zero for a face narrower than icon and gap, where the label would otherwise get
        // a negative width.
        const qreal room = std::max<qreal>(0, face.width() - iconSize - iconGap);
        const qreal content = iconSize + iconGap + std::min(room, s.advance(label_));
        // Keeps the icon from starting outside a very narrow face: at 20 px wide the block is
        // still 25, and centring alone would put it at -2.5.
        const qreal left = std::max(face.left(), face.center().x() - content / 2);
        IconPainter::paint(painter, icon_, QRectF(left, face.center().y() - iconSize / 2, iconSize, iconSize),
                           AppColors::accent());
        s.drawLine(painter, QRectF(left + iconSize + iconGap, face.top(), room, face.height()), label_);
    }

private:
    static AppTextStyle style() {
        return AppText::label().withWeight(textWeight).withSize(textSize).withColor(&AppColors::accent);
    }
    // Held by reference, so the icon must outlive this widget; the two rows built below pass
    // entries of AppIcons.
    const IconSpec& icon_;
    QString label_;
};

// How a passkey sign-in ended, read before the form shows any of it.
struct PasskeyEnd {
    // A cancelled attempt is an outcome of its own so that the form can become usable again
    // without showing a message.
    enum class How { signedIn, refused, unavailable, cancelled, failed, fault };
    // The default stands for success, which is why passkeyEnd() can return an empty PasskeyEnd
    // after the attempt.
    How how = How::signedIn;
    std::exception_ptr cause;            // the service's refusal, or the fault
    std::optional<PasskeyFailed> failed;  // the authenticator's own failure
};

// Turns each exception into a value, so the callback in passkeySignIn() has a single result to
// switch on. The attempt is taken by value because the coroutine's frame must own it while it
// waits. The known types are caught before the catch-all, which would otherwise swallow them as
// faults.
QCoro::Task<PasskeyEnd> passkeyEnd(QCoro::Task<> attempt) {
    try {
        co_await std::move(attempt);
        co_return PasskeyEnd{};
    } catch (const ApiException&) {
        co_return PasskeyEnd{PasskeyEnd::How::refused, std::current_exception(), std::nullopt};
    } catch (const PasskeyUnavailable&) {
        co_return PasskeyEnd{PasskeyEnd::How::unavailable, nullptr, std::nullopt};
    } catch (const PasskeyCancelled&) {
        co_return PasskeyEnd{PasskeyEnd::How::cancelled, nullptr, std::nullopt};
    } catch (const PasskeyFailed& failure) {
        co_return PasskeyEnd{PasskeyEnd::How::failed, nullptr, failure};
    } catch (...) {
        co_return PasskeyEnd{PasskeyEnd::How::fault, std::current_exception(), std::nullopt};
    }
}

}  // namespace

// Lays out the whole form once and leaves what depends on the state for the first show, when the
// widget has its place in the tree. The back link and the message line start hidden and are filled
// in later by refreshBackLink() and setFormMessage().
LoginScreen::LoginScreen(bool besideWelcome, std::optional<PendingPrompt> prompt, QWidget* parent)
    : QWidget(parent), besideWelcome_(besideWelcome), prompt_(std::move(prompt)) {
    // Not "Sign in": that is the button's name, and a reader would hear the two as one.
    setAccessibleName(QStringLiteral("Sign-in form"));
    setAutoFillBackground(true);
    AmbientGlow* glow = besideWelcome_ ? nullptr : new AmbientGlow(this);

    auto* form = new QWidget;
    // As tall as the window at least, so the stretches can centre it.
    form->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Expanding);
    auto* layout = new QVBoxLayout(form);
    layout->setContentsMargins(loginFormMargin, loginFormMargin, loginFormMargin, loginFormMargin);
    layout->setSpacing(0);
    // With the stretch at the end, the form sits centred while the window is taller than it.
    layout->addStretch(1);

    // Created without a label, because the account's name comes from the state; refreshBackLink()
    // sets it before showing the button.
    back_ = new AppTextButton(QString(), [this] {
        AppState& state = AppScope::read(this);
        detach(state.accounts().cancelAddAccount(), QStringLiteral("sign-in[back]"));
    }, form);
    back_->hide();
    layout->addWidget(back_, 0, Qt::AlignLeft);

    if (!besideWelcome_) {
        layout->addWidget(new BrandMark(loginBrandSize, std::nullopt, form), 0, Qt::AlignLeft);
        layout->addSpacing(20);
    }
    title_ = new StyledText(QStringLiteral("Welcome back"), [] { return AppText::title(); }, true, form);
    layout->addWidget(title_);
    layout->addSpacing(6);
    layout->addWidget(new StyledText(QStringLiteral("Sign in to reach your devices."),
                                     [] { return AppText::body().withColor(AppColors::textMuted()); }, true, form));
    layout->addSpacing(24);

    AppTextField::Options email;
    email.hint = QStringLiteral("Email");
    email.label = QStringLiteral("Email");
    email_ = new AppTextField(email, form);
    email_->editor()->setInputMethodHints(Qt::ImhEmailCharactersOnly | Qt::ImhNoAutoUppercase);
    // An error speaks of the text that was sent or checked, so the first edit removes it. The
    // password field does the same.
    connect(email_, &AppTextField::textChanged, this, [this] { email_->setError(std::nullopt); });
    layout->addWidget(email_);
    layout->addSpacing(12);

    AppTextField::Options password;
    password.hint = QStringLiteral("Password");
    password.label = QStringLiteral("Password");
    password.obscure = true;
    password.trailing = new AppTextButton(QStringLiteral("Forgot?"), [this] { resetPassword(); });
    password_ = new AppTextField(password, form);
    connect(password_, &AppTextField::textChanged, this, [this] { password_->setError(std::nullopt); });
    layout->addWidget(password_);

    // One line serves all flows. While hidden it takes no room in the layout, so the button moves
    // down only when there is something to say.
    formMessage_ = new FieldError(QString(), {}, {}, form);
    formMessage_->hide();
    layout->addWidget(formMessage_);
    layout->addSpacing(18);

    // Nothing awaits the detached task, so signIn() has to report its own failures on the form.
    signInButton_ = new PrimaryButton(QStringLiteral("Sign in"), [this] { detach(signIn(), QStringLiteral("sign-in")); }, form);
    signInButton_->setButtonHeight(loginSignInHeight);
    layout->addWidget(signInButton_);
    layout->addSpacing(18);
    layout->addWidget(new OrDivider(form));
    layout->addSpacing(18);
    // The spacing belongs to the button and is left out with it, so no double gap appears where
    // Google sign-in is not supported.
    if (GoogleAuth::supported) {
        layout->addWidget(new PlatformAuthButton(&AppColors::surface1, &AppColors::textPrimary, loginGoogleHeight, loginGoogleTextSize,
                                                 [this] { detach(googleSignIn(), QStringLiteral("sign-in[google]")); }, form));
        layout->addSpacing(6);
    }
    layout->addWidget(new QuietAction(AppIcons::key, QStringLiteral("Sign in with a passkey"),
                                      [this] { passkeySignIn(); }, form));
    layout->addWidget(new QuietAction(AppIcons::phone, QStringLiteral("Sign in with your phone"), [this] { phoneSignIn(); }, form));
    layout->addWidget(new AuthFooterLink(QStringLiteral("New to Orvane Cloud? "), QStringLiteral("Create account"), [this] {
        detach(pushScreen(this, new RegisterScreen(false)), QStringLiteral("sign-in[register]"));
    }, form));
    layout->addStretch(1);

    auto* scroll = scrollingColumn(loginFormWidth, form, this);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    // The cast gives both arms of the conditional the common type QWidget*.
    outer->addWidget(besideWelcome_ ? static_cast<QWidget*>(scroll) : new PageName(scroll));
    if (glow) {
        // Behind the column, which paints no background of its own.
        glow->move(loginGlowOffset);
        glow->lower();
    }

    // Shows which account the resumed code is for; a prompt stored without an address leaves the
    // field empty.
    if (prompt_ && prompt_->challenge) email_->setText(prompt_->email.value_or(QString()));
    AppScope::onFirstShow(this, [this] {
        // Under the state's scope only once placed: the back link follows the parked accounts.
        AppScope::of(this, StatePart::session | StatePart::accounts, [this] { refreshBackLink(); });
        // Sets the link's starting look; the subscription above takes care of later changes.
        refreshBackLink();
        if (!prompt_ || !prompt_->challenge) return;
        // The title paints with the first frame; the screen itself is covered by its column.
        afterNextFrame(title_, life_.guard([this] {
            // Sent before the sheet opens, so the owner can drop its prompt while the code is
            // still being asked for. resumePrompt() reads this form's own copy in prompt_ and does
            // not depend on the owner's.
            emit promptTaken();
            detach(resumePrompt(), QStringLiteral("sign-in[2fa]"));
        }));
    });
}

// Finds the label by matching the remembered id against the parked accounts. An id that is no
// longer parked gives none, just like no id at all, so the link disappears instead of naming
// nobody.
std::optional<QString> LoginScreen::addingFrom() const {
    const AccountsArea& accounts = AppScope::read(this).accounts();
    const std::optional<QString>& from = accounts.addingFromAccountId();
    if (!from) return std::nullopt;
    for (const ParkedAccount& parked : accounts.parkedAccounts())
        if (parked.id == *from) return parked.label();
    return std::nullopt;
}

void LoginScreen::refreshBackLink() {
    const std::optional<QString> label = addingFrom();
    if (label) back_->setLabel(QStringLiteral("Back to ") + *label);
    back_->setVisible(label.has_value());
}

void LoginScreen::clearErrors() {
    email_->setError(std::nullopt);
    password_->setError(std::nullopt);
    // An empty message hides the line and also drops the action left by an earlier failure.
    setFormMessage({});
}

// Message, action and visibility change together. Without an action given, the old one is replaced
// by an empty one, so a retry cannot linger under a message it does not belong to.
void LoginScreen::setFormMessage(const QString& message, const QString& actionLabel, std::function<void()> action) {
    formMessage_->setMessage(message);
    formMessage_->setAction(actionLabel, std::move(action));
    formMessage_->setVisible(!message.isEmpty());
}

// Offers "Try again" for a network failure, where the same request may well succeed later. For
// other causes, or with an empty retry, the message stands alone.
void LoginScreen::failForm(const QString& message, std::exception_ptr cause, std::function<void()> retry) {
    if (isNetworkFailure(cause) && retry) setFormMessage(message, QStringLiteral("Try again"), std::move(retry));
    else setFormMessage(message);
}

// The end for errors a flow has no words for: the detail goes to the log and the user sees a
// general text. It frees the form itself, so callers need not call setBusy(false) first.
void LoginScreen::failUnexpected(const QString& flow, std::exception_ptr error) {
    qWarning().noquote() << QStringLiteral("sign-in: %1 failed (%2)").arg(flow, describeException(std::move(error)));
    setBusy(false);
    setFormMessage(plainFailureText());
}

// Shows its effect on the main button alone. The Google, passkey and phone rows stay enabled, and
// their handlers test busy_ themselves.
void LoginScreen::setBusy(bool busy) {
    busy_ = busy;
    signInButton_->setLabel(busy ? QStringLiteral("Signing in…") : QStringLiteral("Sign in"));
    signInButton_->setEnabled(!busy);
}

// Leaves the form by replacing its page in the root navigator with the shell. Callers return
// straight after it and should not count on the form still being there.
void LoginScreen::enter() {
    if (QWidget* focused = focusWidget()) focused->clearFocus();
    Navigator* root = Navigator::rootOf(this);
    if (!root) {
        qWarning().noquote() << QStringLiteral("sign-in: signed in, but the form is on no navigator to leave");
        return;
    }
    // The page of the root navigator that holds this form, which may sit inside the entry.
    for (int i = root->depth() - 1; i >= 0; --i) {
        QWidget* page = root->pageAt(i);
        // Both tests are needed, since isAncestorOf() is false for the widget itself: the form may
        // be the page or lie somewhere inside it. The search runs from the top entry down.
        if (page && (page == this || page->isAncestorOf(this))) {
            root->replace(page, new AppShell(0));
            return;
        }
    }
}

// Checks the input locally, then asks the service, then runs the second factor if the answer is a
// challenge. Each local refusal clears the old errors first, so just the field at fault is marked.
QCoro::Task<> LoginScreen::signIn() {
    if (busy_) co_return;
    // Catches nothing more than a missing @: "ann" stops here, while "ann@" goes on to the
    // service.
    if (!email_->text().contains(u'@')) {
        clearErrors();
        email_->setError(QStringLiteral("Enter a valid email address"));
        co_return;
    }
    const QString password = password_->text();
    // The password is measured and sent as typed, unlike the trimmed email, so "1234567 " with its
    // trailing space counts as 8 and passes.
    if (password.size() < 8) {
        clearErrors();
        password_->setError(QStringLiteral("Password must be at least 8 characters"));
        co_return;
    }
    clearErrors();
    setBusy(true);
    // Copied before the wait: the field can be edited meanwhile, and the second factor must carry
    // the address that was actually sent.
    const QString email = email_->text().trimmed();
    // The form may be destroyed while the request is under way; from here on this pointer tells
    // whether `this` may still be used.
    QPointer guard(this);
    std::optional<LoginRequiresTwoFactor> challenge;
    try {
        challenge = co_await AppScope::read(this).signInArea().signIn(email, password);
    } catch (const ApiException& error) {
        if (!guard) co_return;
        // Must come before a retry can be offered, because signIn() returns at once while busy_ is
        // set.
        setBusy(false);
        if (error.isInvalidCredentials()) {
            password_->setError(QStringLiteral("Wrong email or password"), QStringLiteral("Reset password"),
                                [this] { resetPassword(); });
        } else if (error.isAccountLocked()) {
            setFormMessage(QStringLiteral("Too many attempts. Try again in a few minutes"));
        } else {
            // The retry calls signIn() afresh, so it picks up whatever the fields hold by then and
            // not the values of the failed attempt.
            failForm(error.message(), std::current_exception(), [this] { detach(signIn(), QStringLiteral("sign-in")); });
        }
        co_return;
    } catch (...) {
        if (guard) failUnexpected(QStringLiteral("password sign-in"), std::current_exception());
        co_return;
    }
    if (!guard) co_return;
    // No challenge means the service has completed the sign-in.
    if (!challenge) {
        enter();
        co_return;
    }
    // Freed before the sheet opens: an expired challenge ends with a "Sign in again" action, which
    // would do nothing while busy_ is set.
    setBusy(false);
    // A separate try, so that a fault here is logged as the second factor and not as the password
    // sign-in.
    try {
        const bool verified = co_await secondFactor(*challenge, email);
        if (guard && verified) enter();
    } catch (...) {
        if (guard) failUnexpected(QStringLiteral("second factor"), std::current_exception());
    }
}

// Asks for the code and returns true when it was verified; entering the shell is left to the
// caller, which must first check that the form still exists. Both parameters are taken by value
// because they have to last across the wait.
QCoro::Task<bool> LoginScreen::secondFactor(LoginRequiresTwoFactor challenge, QString email) {
    PendingPrompt prompt{.kind = QStringLiteral("login_2fa"), .issuedAt = Clock::current().now(),
                         .challenge = challenge.challenge(), .methods = challenge.methods(), .email = email};
    // Stored before the sheet opens and cleared after it returns, so a sign-in interrupted in
    // between leaves its challenge on record to be resumed.
    detach(PendingPromptStore::instance().write(std::move(prompt)), QStringLiteral("sign-in[2fa]"));
    QPointer guard(this);
    AppState& state = AppScope::read(this);
    // The callbacks below capture this pointer and the id, not the form, so they do not depend on
    // the form's lifetime.
    const QPointer<AppState> stateGuard(&state);
    const QString id = challenge.challenge();
    const TwoFactorCodeSheet::Submit submit = [stateGuard, id](QString code) -> QCoro::Task<> {
        // Thrown because a quiet return would look like an accepted code.
        if (!stateGuard) throw StateDisposed();
        co_await stateGuard->signInArea().verifyTwoFactor(id, std::move(code));
    };
    // Stays an empty function when the challenge has no email method, since there is then no code
    // to send again.
    TwoFactorCodeSheet::Resend resend;
    if (challenge.hasEmail()) {
        resend = [stateGuard, id]() -> QCoro::Task<> {
            if (!stateGuard) throw StateDisposed();
            co_await stateGuard->signInArea().resendLoginCode(id);
        };
    }
    const TwoFactorPromptResult result =
        co_await showTwoFactorCodeSheet(this, challenge.prompt(), QStringLiteral("Two-factor code"), submit, resend);
    // Comes before the guard check because the store is independent of the form: the finished
    // prompt has to go even if the form has gone.
    detach(PendingPromptStore::instance().clear(), QStringLiteral("sign-in[2fa]"));
    if (!guard) co_return false;
    // An expired challenge can no longer be answered, so the action goes back to signIn() with the
    // fields' current text instead of reopening the sheet.
    if (result == TwoFactorPromptResult::challengeExpired) {
        setFormMessage(QStringLiteral("That took too long. Sign in again"), QStringLiteral("Sign in again"),
                       [this] { detach(signIn(), QStringLiteral("sign-in")); });
    }
    co_return result == TwoFactorPromptResult::verified;
}

// Rebuilds the challenge from the stored prompt and follows the same path as a fresh one. The
// first test protects the dereferences below it.
QCoro::Task<> LoginScreen::resumePrompt() {
    if (!prompt_ || !prompt_->challenge) co_return;
    QPointer guard(this);
    const LoginRequiresTwoFactor challenge(*prompt_->challenge, prompt_->methods);
    try {
        const bool verified = co_await secondFactor(challenge, prompt_->email.value_or(QString()));
        if (guard && verified) enter();
    } catch (...) {
        if (guard) failUnexpected(QStringLiteral("second factor"), std::current_exception());
    }
}

// Not a coroutine, unlike the password and Google flows: life_ runs the attempt and hands its end
// to the callback, which is why no QPointer appears here.
void LoginScreen::passkeySignIn() {
    if (busy_) return;
    clearErrors();
    setBusy(true);
    // An address is passed along when one seems to be typed; a half-typed "ann" is replaced by an
    // empty string.
    const QString typed = email_->text().trimmed();
    life_.start(passkeyEnd(AppScope::read(this).signInArea().signInWithPasskey(typed.contains(u'@') ? typed : QString())),
                QStringLiteral("sign-in[passkey]"), [this](PasskeyEnd end) {
        // These two ends return early: enter() leaves the form, and failUnexpected() frees it
        // itself. The remaining ones share the setBusy(false) below.
        switch (end.how) {
        case PasskeyEnd::How::signedIn: enter(); return;
        case PasskeyEnd::How::fault: failUnexpected(QStringLiteral("passkey sign-in"), end.cause); return;
        default: break;
        }
        // A cancelled attempt stops here in effect: it matches none of the branches and shows no
        // message.
        setBusy(false);
        if (end.how == PasskeyEnd::How::refused) {
            // Read without a test because passkeyEnd() sets `refused` solely in its ApiException
            // handler, together with the cause.
            const std::optional<ApiException> refusal = serviceRefusal(end.cause);
            if (refusal->isInvalidCredentials()) setFormMessage(QStringLiteral("No passkey matched. Sign in with your password"));
            else failForm(refusal->message(), end.cause, [this] { passkeySignIn(); });
        } else if (end.how == PasskeyEnd::How::unavailable) {
            setFormMessage(QStringLiteral("Passkeys aren't available on this device yet"));
        } else if (end.how == PasskeyEnd::How::failed) {
            // Here the authenticator found no passkey on the device; in the refused case above,
            // one was presented and the service did not accept it.
            if (end.failed->noCredential())
                setFormMessage(QStringLiteral("No passkey for Orvane Cloud on this device. Sign in with your password"));
            else setFormMessage(QStringLiteral("Passkey failed: ") + end.failed->message());
        }
    });
}

// Gets an ID token, trades it for a session and runs the second factor if asked. One try covers
// all three steps, so a service refusal in any of them is worded by the same handlers.
QCoro::Task<> LoginScreen::googleSignIn(std::optional<QString> webToken) {
    if (busy_) co_return;
    clearErrors();
    setBusy(true);
    QPointer guard(this);
    // Declared outside the try so that the handler for a required agreement can still pass it on.
    std::optional<QString> token = webToken;
    try {
        if (!token) token = co_await googleIdToken(this);
        if (!guard) co_return;
        // The user stopped the browser step, which is no failure, so the form is freed without a
        // message.
        if (!token) {
            setBusy(false);
            co_return;
        }
        const std::optional<LoginRequiresTwoFactor> challenge = co_await AppScope::read(this).signInArea().signInWithGoogle(*token);
        if (!guard) co_return;
        if (!challenge) {
            enter();
            co_return;
        }
        setBusy(false);
        const bool verified = co_await secondFactor(*challenge, email_->text().trimmed());
        if (guard && verified) enter();
    } catch (const GoogleAuthFailure& failure) {
        if (!guard) co_return;
        setBusy(false);
        setFormMessage(failure.message());
    } catch (const ApiException& error) {
        if (!guard) co_return;
        setBusy(false);
        // The service wants an agreement accepted first. The register screen is given the token
        // already obtained, so it can carry on from there.
        if (error.isAgreementRequired() && token) {
            detach(pushScreen(this, new RegisterScreen(false, token)), QStringLiteral("sign-in[google]"));
        } else if (error.isGoogleNotConfigured()) {
            setFormMessage(QStringLiteral("Google Sign-In isn't available yet"));
        } else {
            // The retry passes no token, so it goes through the browser again for a new one.
            failForm(error.message(), std::current_exception(),
                     [this] { detach(googleSignIn(), QStringLiteral("sign-in[google]")); });
        }
    } catch (...) {
        if (guard) failUnexpected(QStringLiteral("Google sign-in"), std::current_exception());
    }
}

// Leaves busy_ alone, as the sheet runs the wait itself. The callback is guarded by life_ because
// the sheet could report success after the form has gone.
void LoginScreen::phoneSignIn() {
    if (busy_) return;
    clearErrors();
    detach(showPhoneSignInSheet(this, life_.guard([this] { enter(); })), QStringLiteral("sign-in[phone]"));
}

// Does not look at busy_, so the sheet opens during a running sign-in too, with the address typed
// so far.
void LoginScreen::resetPassword() {
    detach(showPasswordResetSheet(this, email_->text().trimmed()), QStringLiteral("sign-in[reset]"));
}
