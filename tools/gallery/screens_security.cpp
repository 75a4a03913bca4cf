// The account's security: the security page with its sheets, the signed-in devices, the
// deletion page with its confirmations and the privacy page. They show the seed's security
// account, which has passkeys, other devices, a phone and a balance.
#include "gallery_screen.h"

#include "account/delete_account_screen.h"
#include "account/privacy_screen.h"
#include "account/security_screen.h"
#include "account/security_sheets.h"
#include "account/signed_in_devices_screen.h"
#include "records/api_account_session.h"
#include "state/accounts_area.h"
#include "state/app_state.h"
#include "state/app_scope.h"
#include "state/sign_in_area.h"
#include "state/wallet_area.h"
#include "util/detach.h"
#include "widgets/confirmation_sheet.h"
#include "widgets/app_text_button.h"
#include "widgets/destructive_button.h"

#include <QPointer>
#include <QTimer>
#include <QVBoxLayout>

#include <functional>

namespace {

// Shows the security, signed-in devices and account deletion pages for one particular account, and
// the privacy page for the usual signed-in one. The account's screens start signed out with an
// empty holder page. Once that is shown, a detached task signs in, loads the account and wallet,
// ends sessions left by earlier screens, and then has the holder build the real page and runs the
// screen's own step, such as opening a sheet. The ready tests look through the holder, so they
// stay false until the page is built.
const QString securityGalleryArea = QStringLiteral("gallery[security]");
const QString securityAccount = QStringLiteral("security@orvane.example");
const QString securityPassword = QStringLiteral("demo-password");
const QString securityCode = QStringLiteral("123456");

// A page that becomes the built screen once the security account is signed in with its
// phones and wallet loaded.
class SecurityAccountPage final : public QWidget {
public:
    // The builder is kept and not run here, because the real page may start loading when it is
    // made and needs the signed-in account for that. The margins are zero so that the page fills
    // the holder.
    explicit SecurityAccountPage(std::function<QWidget*()> build) : build_(std::move(build)) {
        auto* layout = new QVBoxLayout(this);
        layout->setContentsMargins(0, 0, 0, 0);
    }
    // To be called once, after sign-in: a second call would add another page below the first. The
    // layout makes the holder the page's parent, so the page is deleted with it.
    void showPage() {
        page_ = build_();
        layout()->addWidget(page_);
    }
    // Null until `showPage` has run.
    QWidget* page() const { return page_; }

private:
    std::function<QWidget*()> build_;
    QWidget* page_ = nullptr;
};

// Every screen signs in anew on the one stand-in: the sessions earlier screens left (this
// client's own, by its user agent) go, so the list shows the seed's other devices.
QCoro::Task<> endEarlierGallerySessions(QPointer<AppState> state) {
    if (!state) co_return;
    const QList<ApiAccountSession> sessions = co_await state->accounts().loadSessions();
    // The current session's label is how this client recognises its own earlier sessions, so it
    // has to be found before the second loop can compare anything.
    QString own;
    for (const ApiAccountSession& session : sessions)
        if (session.current()) own = session.deviceLabel();
    // Ends the other sessions that carry this client's label. With sessions A (current), A and B,
    // the second A is revoked and B stays. The current one must be spared, or the screen would
    // sign itself out. The state is tested in each round because it may be gone after an await.
    for (const ApiAccountSession& session : sessions) {
        if (session.current() || session.deviceLabel() != own || !state) continue;
        co_await state->accounts().revokeSession(session.id());
    }
}

// Brings the holder from signed out to showing its page. The order counts: the calls that follow
// need the session, and the page comes last so that it finds everything loaded.
QCoro::Task<> signInSecurityAccount(QPointer<SecurityAccountPage> page, AppState& state,
                                    std::function<void(QWidget*)> then) {
    // The reference cannot tell whether the state still lives after an await, so the later steps
    // go through this guard.
    const QPointer<AppState> guard(&state);
    const auto challenge = co_await state.signInArea().signIn(securityAccount, securityPassword);
    // A challenge comes back when the account asks for a second factor; without one, sign-in is
    // already complete.
    if (challenge && guard) co_await guard->signInArea().verifyTwoFactor(challenge->challenge(), securityCode);
    if (guard && !guard->accounts().accountLoaded()) co_await guard->accounts().loadAccount();
    if (guard) co_await guard->wallet().loadWallet();
    // Has to finish before the page is built, as the devices page would otherwise list the
    // sessions about to be ended.
    co_await endEarlierGallerySessions(guard);
    // The holder may have been closed meanwhile; then there is nowhere to put the page, and the
    // screen's own step is dropped too.
    if (!page) co_return;
    page->showPage();
    if (then) then(page->page());
}

// Gives null for a widget that is no holder, for a holder still without its page and for a page of
// another type, so the ready tests need a single null check.
template <typename Page>
const Page* pageIn(const QWidget* screen) {
    const auto* holder = dynamic_cast<const SecurityAccountPage*>(screen);
    return holder ? qobject_cast<const Page*>(holder->page()) : nullptr;
}

// Sheets open over the page, so the search covers the whole window. A sheet that exists but is
// hidden does not count.
template <typename Sheet>
bool sheetShown(const QWidget* screen) {
    const auto* sheet = screen->window()->findChild<Sheet*>();
    return sheet && sheet->isVisible();
}

// The passkeys must have finished loading and the authenticator switch must be there, or the
// picture would catch the page half filled.
bool securityReady(const QWidget* screen) {
    const SecurityScreen* page = pageIn<SecurityScreen>(screen);
    return page && page->isVisible() && !page->passkeysLoading() && page->authenticatorSwitch();
}

bool devicesReady(const QWidget* screen) {
    const SignedInDevicesScreen* page = pageIn<SignedInDevicesScreen>(screen);
    return page && page->isVisible() && !page->loading() && page->sessions();
}

// Unlike the other two tests this one asks the app state and not the page, since what it waits for
// is the phones being loaded.
bool deletionReady(const QWidget* screen) {
    const DeleteAccountScreen* page = pageIn<DeleteAccountScreen>(screen);
    return page && page->isVisible() && AppScope::read(page).devicesLoaded();
}

// A screen of the security account: `build` makes the page, `then` runs once it is shown.
GalleryScreen onSecurityAccount(const QString& name, std::function<QWidget*()> build, std::function<void(QWidget*)> then,
                                std::function<bool(const QWidget*)> ready) {
    // The screen is marked signed out because the sign-in takes place in `shown`, with the
    // security account instead of the usual one.
    return {.name = name,
            .frame = GalleryScreen::Frame::root,
            .signedIn = false,
            .build = [build](GalleryContext&) -> QWidget* { return new SecurityAccountPage(build); },
            .shown = [then](QWidget* screen, GalleryContext& context) {
                // The static cast holds because the build step just above always makes a
                // `SecurityAccountPage`.
                detach(signInSecurityAccount(static_cast<SecurityAccountPage*>(screen), context.state, then), securityGalleryArea);
            },
            .ready = std::move(ready)};
}

QWidget* newSecurity() { return new SecurityScreen; }
QWidget* newDevices() { return new SignedInDevicesScreen; }
QWidget* newDeletion() { return new DeleteAccountScreen; }

// The first passkey's own Remove button, once the list is in.
void removeFirstPasskey(QWidget* page) {
    auto* security = qobject_cast<SecurityScreen*>(page);
    if (!security) return;
    const QPointer<SecurityScreen> shown(security);
    // Stops after the first button labelled "Remove", so one confirmation opens even when there
    // are several passkeys. The label is matched as text: if it changes on the page, nothing is
    // pressed.
    const std::function<void()> tap = [shown] {
        if (!shown) return;
        for (AppTextButton* button : shown->findChildren<AppTextButton*>()) {
            if (button->label() == QStringLiteral("Remove")) {
                button->activate();
                return;
            }
        }
    };
    // The list comes with the page's first load.
    auto* poll = new QTimer(security);
    // Waits for the passkeys and then taps once; the timer is stopped first so that no later tick
    // can open a second confirmation. Timer and connection both belong to the page and end with
    // it.
    QObject::connect(poll, &QTimer::timeout, security, [shown, poll, tap] {
        if (!shown || shown->passkeysLoading()) return;
        poll->stop();
        tap();
    });
    poll->start(20);
}

const bool securityScreensAdded = gallery::add({
    onSecurityAccount(QStringLiteral("security"), newSecurity, {}, securityReady),
    onSecurityAccount(
        QStringLiteral("security-password-sheet"), newSecurity,
        [](QWidget* page) { detach(showChangePasswordSheet(page), securityGalleryArea); },
        [](const QWidget* screen) { return securityReady(screen) && sheetShown<ChangePasswordSheet>(screen); }),
    onSecurityAccount(
        QStringLiteral("security-reauth-sheet"), newSecurity,
        [](QWidget* page) {
            // The page is passed as a parameter and not captured: a coroutine copies its
            // parameters into its own frame, while captures would stay in the temporary lambda,
            // which is gone before the task ends.
            detach([](QPointer<QWidget> page) -> QCoro::Task<> {
                if (page) co_await showReauthSheet(page);
            }(page),
                   securityGalleryArea);
        },
        [](const QWidget* screen) { return securityReady(screen) && sheetShown<ReauthSheet>(screen); }),
    onSecurityAccount(
        QStringLiteral("security-remove-passkey"), newSecurity, removeFirstPasskey,
        [](const QWidget* screen) { return securityReady(screen) && sheetShown<ConfirmationSheet>(screen); }),
    onSecurityAccount(QStringLiteral("signed-in-devices"), newDevices, {}, devicesReady),
    onSecurityAccount(QStringLiteral("delete-account"), newDeletion, {}, deletionReady),
    onSecurityAccount(
        QStringLiteral("delete-account-confirm"), newDeletion,
        [](QWidget* page) {
            // Presses the page's own button, so the confirmation opens the way it does for a user.
            // Nothing confirms it, and the account stays.
            if (auto* deletion = qobject_cast<DeleteAccountScreen*>(page)) deletion->deleteButton()->activate();
        },
        [](const QWidget* screen) { return deletionReady(screen) && sheetShown<ConfirmationSheet>(screen); }),
    onSecurityAccount(
        QStringLiteral("delete-account-identity"), newDeletion,
        [](QWidget* page) {
            detach([](QPointer<QWidget> page) -> QCoro::Task<> {
                if (page) co_await showConfirmIdentitySheet(page, false);
            }(page),
                   securityGalleryArea);
        },
        [](const QWidget* screen) { return deletionReady(screen) && sheetShown<ConfirmIdentitySheet>(screen); }),
    {.name = QStringLiteral("privacy"),
     .frame = GalleryScreen::Frame::root,
     .signedIn = true,
     .build = [](GalleryContext&) -> QWidget* { return new PrivacyScreen; },
     .shown = {},
     .ready = [](const QWidget* screen) { return screen->isVisible(); }},
});

}  // namespace
