// The security page: its layout, following the state, the password and the second factors.
#include "account/security_screen.h"

#include "account/account_page.h"
#include "account/security_sheets.h"
#include "api/api_exception.h"
#include "records/two_factor_setup.h"
#include "signin/two_factor_code_sheet.h"
#include "signin/two_factor_setup_sheet.h"
#include "signin/verify_email.h"
#include "site.h"
#include "state/accounts_area.h"
#include "state/app_scope.h"
#include "state/app_state.h"
#include "theme/app_colors.h"
#include "theme/app_icons.h"
#include "theme/app_text.h"
#include "util/clock.h"
#include "util/detach.h"
#include "widgets/after_frame.h"
#include "widgets/app_switch.h"
#include "widgets/help_link.h"
#include "widgets/keyed_slot.h"
#include "widgets/navigator.h"
#include "widgets/section_label.h"
#include "widgets/settings_group.h"
#include "widgets/settings_row.h"
#include "widgets/shimmer.h"
#include "widgets/styled_text.h"
#include "widgets/toast.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QPointer>
#include <QVBoxLayout>

namespace {

constexpr int secHeaderGap = 12;
constexpr int secSectionGap = 22;
constexpr int secLabelGap = 8;
constexpr int secHelpGap = 10;
constexpr int secNoteGap = 14;
constexpr int secSwitchWidth = 44;
constexpr int secSwitchHeight = 26;
constexpr int secCountWidth = 12;
constexpr int secCountHeight = 10;
constexpr qreal secCountRadius = 6;

// The area name under which this file's background work is reported: it goes to life_.start, to
// detach and to the log in secSettled.
const QString secSecurityArea = QStringLiteral("security");
const QString secAuthenticatorTitle = QStringLiteral("Authenticator app");
const QString secEmailCodesTitle = QStringLiteral("Email codes");

// A shimmering block that stands in for a value still loading, announced as such.
QWidget* secLoadingBlock(int width, int height, qreal radius) {
    auto* shimmer = new Shimmer(new SkeletonBlock(width, height, radius));
    // The fixed size keeps the row from changing height or width with the shimmer's own size hint
    // while the value loads.
    shimmer->setFixedSize(width, height);
    shimmer->setAccessibleName(QStringLiteral("Loading"));
    return shimmer;
}

// The verify and resend actions of the code sheets: plain calls into coroutines that hold
// their arguments, since a lambda's captures may be gone while its coroutine waits.
QCoro::Task<> secDisableAuthenticator(QPointer<AppState> state, QString code) {
    // The throw happens inside the coroutine, so it does not come out of the call itself: the
    // sheet meets it when it awaits the returned task.
    if (!state) throw StateDisposed();
    co_await state->accounts().disableTwoFactor(std::move(code));
}

QCoro::Task<> secSwitchEmailCodes(QPointer<AppState> state, bool on, QString code) {
    if (!state) throw StateDisposed();
    // `on` is the wanted end state, fixed when the prompt was started. Both directions use up a
    // mailed code, so the code is moved into whichever call runs.
    if (on) {
        co_await state->accounts().enableEmailTwoFactor(std::move(code));
    } else {
        co_await state->accounts().disableEmailTwoFactor(std::move(code));
    }
}

QCoro::Task<> secSendEmailCode(QPointer<AppState> state) {
    if (!state) throw StateDisposed();
    co_await state->accounts().sendEmailTwoFactorCode();
}

// The code sheet that turns the authenticator off; `from` is read only as it opens.
QCoro::Task<> secDisablePrompt(QWidget* from, TwoFactorCodeSheet::Submit verify) {
    // The sheet's result is dropped here, because whileSwitching takes a task without a value. The
    // switch itself moves through the state's flag, so nothing has to be passed on.
    co_await showTwoFactorCodeSheet(from, QStringLiteral("Enter the current code from your authenticator app to confirm."),
                                    QStringLiteral("Turn off the authenticator"), std::move(verify));
}

// Ends however `prompt` ends, so that the switches are free again; what it throws is logged.
QCoro::Task<> secSettled(QCoro::Task<> prompt) {
    try {
        // The task is a by-value parameter and so lives in this coroutine's frame for the whole
        // wait. Catching everything turns a failure into a normal end, which lets the callback in
        // whileSwitching run and clear switching_.
        co_await std::move(prompt);
    } catch (...) {
        detail::logDetachedFailure(secSecurityArea, std::current_exception());
    }
}

}  // namespace

SecurityScreen::SecurityScreen(std::optional<PendingPrompt> prompt, QWidget* parent)
    : QWidget(parent), resume_(std::move(prompt)), removeAction_(secSecurityArea, {.quietWhenDisposed = true}) {
    setAccessibleName(QStringLiteral("Security"));
    auto* page = new AccountPageColumn(this);
    QVBoxLayout* column = page->column();

    header_ = new AccountPageHeader(QStringLiteral("Security"), true);
    column->addWidget(header_);
    column->addSpacing(secHeaderGap);

    column->addWidget(new SectionLabel(QStringLiteral("Sign-in")));
    column->addSpacing(secLabelGap);
    SettingsRow::Options password;
    password.label = QStringLiteral("Change password");
    password.icon = &AppIcons::shield;
    password.chevron = true;
    password.onTap = [this] { changePassword(); };
    column->addWidget(new SettingsGroup({new SettingsRow(password)}));
    column->addSpacing(secHelpGap);
    column->addWidget(new HelpLink(QStringLiteral("Passwords, passkeys and Google sign-in"),
                                   Site::kbArticle(QStringLiteral("sign-in-options"))),
                      0, Qt::AlignLeft);
    column->addSpacing(secSectionGap);

    column->addWidget(new SectionLabel(QStringLiteral("Two-factor")));
    column->addSpacing(secLabelGap);
    // Stays empty until refreshFactors() places its first content, which happens on the first
    // show, when the state can be reached through the widget tree.
    factorsSlot_ = new KeyedSlot;
    column->addWidget(factorsSlot_);
    column->addSpacing(secSectionGap);

    passkeyCount_ = new QWidget;
    auto* count = new QHBoxLayout(passkeyCount_);
    count->setContentsMargins(0, 0, 0, 0);
    // The count and its placeholder sit in one row without margins, both aligned right, so the
    // visible one ends at the same edge. Tabular figures keep the width steady when the number
    // changes.
    passkeyCountText_ = new StyledText(QString(), [] {
        AppTextStyle style = AppText::labelXs().withColor(&AppColors::textSecondary);
        style.tabular = true;
        return style;
    });
    passkeyCountShimmer_ = secLoadingBlock(secCountWidth, secCountHeight, secCountRadius);
    count->addWidget(passkeyCountText_, 0, Qt::AlignRight | Qt::AlignVCenter);
    count->addWidget(passkeyCountShimmer_, 0, Qt::AlignRight | Qt::AlignVCenter);
    column->addWidget(new SectionLabel(QStringLiteral("Passkeys"), passkeyCount_));
    column->addSpacing(secLabelGap);
    passkeysSlot_ = new KeyedSlot;
    column->addWidget(passkeysSlot_);
    column->addSpacing(secNoteGap);
    unsupportedNote_ = new StyledText(QStringLiteral("Removing individual passkeys needs a server update; adding works today."),
                                      [] { return AppText::footnote().withColor(&AppColors::textMuted); }, true);
    unsupportedNote_->hide();
    column->addWidget(unsupportedNote_);
    column->addStretch(1);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(page);
    AppScope::onFirstShow(this, [this] {
        // Unlike the plain AppScope::read used elsewhere, this call also names the state parts to
        // follow and the callback for their changes, so refresh() runs again when the session or
        // the accounts change.
        AppState& state = AppScope::of(this, StatePart::session | StatePart::accounts, [this] { refresh(); });
        // What the last load found shows at once; the load below brings it up to date.
        if (const auto& cached = state.accounts().passkeys()) {
            // passkeys_ and loading_ are set together before the first refresh(). With nothing
            // cached, passkeys_ stays empty and loading_ keeps its initial true.
            passkeys_ = *cached;
            loading_ = false;
        }
        refresh();
        // Loading and resuming wait for the next frame, so the page is drawn before a request
        // starts or a sheet opens over it. The user may have left by then, hence the check first.
        afterNextFrame(this, [this] {
            if (!stillShown()) return;
            loadPasskeys();
            // resume_ is read but not emptied, so prompt() still returns it afterwards. This block
            // runs from the first show, so the prompt is continued once per page.
            if (resume_) resumePrompt(*resume_);
        });
    });
}

SecurityScreen::~SecurityScreen() = default;

void SecurityScreen::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), AppColors::pageOf(this));
}

// Asks a different question from a QPointer: a page can still exist as an object after the
// navigator has let go of it. Code that resumes after a wait therefore tests the pointer first and
// this second.
bool SecurityScreen::stillShown() const { return Navigator::holds(this); }

void SecurityScreen::refresh() {
    header_->setSubtitle(AppScope::read(this).accounts().accountEmail());
    refreshFactors();
    refreshPasskeys();
}

void SecurityScreen::refreshFactors() {
    const AccountsArea& accounts = AppScope::read(this).accounts();
    const bool loading = accounts.accountLoading();
    // Placeholders while the account loads, then the switches.
    factorsSlot_->place(loading ? QStringLiteral("loading") : QStringLiteral("switches"), [this, &accounts, loading] {
        // The old switches go away with the content being replaced, so the pointers are cleared
        // before anything new is made. In the loading case they stay null, which the accessors
        // report and the setValue lines test.
        authenticator_ = emailCodes_ = nullptr;
        const auto row = [&](const QString& title, QWidget* trailing) {
            SettingsRow::Options options;
            options.label = title;
            options.trailing = trailing;
            return new SettingsRow(options);
        };
        QWidget* appTrailing = nullptr;
        QWidget* mailTrailing = nullptr;
        if (loading) {
            // Half the height as radius gives a pill: 26 / 2.0 = 13 on a block of 44 by 26.
            appTrailing = secLoadingBlock(secSwitchWidth, secSwitchHeight, secSwitchHeight / 2.0);
            mailTrailing = secLoadingBlock(secSwitchWidth, secSwitchHeight, secSwitchHeight / 2.0);
        } else {
            // The switches only ask: each action looks at the flag as it stands, and the switch
            // follows the state once the service has accepted.
            authenticator_ = new AppSwitch(accounts.twoFactorEnabled(), [this](bool) { toggleAuthenticator(); }, secAuthenticatorTitle);
            emailCodes_ = new AppSwitch(accounts.emailTwoFactorEnabled(), [this](bool) { toggleEmailCodes(); }, secEmailCodesTitle);
            appTrailing = authenticator_;
            mailTrailing = emailCodes_;
        }
        return new SettingsGroup({row(secAuthenticatorTitle, appTrailing), row(secEmailCodesTitle, mailTrailing)});
    });
    // Needed for every change that leaves the key alone, such as a factor turned on from its
    // sheet: the flag changes, the builder does not run, and this moves the switch.
    if (authenticator_) authenticator_->setValue(accounts.twoFactorEnabled());
    if (emailCodes_) emailCodes_->setValue(accounts.emailTwoFactorEnabled());
}

// ---- The password

void SecurityScreen::changePassword() {
    // The sheet yields false when it closes without a changed password, so the toast needs both a
    // real change and a page that is still in place.
    life_.start(showChangePasswordSheet(this), secSecurityArea, [this](bool changed) {
        if (changed && stillShown()) Toast::show(this, QStringLiteral("Password changed"));
    });
}

// ---- Second factors

// One second-factor prompt at a time: taps on either switch are ignored until the running
// prompt's sheet has closed and its requests have ended. The flag is set before the prompt
// starts, since a prompt runs up to its first wait as soon as it is made.
void SecurityScreen::whileSwitching(QCoro::Task<> prompt) {
    // The caller must have set switching_ already. The argument is a running coroutine before this
    // body is entered; were the flag set in here, a second tap handled during that first stretch
    // would still pass the guard.
    life_.start(secSettled(std::move(prompt)), secSecurityArea, [this] { switching_ = false; });
}

void SecurityScreen::toggleAuthenticator() {
    if (switching_) return;
    AppState& state = AppScope::read(this);
    switching_ = true;
    // The direction comes from the state's flag, not from the value the switch reports: off opens
    // the setup sheet, on asks for a current code to turn it off.
    if (!state.accounts().twoFactorEnabled()) {
        whileSwitching(showTwoFactorSetupSheet(this));
        return;
    }
    // The sheet may call verify long after this method has returned, so it holds a guarded
    // pointer. If the state is gone by then, the task ends with StateDisposed instead of touching
    // it.
    const QPointer<AppState> guard(&state);
    const TwoFactorCodeSheet::Submit verify = [guard](QString code) { return secDisableAuthenticator(guard, std::move(code)); };
    whileSwitching(secDisablePrompt(this, verify));
}

void SecurityScreen::toggleEmailCodes() {
    if (switching_) return;
    const AccountsArea& accounts = AppScope::read(this).accounts();
    // The target is the opposite of the current flag: with codes off, `on` is true and the address
    // must be verified first. Turning codes off skips that check.
    const bool on = !accounts.emailTwoFactorEnabled();
    if (on && !accounts.emailVerified()) {
        // Returns before switching_ is set, so there is no flag to release on this path.
        Toast::show(this, QStringLiteral("Confirm your email address first"), ToastOptions::warning());
        return;
    }
    switching_ = true;
    whileSwitching(emailCodesPrompt(on));
}

QCoro::Task<> SecurityScreen::emailCodesPrompt(bool on, bool resume) {
    // Both guards are taken before the first wait. After each co_await the page or the state may
    // have been destroyed, and the members may be touched again only once `self` has been tested.
    const QPointer<SecurityScreen> self(this);
    const QPointer<AppState> state(&AppScope::read(this));
    // A resumed prompt sends no new code at this point and goes straight to the sheet, where the
    // resend action can still ask for one.
    if (!resume) {
        std::optional<ApiException> failure;
        try {
            co_await state->accounts().sendEmailTwoFactorCode();
        } catch (const ApiException& error) {
            // Only refusals from the service become a toast. A disposed state ends the prompt
            // quietly, and any other exception leaves this coroutine and is logged by secSettled.
            failure = error;
        } catch (const StateDisposed&) {
            co_return;
        }
        if (failure) {
            // The order matters: stillShown() is a member call, so `self` has to be known alive
            // before it.
            if (self && stillShown()) {
                Toast::show(this,
                            failure->isEmailNotVerified() ? QStringLiteral("Confirm your email address first") : failure->message(),
                            ToastOptions::failure());
            }
            co_return;
        }
    }
    if (!self || !stillShown() || !state) co_return;
    // Written before the sheet opens, so that the prompt can be picked up again by resumePrompt()
    // if the page goes away in the meantime. The write is detached: the sheet does not wait for
    // it.
    detach(PendingPromptStore::instance().write(PendingPrompt{.kind = on ? QStringLiteral("email_2fa_on")
                                                                         : QStringLiteral("email_2fa_off"),
                                                              .issuedAt = Clock::current().now()}),
           secSecurityArea);
    // The callbacks capture the guarded state and `on` by value but not the page, so they do not
    // depend on the page's lifetime.
    const TwoFactorCodeSheet::Submit verify = [state, on](QString code) { return secSwitchEmailCodes(state, on, std::move(code)); };
    const TwoFactorCodeSheet::Resend resend = [state] { return secSendEmailCode(state); };
    const TwoFactorPromptResult result = co_await showTwoFactorCodeSheet(
        this, QStringLiteral("We sent a 6-digit code to %1.").arg(state->accounts().accountEmail()),
        on ? QStringLiteral("Turn on email codes") : QStringLiteral("Turn off email codes"), verify, resend);
    // Comes before the checks below, so the stored prompt is dropped however the sheet closed, and
    // also when the page has gone. Behind those checks, a cancelled prompt would stay stored and
    // come back.
    detach(PendingPromptStore::instance().clear(), secSecurityArea);
    if (!self || !stillShown() || result != TwoFactorPromptResult::verified) co_return;
    ToastOptions options;
    if (!on) options.accent = ColorRef(&AppColors::textSecondary);
    Toast::show(this, on ? QStringLiteral("Email codes are on") : QStringLiteral("Email codes are off"), options);
}

void SecurityScreen::resumePrompt(const PendingPrompt& prompt) {
    // Both kinds share one path, and the comparison below recovers the direction: "email_2fa_on"
    // gives on = true, "email_2fa_off" gives false. The second argument marks the prompt as
    // resumed.
    if (prompt.kind == QLatin1String("email_2fa_on") || prompt.kind == QLatin1String("email_2fa_off")) {
        switching_ = true;
        whileSwitching(emailCodesPrompt(prompt.kind == QLatin1String("email_2fa_on"), true));
    } else if (prompt.kind == QLatin1String("verify_email")) {
        // Verifying the address is not a second-factor switch, so it runs detached and leaves
        // switching_ alone.
        detach(showVerifyEmailSheet(this, {}, true), secSecurityArea);
    } else if (prompt.kind == QLatin1String("totp_setup")) {
        const QString secret = prompt.totpSecret.value_or(QString());
        // Without a secret there is no setup to continue; returning here comes before switching_
        // is set, so the switches stay free.
        if (secret.isEmpty()) return;
        // Rebuilds the record from the stored values in its JSON form, so the sheet continues with
        // the same secret, which the user's authenticator app may already hold. A missing URL
        // becomes an empty string.
        const TwoFactorSetup setup(QJsonObject{{QStringLiteral("secret"), secret},
                                               {QStringLiteral("otpauth_url"), prompt.totpUrl.value_or(QString())}});
        switching_ = true;
        whileSwitching(showTwoFactorSetupSheet(this, setup));
    } else {
        // A kind not handled above is cleared, so that it does not come back on each later visit.
        detach(PendingPromptStore::instance().clear(), secSecurityArea);
    }
}
