/*
 * Runs the sign-up form, which creates an account from an email and password or through Google.
 * Both ways, create() and googleSignUp(), first check the agreements and the date of birth, then
 * set busy_, wait for the service, and either put the refusal beside the field it concerns or call
 * enter() to go on to the app. Ticks are kept in accepted_ and measured against documents_, which
 * loadDocuments fills after the first show. Any wait can outlive the screen or the app state, so
 * both are held by weak pointers that are checked before members are used again.
 */
#include "signin/register_screen.h"

#include "api/api_exception.h"
#include "auth/google_auth.h"
#include "auth/google_auth_failure.h"
#include "auth/login_result.h"
#include "models/date_of_birth.h"
#include "shell/app_shell.h"
#include "signin/google_browser_sheet.h"
#include "signin/login_screen.h"
#include "signin/password_strength.h"
#include "signin/two_factor_code_sheet.h"
#include "state/accounts_area.h"
#include "state/app_scope.h"
#include "state/app_state.h"
#include "state/content_area.h"
#include "state/sign_in_area.h"
#include "theme/app_colors.h"
#include "theme/app_icon.h"
#include "theme/app_icons.h"
#include "theme/app_text.h"
#include "theme/content_column.h"
#include "util/detach.h"
#include "widgets/after_frame.h"
#include "widgets/app_text_field.h"
#include "widgets/auth_footer_link.h"
#include "widgets/back_chip.h"
#include "widgets/consent_boxes.h"
#include "widgets/date_of_birth_field.h"
#include "widgets/field_error.h"
#include "widgets/navigator.h"
#include "widgets/or_divider.h"
#include "widgets/page_name.h"
#include "widgets/platform_auth_button.h"
#include "widgets/primary_button.h"
#include "widgets/styled_text.h"

#include <QDebug>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPointer>
#include <QScrollArea>
#include <QVBoxLayout>

namespace {

constexpr qreal registerFormWidth = 440;
constexpr int registerFormMargin = 24;
constexpr qreal registerCreateHeight = 52;
constexpr qreal registerGoogleHeight = 46;
constexpr qreal registerGoogleTextSize = 14.5;
constexpr int registerFieldGap = 12;
constexpr int registerSectionGap = 18;
constexpr qreal registerNoteIcon = 16;
// The messages in create() spell out 8 and 200 in words, so changing either limit means changing
// those texts as well.
constexpr int maxPasswordLength = 200;
constexpr int minPasswordLength = 8;

const QString tooYoung = QStringLiteral("You need to be 13 or older to use Orvane Cloud.");
const QString emailTaken = QStringLiteral("That email already has an account");
const QString registerArea = QStringLiteral("register");

}  // namespace

RegisterScreen::RegisterScreen(bool fromWelcome, std::optional<QString> webToken, QWidget* parent)
    : QWidget(parent), fromWelcome_(fromWelcome), webToken_(std::move(webToken)) {
    setAccessibleName(QStringLiteral("Create account"));
    setAutoFillBackground(true);

    auto* form = new QWidget;
    form->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Expanding);
    auto* layout = new QVBoxLayout(form);
    layout->setContentsMargins(registerFormMargin, registerFormMargin, registerFormMargin, registerFormMargin);
    layout->setSpacing(0);
    layout->addWidget(new BackChip([this] {
        // Pops only while this screen is on top, so a press that arrives late can't remove another
        // screen.
        if (Navigator* navigator = Navigator::of(this); navigator && navigator->top() == this) navigator->pop();
    }, form), 0, Qt::AlignLeft);
    layout->addSpacing(20);
    layout->addWidget(new StyledText(QStringLiteral("Create your account"), [] { return AppText::title(); }, true, form));
    layout->addSpacing(6);
    layout->addWidget(new StyledText(QStringLiteral("One account, as many phones as you need."),
                                     [] { return AppText::body().withColor(AppColors::textMuted()); }, true, form));
    layout->addSpacing(24);

    AppTextField::Options name;
    name.hint = QStringLiteral("Full name");
    name.label = QStringLiteral("Full name");
    name_ = new AppTextField(name, form);
    name_->editor()->setInputMethodHints(Qt::ImhNoPredictiveText);
    layout->addWidget(name_);
    layout->addSpacing(registerFieldGap);

    date_ = new DateOfBirthField(std::nullopt, [this](const QDate& date) { setDateOfBirth(date); }, std::nullopt, form);
    layout->addWidget(date_);
    layout->addSpacing(registerFieldGap);

    AppTextField::Options email;
    email.hint = QStringLiteral("Email");
    email.label = QStringLiteral("Email");
    email_ = new AppTextField(email, form);
    email_->editor()->setInputMethodHints(Qt::ImhEmailCharactersOnly | Qt::ImhNoAutoUppercase);
    // An edit makes the shown error out of date, so it is cleared on the first change and not only
    // at the next attempt.
    connect(email_, &AppTextField::textChanged, this, [this] { email_->setError(std::nullopt); });
    layout->addWidget(email_);
    layout->addSpacing(registerFieldGap);

    AppTextField::Options password;
    password.hint = QStringLiteral("Password");
    password.label = QStringLiteral("Password");
    password.obscure = true;
    password_ = new AppTextField(password, form);
    layout->addWidget(password_);
    strength_ = new PasswordStrengthMeter(form);
    strength_->hide();
    layout->addSpacing(8);
    layout->addWidget(strength_);
    connect(password_, &AppTextField::textChanged, this, [this](const QString& text) {
        password_->setError(std::nullopt);
        strength_->setPassword(text);
        // The meter takes up room only once something has been typed; emptying the field hides it
        // again.
        strength_->setVisible(!text.isEmpty());
    });

    // With a token already in hand, only the agreements remain, so the note points to the boxes
    // and to the Google button, which will use that token.
    if (webToken_) {
        layout->addSpacing(registerSectionGap);
        auto* note = new QHBoxLayout;
        note->setSpacing(8);
        note->addWidget(new AppIcon(AppIcons::check, registerNoteIcon, &AppColors::online), 0, Qt::AlignTop);
        note->addWidget(new StyledText(QStringLiteral("Nearly there. Tick the boxes, then continue with Google to finish signing in."),
                                       [] { return AppText::bodySm(); }, true), 1);
        layout->addLayout(note);
    }
    layout->addSpacing(registerSectionGap);
    // Starts with the built-in documents so that the boxes are there at once; refreshConsents
    // swaps in the loaded list when it arrives.
    consents_ = new ConsentBoxes(ContentArea::builtInLegalDocuments(), {},
                                 [this](const QString& key, bool ticked) { consentChanged(key, ticked); }, false, form);
    layout->addWidget(consents_);
    consentError_ = new FieldError(QString(), {}, {}, form);
    consentError_->hide();
    layout->addWidget(consentError_);
    formMessage_ = new FieldError(QString(), {}, {}, form);
    formMessage_->hide();
    layout->addWidget(formMessage_);
    layout->addSpacing(registerSectionGap);

    createButton_ = new PrimaryButton(QStringLiteral("Create account"), [this] { detach(create(), registerArea); }, form);
    createButton_->setButtonHeight(registerCreateHeight);
    layout->addWidget(createButton_);
    // Where Google sign-in isn't supported, the divider goes too, as there is nothing to choose
    // between.
    if (GoogleAuth::supported) {
        layout->addSpacing(registerSectionGap);
        layout->addWidget(new OrDivider(form));
        layout->addSpacing(registerSectionGap);
        layout->addWidget(new PlatformAuthButton(&AppColors::surface1, &AppColors::textPrimary, registerGoogleHeight,
                                                 registerGoogleTextSize,
                                                 [this] { detach(googleSignUp(), registerArea); }, form));
    }
    layout->addWidget(new AuthFooterLink(QStringLiteral("Already have an account? "), QStringLiteral("Sign in"),
                                         [this] { toSignIn(); }, form));
    layout->addStretch(1);

    auto* scroll = scrollingColumn(registerFormWidth, form, this);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(new PageName(scroll));
    // Loading waits until the screen has been shown and a frame has passed, so the form appears
    // without waiting for the documents.
    AppScope::onFirstShow(this, [this] { afterNextFrame(createButton_, life_.guard([this] { loadDocuments(); })); });
}

// Also called after the service refuses the agreements, to pick up a list that may have changed.
// Ticks live in accepted_ by key, so they survive the swap wherever a key stays the same.
void RegisterScreen::loadDocuments() {
    life_.start(AppScope::read(this).content().legalDocuments(), registerArea, [this](QList<LegalDocument> documents) {
        documents_ = std::move(documents);
        refreshConsents();
    });
}

bool RegisterScreen::allAgreed() const {
    // An unloaded or empty list counts as not agreed. Without this test the loop would run over
    // nothing and report full agreement.
    if (!documents_ || documents_->isEmpty()) return false;
    for (const LegalDocument& document : *documents_)
        if (!accepted_.contains(document.key)) return false;
    return true;
}

// Besides answering, a refusal turns on the highlight and the message, which stay until
// consentChanged finds every listed document ticked.
bool RegisterScreen::requireAgreements() {
    if (allAgreed()) return true;
    highlight_ = true;
    // However many documents the service lists: the wording is the product's.
    setConsentError(QStringLiteral("Tick all three boxes to continue"));
    refreshConsents();
    return false;
}

void RegisterScreen::consentChanged(const QString& key, bool ticked) {
    // Removing first keeps each key in the list at most once, even if the same tick is reported
    // twice.
    accepted_.removeAll(key);
    if (ticked) accepted_.append(key);
    if (allAgreed()) {
        highlight_ = false;
        setConsentError({});
    }
    refreshConsents();
}

void RegisterScreen::refreshConsents() {
    // Passes documents, ticks and highlight together, so the boxes are redrawn from this screen's
    // state and can't drift from what will be sent.
    consents_->setInputs(documents_.value_or(ContentArea::builtInLegalDocuments()), accepted_, highlight_);
}

void RegisterScreen::setConsentError(const QString& text) {
    consentError_->setMessage(text);
    consentError_->setVisible(!text.isEmpty());
}

void RegisterScreen::setDateError(std::optional<QString> text) { date_->setErrorText(std::move(text)); }

void RegisterScreen::setDateOfBirth(const QDate& date) {
    dateOfBirth_ = date;
    date_->setValue(date);
    // Judged as soon as a date is picked, before anything is submitted. Picking an acceptable date
    // passes nullopt and so removes the earlier error.
    setDateError(DateOfBirth::oldEnough(date) ? std::nullopt : std::optional<QString>(tooYoung));
}

// Email sign-up passes true and can't go on without a date. Google sign-up passes false, so a
// blank date is accepted, but one that has been entered and is too young still stops it. The error
// is written on every call, which also clears an old one.
bool RegisterScreen::checkDateOfBirth(bool required) {
    std::optional<QString> error;
    if (!dateOfBirth_) {
        if (required) error = QStringLiteral("Enter your date of birth");
    } else if (!DateOfBirth::oldEnough(*dateOfBirth_)) {
        error = tooYoung;
    }
    setDateError(error);
    return !error;
}

// Returns true when the refusal was about the date and has been shown at that field, so callers
// know to add no message of their own.
bool RegisterScreen::dateOfBirthRefused(const ApiException& error) {
    if (error.isTooYoung()) setDateError(tooYoung);
    else if (error.isInvalidDateOfBirth()) setDateError(QStringLiteral("That date of birth doesn't look right."));
    else if (error.isDateOfBirthLocked())
        setDateError(QStringLiteral("Your date of birth is already set. Contact support to change it."));
    else return false;
    return true;
}

void RegisterScreen::agreementsRefused(const QStringList& missing, const QString& message) {
    setBusy(false);
    highlight_ = true;
    // The refused keys lose their ticks, so the user has to agree to them again: with three ticked
    // and one named missing, two stay ticked and allAgreed is false until the third is ticked once
    // more.
    for (const QString& key : missing) accepted_.removeAll(key);
    // With no keys named there is no box to point to, so the service's own message is shown for
    // the whole form.
    if (missing.isEmpty()) setFormMessage(message);
    else setConsentError(QStringLiteral("Tick the boxes below to continue"));
    refreshConsents();
    loadDocuments();
}

// Leaves the date error alone: both callers have just run checkDateOfBirth, which has already set
// or cleared it.
void RegisterScreen::clearErrors() {
    email_->setError(std::nullopt);
    password_->setError(std::nullopt);
    setConsentError({});
    setFormMessage({});
}

void RegisterScreen::setFormMessage(const QString& message, const QString& actionLabel, std::function<void()> action) {
    formMessage_->setMessage(message);
    // The action is replaced together with the text, so a new message can't inherit the button of
    // the previous one.
    formMessage_->setAction(actionLabel, std::move(action));
    formMessage_->setVisible(!message.isEmpty());
}

void RegisterScreen::failForm(const QString& message, std::exception_ptr cause, std::function<void()> retry) {
    // "Try again" is offered only for network failures, where the same input may well succeed.
    // Other refusals would probably come back unchanged, so they show the message alone.
    if (isNetworkFailure(cause) && retry) setFormMessage(message, QStringLiteral("Try again"), std::move(retry));
    else setFormMessage(message);
}

void RegisterScreen::setBusy(bool busy) {
    busy_ = busy;   // the button keeps its label; presses are ignored meanwhile
}

void RegisterScreen::toSignIn() {
    Navigator* navigator = Navigator::of(this);
    if (!navigator) return;
    // Coming from the welcome screen there is no sign-in screen underneath, so one takes this
    // screen's place. Otherwise leaving this screen is enough.
    if (fromWelcome_) navigator->replace(this, new LoginScreen());
    else if (navigator->top() == this) navigator->pop();
}

// The last step of both ways in. It works on the root navigator because the whole signed-out stack
// is to be replaced, not just this screen.
void RegisterScreen::enter() {
    if (QWidget* focused = focusWidget()) focused->clearFocus();
    Navigator* root = Navigator::rootOf(this);
    if (!root) {
        qWarning().noquote() << QStringLiteral("register: signed in, but the screen is on no navigator to leave");
        return;
    }
    root->replaceAll(new AppShell(0));
}

QCoro::Task<> RegisterScreen::create() {
    // The button stays enabled during a request, so this is what stops a second press from
    // creating the account twice.
    if (busy_) co_return;
    // The checks run in order and the first failure ends the attempt, so nothing is sent and one
    // new problem is shown at a time.
    if (!requireAgreements()) co_return;
    if (!checkDateOfBirth(true)) co_return;
    // Only a rough test for an @ sign. The finer judgement is the service's, and comes back below
    // as an invalid email.
    if (!email_->text().contains(u'@')) {
        email_->setError(QStringLiteral("Enter a valid email address"));
        co_return;
    }
    // Taken exactly as typed, unlike the email and the name, because spaces may be part of a
    // password. The size is in UTF-16 units: 7 is refused, 8 to 200 pass, 201 is refused.
    const QString password = password_->text();
    if (password.size() < minPasswordLength) {
        password_->setError(QStringLiteral("Password must be at least 8 characters"));
        co_return;
    }
    if (password.size() > maxPasswordLength) {
        password_->setError(QStringLiteral("Password must be 200 characters or fewer"));
        co_return;
    }
    clearErrors();
    // Released on each failure but not on success, so the form stays locked through the email
    // confirmation until the screen is left.
    setBusy(true);
    QPointer guard(this);
    AppState& state = AppScope::read(this);
    const QPointer<AppState> stateGuard(&state);
    try {
        co_await state.signInArea().registerAccount(email_->text().trimmed(), password, accepted_, dateOfBirth_);
    } catch (const ApiException& error) {
        // Nothing is left to report to once the screen has gone. While it exists, busy_ is
        // released first, so that "Try again" can get past the check at the top.
        if (!guard) co_return;
        setBusy(false);
        if (error.isAgreementRequired()) {
            agreementsRefused(error.missingAgreements(), error.message());
            co_return;
        }
        // Has to come before the branches below, since the last of them would show a date refusal
        // as a general message.
        if (dateOfBirthRefused(error)) co_return;
        if (error.isEmailTaken()) {
            email_->setError(emailTaken, QStringLiteral("Sign in"), [this] { toSignIn(); });
        } else if (error.isInvalidEmail()) {
            email_->setError(QStringLiteral("That address doesn't look real"));
        } else if (error.isPasswordTooLong()) {
            password_->setError(QStringLiteral("Password must be 200 characters or fewer"));
        } else {
            // current_exception is valid only inside this handler, so it is taken here and handed
            // on for failForm to examine.
            failForm(error.message(), std::current_exception(), [this] { detach(create(), registerArea); });
        }
        co_return;
    } catch (const std::exception& error) {
        qWarning().noquote() << QStringLiteral("register: creating the account failed (%1)").arg(QString::fromUtf8(error.what()));
        if (!guard) co_return;
        setBusy(false);
        setFormMessage(plainFailureText());
        co_return;
    }
    // The account exists by now, but the remaining steps need both the screen and the state.
    if (!guard || !stateGuard) co_return;
    // The typed name shows at once whatever the service answers; it is then sent so that the
    // service keeps it too.
    const QString fullName = name_->text().trimmed();
    if (!fullName.isEmpty()) {
        stateGuard->accounts().keepNameHere(fullName);
        // Detached, so neither a slow nor a failed update holds up entering the app.
        detach(stateGuard->accounts().updateProfileName(fullName), registerArea);
    }
    if (QWidget* focused = focusWidget()) focused->clearFocus();
    // confirmEmail reports no result: once the sheet ends, confirmed or not, the user goes on to
    // the app. The guard is checked again because the screen may have gone while the sheet was
    // open.
    if (!stateGuard->accounts().emailVerified()) co_await confirmEmail();
    if (guard) enter();
}

QCoro::Task<> RegisterScreen::confirmEmail() {
    AppState& state = AppScope::read(this);
    const QPointer<AppState> stateGuard(&state);
    // Both callbacks hold the state weakly and leave the screen out altogether. If the state has
    // gone by the time a code is sent, they throw StateDisposed instead of using a null pointer.
    const TwoFactorCodeSheet::Submit submit = [stateGuard](QString code) -> QCoro::Task<> {
        if (!stateGuard) throw StateDisposed();
        co_await stateGuard->accounts().verifyEmail(std::move(code));
    };
    const TwoFactorCodeSheet::Resend resend = [stateGuard]() -> QCoro::Task<> {
        if (!stateGuard) throw StateDisposed();
        co_await stateGuard->accounts().resendEmailVerification();
    };
    // Names the address held by the account, not the field, whose text could have been edited
    // since.
    const QString message = QStringLiteral("We sent a 6-digit code to %1.").arg(state.accounts().accountEmail());
    co_await showTwoFactorCodeSheet(this, message, QStringLiteral("Confirm your email"), submit, resend);
}

QCoro::Task<> RegisterScreen::googleSignUp(std::optional<QString> webToken) {
    if (busy_) co_return;
    if (!requireAgreements()) co_return;
    if (!checkDateOfBirth(false)) co_return;
    // The caller's token comes first, then the one the screen was opened with. Only when both are
    // missing is the user taken through Google's own sign-in below.
    std::optional<QString> token = webToken ? webToken : webToken_;
    clearErrors();
    setBusy(true);
    QPointer guard(this);
    AppState& state = AppScope::read(this);
    const QPointer<AppState> stateGuard(&state);
    // Copied before the waits, so changing the field meanwhile can't alter the date that is sent.
    const std::optional<QDate> date = dateOfBirth_;
    try {
        if (!token) token = co_await googleIdToken(this);
        if (!guard) co_return;
        // No token and no exception ends the attempt quietly: the form is usable again and no
        // error is shown.
        if (!token) {
            setBusy(false);
            co_return;
        }
        // The ticked keys go along because this call may have to create an account, and can be
        // refused for missing agreements just as create() can.
        const std::optional<LoginRequiresTwoFactor> challenge =
            co_await state.signInArea().signInWithGoogle(*token, accepted_);
        if (!guard || !stateGuard) co_return;
        // A challenge means that the account already exists with two-factor on. This screen has no
        // step for that code, so it sends the user to sign in.
        if (challenge) {
            setBusy(false);
            setFormMessage(QStringLiteral("That account has two-factor on. Sign in instead."), QStringLiteral("Sign in"),
                           [this] { toSignIn(); });
            co_return;
        }
        // Sent only if a date was entered and the account still lacks one. A refusal here lands in
        // the ApiException handler below, which shows it at the date field.
        if (date && stateGuard->accounts().dateOfBirthRequired()) co_await stateGuard->accounts().setDateOfBirth(*date);
        if (guard) enter();
    } catch (const GoogleAuthFailure& failure) {
        if (!guard) co_return;
        setBusy(false);
        setFormMessage(failure.message());
    } catch (const ApiException& error) {
        if (!guard) co_return;
        setBusy(false);
        // Agreements and the date have their own places on the form; whatever is left goes to
        // failForm, whose retry runs the whole sequence again from the checks.
        if (error.isAgreementRequired()) agreementsRefused(error.missingAgreements(), error.message());
        else if (!dateOfBirthRefused(error))
            failForm(error.message(), std::current_exception(), [this] { detach(googleSignUp(), registerArea); });
    } catch (const std::exception& error) {
        // Logged before the guard, so the cause is recorded even when the screen has gone. The
        // user sees only the plain text, since these exceptions carry no wording meant for them.
        qWarning().noquote() << QStringLiteral("register: Google sign-up failed (%1)").arg(QString::fromUtf8(error.what()));
        if (!guard) co_return;
        setBusy(false);
        setFormMessage(plainFailureText());
    }
}
