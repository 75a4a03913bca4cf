// The account's identity: the personal-details page without and with a photo, its picture,
// new-address and code sheets, the accounts and identity menus from the sidebar and the
// "Manage accounts" sheet with a parked account.
#include "gallery_backdrop_page.h"
#include "gallery_screen.h"

#include "account/account_switcher.h"
#include "account/account_switcher_sheet.h"
#include "account/profile_screen.h"
#include "account/profile_sheets.h"
#include "auth/account_vault.h"
#include "auth/parked_account.h"
#include "shell/app_shell.h"
#include "signin/two_factor_code_sheet.h"
#include "state/accounts_area.h"
#include "state/app_scope.h"
#include "state/app_state.h"
#include "state/sign_in_area.h"
#include "util/clock.h"
#include "util/detach.h"
#include "widgets/account_avatar.h"
#include "widgets/account_number_group.h"
#include "widgets/app_menu.h"
#include "widgets/app_sheet_route.h"
#include "widgets/app_sidebar.h"
#include "widgets/modal_route.h"
#include "widgets/press_scale.h"
#include "widgets/sidebar_identity.h"

#include <QHBoxLayout>
#include <QPointer>
#include <QVBoxLayout>

namespace {

const QString accountGalleryArea = QStringLiteral("gallery[account]");
const QString pictureAccount = QStringLiteral("other@orvane.example");
const QString accountSeedPassword = QStringLiteral("demo-password");

template <typename Sheet>
const Sheet* openAccountSheet(const QWidget* screen) {
    const auto* sheet = screen->window()->findChild<Sheet*>();
    return sheet && sheet->isVisible() ? sheet : nullptr;
}

const ProfileScreen* profileIn(const QWidget* screen) {
    const auto* page = qobject_cast<const ProfileScreen*>(screen);
    return page ? page : screen->findChild<ProfileScreen*>();
}

// The page with the seed account's identity and number in place.
bool profileReady(const QWidget* screen) {
    const ProfileScreen* page = profileIn(screen);
    return page && page->isVisible() && !page->avatar()->loading() && page->accountNumber()->row();
}

// A page that becomes the profile once the account with a picture is signed in.
class PictureAccountPage final : public QWidget {
public:
    PictureAccountPage() {
        auto* layout = new QVBoxLayout(this);
        layout->setContentsMargins(0, 0, 0, 0);
    }
    void showProfile() { layout()->addWidget(new ProfileScreen); }
};

QCoro::Task<> signInPictureAccount(QPointer<PictureAccountPage> page, AppState& state) {
    const QPointer<AppState> guard(&state);
    co_await state.signInArea().signIn(pictureAccount, accountSeedPassword);
    if (guard && !guard->accounts().accountLoaded()) co_await guard->accounts().loadAccount();
    if (page) page->showProfile();
}

// The sidebar beside a page, as the shell shows it, for the menus it opens.
class AccountSidebarFrame final : public QWidget {
public:
    AccountSidebarFrame() {
        AppShell::installSidebarCalls();
        auto* row = new QHBoxLayout(this);
        row->setContentsMargins(0, 0, 0, 0);
        row->setSpacing(0);
        sidebar_ = new AppSidebar(AppSidebarInputs{});
        row->addWidget(sidebar_);
        row->addWidget(new GalleryBackdropPage(QStringLiteral("Devices"), QStringLiteral("Your phones appear here.")), 1);
    }
    AppSidebar* sidebar() const { return sidebar_; }

private:
    AppSidebar* sidebar_;
};

bool menuShown(const QWidget* screen) {
    const auto* menu = qobject_cast<const AppMenuRoute*>(ModalRoute::topOf(screen));
    return menu && !menu->isTransitioning() && menu->shown() >= 1;
}

QCoro::Task<> parkOne(AppState& state) {
    const QPointer<AppState> guard(&state);
    co_await state.vault().park(ParkedAccount{.id = QStringLiteral("acc_other"),
                                              .email = pictureAccount,
                                              .name = QStringLiteral("Other Account"),
                                              .tokens = AuthTokens{QStringLiteral("access"), QStringLiteral("refresh"),
                                                                   QStringLiteral("acc_other")},
                                              .refreshedAt = Clock::current().now().toUTC()});
    if (guard) co_await guard->accounts().reloadOthers();
}

QCoro::Task<> accountsMenu(QWidget* anchor, AppState& state) {
    const QPointer<QWidget> shown(anchor);
    co_await parkOne(state);
    if (shown) co_await showAccountSwitcher(shown);
}

QCoro::Task<> manageSheet(QWidget* context, AppState& state) {
    const QPointer<QWidget> shown(context);
    co_await parkOne(state);
    const AppSheetRoute::Builder build = [](QWidget* scope) { return new AccountSwitcherSheet(scope); };
    if (shown) co_await showAppSheet(shown, build);
}

GalleryScreen onProfile(const QString& name, std::function<void(QWidget*, GalleryContext&)> shown,
                        std::function<bool(const QWidget*)> ready) {
    return {.name = name,
            .frame = GalleryScreen::Frame::root,
            .signedIn = true,
            .build = [](GalleryContext&) -> QWidget* { return new ProfileScreen; },
            .shown = std::move(shown),
            .ready = std::move(ready)};
}

const bool accountScreensAdded = gallery::add({
    onProfile(QStringLiteral("profile"), {}, profileReady),
    {.name = QStringLiteral("profile-photo"),
     .frame = GalleryScreen::Frame::root,
     .signedIn = false,
     .build = [](GalleryContext&) -> QWidget* { return new PictureAccountPage; },
     .shown = [](QWidget* screen, GalleryContext& context) {
         detach(signInPictureAccount(static_cast<PictureAccountPage*>(screen), context.state), accountGalleryArea);
     },
     .ready = [](const QWidget* screen) {
         return profileReady(screen) && profileIn(screen)->avatar()->showsPhoto();
     }},
    onProfile(QStringLiteral("profile-picture-sheet"),
              [](QWidget* screen, GalleryContext&) {
                  detach(showProfilePictureSheet(screen, false), accountGalleryArea);
              },
              [](const QWidget* screen) { return profileReady(screen) && openAccountSheet<ProfilePictureSheet>(screen); }),
    onProfile(QStringLiteral("profile-email-sheet"),
              [](QWidget* screen, GalleryContext&) {
                  detach(showNewEmailSheet(screen, QStringLiteral("demo@orvane.example"), true), accountGalleryArea);
              },
              [](const QWidget* screen) { return profileReady(screen) && openAccountSheet<NewEmailSheet>(screen); }),
    onProfile(QStringLiteral("profile-email-code"),
              [](QWidget* screen, GalleryContext&) {
                  const TwoFactorCodeSheet::Submit submit = [](QString) -> QCoro::Task<> { co_return; };
                  const TwoFactorCodeSheet::Resend resend = []() -> QCoro::Task<> { co_return; };
                  detach(showTwoFactorCodeSheet(screen, QStringLiteral("We sent a 6-digit code to new@orvane.example."),
                                                QStringLiteral("Confirm your new email"), submit, resend),
                         accountGalleryArea);
              },
              [](const QWidget* screen) { return profileReady(screen) && openAccountSheet<TwoFactorCodeSheet>(screen); }),
    {.name = QStringLiteral("identity-menu"),
     .frame = GalleryScreen::Frame::root,
     .signedIn = true,
     .build = [](GalleryContext&) -> QWidget* { return new AccountSidebarFrame; },
     .shown = [](QWidget* screen, GalleryContext&) {
         static_cast<AccountSidebarFrame*>(screen)->sidebar()->identity()->area()->activate();
     },
     .ready = menuShown},
    {.name = QStringLiteral("accounts-menu"),
     .frame = GalleryScreen::Frame::root,
     .signedIn = true,
     .build = [](GalleryContext&) -> QWidget* { return new AccountSidebarFrame; },
     .shown = [](QWidget* screen, GalleryContext& context) {
         AppSidebar* sidebar = static_cast<AccountSidebarFrame*>(screen)->sidebar();
         detach(accountsMenu(sidebar->identity()->switchButton(), context.state), accountGalleryArea);
     },
     .ready = menuShown},
    {.name = QStringLiteral("manage-accounts"),
     .frame = GalleryScreen::Frame::root,
     .signedIn = true,
     .build = [](GalleryContext&) -> QWidget* { return new AccountSidebarFrame; },
     .shown = [](QWidget* screen, GalleryContext& context) {
         detach(manageSheet(static_cast<AccountSidebarFrame*>(screen)->sidebar(), context.state), accountGalleryArea);
     },
     .ready = [](const QWidget* screen) { return openAccountSheet<AccountSwitcherSheet>(screen) != nullptr; }},
});

}  // namespace
