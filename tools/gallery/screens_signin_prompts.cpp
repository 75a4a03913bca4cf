// The code prompts: the code sheet (fresh with a code sent by e-mail, and refusing a short
// authenticator code), the authenticator set-up sheet, the e-mail confirmation sheet and
// banner, and the password-reset sheet in both states.
#include "gallery_backdrop_page.h"
#include "gallery_screen.h"

#include "auth/login_result.h"
#include "records/two_factor_setup.h"
#include "signin/code_error.h"
#include "signin/login_screen.h"
#include "signin/password_reset_sheet.h"
#include "signin/two_factor_code_sheet.h"
#include "signin/two_factor_setup_sheet.h"
#include "signin/verify_email.h"
#include "signin/verify_email_banner.h"
#include "state/accounts_area.h"
#include "state/app_state.h"
#include "state/sign_in_area.h"
#include "theme/app_colors.h"
#include "theme/app_text.h"
#include "util/detach.h"
#include "widgets/code_input.h"
#include "widgets/primary_button.h"
#include "widgets/styled_text.h"

#include <QJsonObject>
#include <QLineEdit>
#include <QPainter>
#include <QPointer>
#include <QVBoxLayout>

namespace {

const QString promptsArea = QStringLiteral("gallery");
// The seed's account whose address is not confirmed yet.
const QString unconfirmedAccount = QStringLiteral("unverified@orvane.example");
const QString seedAccountPassword = QStringLiteral("demo-password");
// A fixed key, so the set-up sheet pictures the same every time.
const QString pictureKey = QStringLiteral("JBSWY3DPEHPK3PXPKRUGS4ZANFZS");

template <typename Sheet>
const Sheet* openSheet(const QWidget* screen) {
    const auto* sheet = screen->window()->findChild<Sheet*>();
    return sheet && sheet->isVisible() ? sheet : nullptr;
}

// The sign-in's code sheet for a challenge with these methods: as at sign-in, only a code sent
// by e-mail can be sent again, an authenticator's cannot.
QCoro::Task<> codeSheet(QWidget* screen, QStringList methods) {
    const LoginRequiresTwoFactor challenge(QStringLiteral("gallery"), std::move(methods));
    const TwoFactorCodeSheet::Submit submit = [](QString) -> QCoro::Task<> { co_return; };
    TwoFactorCodeSheet::Resend resend;
    if (challenge.hasEmail()) resend = []() -> QCoro::Task<> { co_return; };
    co_await showTwoFactorCodeSheet(screen, challenge.prompt(), QStringLiteral("Two-factor code"), submit, resend);
}

// Signs in as the unconfirmed account, then shows what needs it.
QCoro::Task<> asUnconfirmed(AppState& state) {
    const QPointer<AppState> guard(&state);
    co_await state.signInArea().signIn(unconfirmedAccount, seedAccountPassword);
    if (guard && !guard->accounts().accountLoaded()) co_await guard->accounts().loadAccount();
}

QCoro::Task<> verifySheet(QWidget* screen, AppState& state) {
    const QPointer<QWidget> shown(screen);
    co_await asUnconfirmed(state);
    if (shown) co_await showVerifyEmailSheet(shown, QStringLiteral("buy a phone"));
}

// A page on the window's ground with the banner at its top, as a store screen would hold it.
class BannerPage final : public QWidget {
public:
    BannerPage() {
        auto* column = new QVBoxLayout(this);
        column->setContentsMargins(32, 32, 32, 32);
        column->setSpacing(16);
        column->addWidget(new StyledText(QStringLiteral("Buy a phone"), [] { return AppText::titleSm(); }));
        banner = new VerifyEmailBanner(QStringLiteral("buy a phone"), this);
        column->addWidget(banner);
        column->addStretch();
    }
    VerifyEmailBanner* banner;

protected:
    void paintEvent(QPaintEvent*) override { QPainter(this).fillRect(rect(), AppColors::pageOf(this)); }
};

GalleryScreen onSignIn(const QString& name, std::function<void(QWidget*, GalleryContext&)> shown,
                       std::function<bool(const QWidget*)> ready) {
    return {.name = name,
            .frame = GalleryScreen::Frame::root,
            .signedIn = false,
            .build = [](GalleryContext&) -> QWidget* { return new LoginScreen(false); },
            .shown = std::move(shown),
            .ready = std::move(ready)};
}

const bool promptsAdded = gallery::add({
    onSignIn(QStringLiteral("code-sheet"),
             [](QWidget* screen, GalleryContext&) {
                 detach(codeSheet(screen, {QStringLiteral("totp"), QStringLiteral("email")}), promptsArea);
             },
             [](const QWidget* screen) { return openSheet<TwoFactorCodeSheet>(screen) != nullptr; }),
    onSignIn(QStringLiteral("code-sheet-error"),
             [](QWidget* screen, GalleryContext&) { detach(codeSheet(screen, {QStringLiteral("totp")}), promptsArea); },
             [](const QWidget* screen) {
                 const auto* sheet = openSheet<TwoFactorCodeSheet>(screen);
                 if (!sheet) return false;
                 if (!sheet->errorLine()->text()) {
                     // Five digits and "Verify": the sheet refuses the short code.
                     sheet->codeInput()->setText(QStringLiteral("12345"));
                     sheet->verifyButton()->activate();
                 }
                 return sheet->errorLine()->text().has_value();
             }),
    {.name = QStringLiteral("two-factor-setup-sheet"),
     .frame = GalleryScreen::Frame::root,
     .signedIn = true,
     .build = [](GalleryContext&) -> QWidget* {
         return new GalleryBackdropPage(QStringLiteral("Sign-in & security"), QStringLiteral("Two-step sign-in"));
     },
     .shown = [](QWidget* screen, GalleryContext&) {
         const TwoFactorSetup setup(QJsonObject{{"secret", pictureKey},
                                                {"otpauth_url", "otpauth://totp/Orvane%20Cloud?secret=" + pictureKey}});
         detach(showTwoFactorSetupSheet(screen, setup), promptsArea);
     },
     .ready = [](const QWidget* screen) { return openSheet<TwoFactorSetupSheet>(screen) != nullptr; }},
    {.name = QStringLiteral("verify-email-sheet"),
     .frame = GalleryScreen::Frame::root,
     .signedIn = false,
     .build = [](GalleryContext&) -> QWidget* { return new BannerPage; },
     .shown = [](QWidget* screen, GalleryContext& context) { detach(verifySheet(screen, context.state), promptsArea); },
     .ready = [](const QWidget* screen) { return openSheet<TwoFactorCodeSheet>(screen) != nullptr; }},
    {.name = QStringLiteral("verify-email-banner"),
     .frame = GalleryScreen::Frame::root,
     .signedIn = false,
     .build = [](GalleryContext&) -> QWidget* { return new BannerPage; },
     .shown = [](QWidget*, GalleryContext& context) { detach(asUnconfirmed(context.state), promptsArea); },
     .ready = [](const QWidget* screen) {
         const auto* page = dynamic_cast<const BannerPage*>(screen);
         return page && page->banner->wanted() && page->banner->height() > 0;
     }},
    onSignIn(QStringLiteral("password-reset-sheet"),
             [](QWidget* screen, GalleryContext&) { detach(showPasswordResetSheet(screen, {}), promptsArea); },
             [](const QWidget* screen) { return openSheet<PasswordResetSheet>(screen) != nullptr; }),
    onSignIn(QStringLiteral("password-reset-sheet-sent"),
             [](QWidget* screen, GalleryContext&) {
                 detach(showPasswordResetSheet(screen, QStringLiteral("picture@orvane.example")), promptsArea);
             },
             [](const QWidget* screen) {
                 const auto* sheet = openSheet<PasswordResetSheet>(screen);
                 if (!sheet) return false;
                 if (!sheet->sentTo() && sheet->sendButton()->label() == u"Send link") sheet->sendButton()->activate();
                 return sheet->sentTo().has_value();
             }),
});

}  // namespace
