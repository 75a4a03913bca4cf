// The sidebar beside an empty pane: its full form (a phone chosen, one opening, one in a
// window, unread notifications), the rail, search results and no match, the list while the
// first load runs and without phones, and the key hints while Control is held.
#include "gallery_backdrop_page.h"
#include "gallery_renderer.h"
#include "gallery_screen.h"
#include "gallery_standin.h"

#include "api/api_config.h"
#include "api/api_exception.h"
#include "shell/app_shell.h"
#include "state/accounts_area.h"
#include "state/app_scope.h"
#include "state/app_state.h"
#include "state/sign_in_area.h"
#include "util/detach.h"
#include "support/test_clock.h"
#include "widgets/app_sidebar.h"
#include "widgets/control_hints.h"
#include "widgets/focus_handle.h"
#include "widgets/key_hint.h"
#include "widgets/shared_text.h"
#include "widgets/sidebar_phones.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QKeyEvent>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPointer>

#include <chrono>
#include <memory>
#include <optional>

namespace {

// The sidebar with the search text and focus it would have from the shell, beside a page.
class SidebarFrame final : public QWidget {
public:
    explicit SidebarFrame(AppSidebarInputs inputs)
        : search_(new SharedText(this)), focus_(new FocusHandle(QStringLiteral("device search"), this)) {
        AppShell::installSidebarCalls();   // the groups and menus it opens, as in the shell
        inputs.search = search_;
        inputs.searchFocus = focus_;
        auto* row = new QHBoxLayout(this);
        row->setContentsMargins(0, 0, 0, 0);
        row->setSpacing(0);
        sidebar_ = new AppSidebar(std::move(inputs));
        row->addWidget(sidebar_);
        row->addWidget(new GalleryBackdropPage(QStringLiteral("Devices"), QStringLiteral("Your phones appear here.")), 1);
    }
    ~SidebarFrame() override {
        // A held Control would show the hints on every later screen: let it go.
        if (ControlHints::showing()) {
            QKeyEvent up(QEvent::KeyRelease, Qt::Key_Control, Qt::NoModifier);
            QApplication::sendEvent(this, &up);
        }
    }

    AppSidebar* sidebar() const { return sidebar_; }
    SharedText* search() const { return search_; }

private:
    SharedText* search_;
    FocusHandle* focus_;
    AppSidebar* sidebar_;
};

const SidebarFrame* frameIn(const QWidget* screen) { return dynamic_cast<const SidebarFrame*>(screen); }

AppSidebarInputs fullInputs() {
    AppSidebarInputs in;
    in.onFold = [] {};
    in.selectedPhoneId = QStringLiteral("ph-1001");
    in.phonesOpening = {QStringLiteral("ph-1002")};
    in.phonesInWindows = {QStringLiteral("ph-1003")};
    return in;
}

bool listShows(const QWidget* screen, SidebarPhones::Shown shown) {
    const SidebarFrame* frame = frameIn(screen);
    return frame && frame->isVisible() && frame->sidebar()->phoneArea()->shown() == shown;
}

// The seed's account without phones, which asks for a second factor (the stand-in's fixed code).
const QString phoneLessAccount = QStringLiteral("twofactor@orvane.example");
const QString seedPassword = QStringLiteral("demo-password");
const QString standinCode = QStringLiteral("123456");
// Longer than any picture takes: the first load of the phones is still running when it is taken.
constexpr int heldPhonesMs = 60'000;
constexpr std::chrono::milliseconds heldWaitStep{100};
constexpr int heldWaitTries = 200;

// How often the stand-in was asked for the phone list so far; -1 when it cannot tell.
int phoneListRequests() {
    QNetworkAccessManager network;
    QNetworkRequest request(QUrl(ApiConfig::baseUrl()).resolved(QUrl(QStringLiteral("/__standin/requests"))));
    std::unique_ptr<QNetworkReply> reply(network.get(request));
    if (!GalleryRenderer::loopUntil([&] { return reply->isFinished(); }, std::chrono::seconds(5)) ||
        reply->error() != QNetworkReply::NoError)
        return -1;
    int count = 0;
    for (const QJsonValue& entry : QJsonDocument::fromJson(reply->readAll()).object().value("requests").toArray())
        if (entry["method"].toString() == "GET" && entry["path"].toString() == "/v1/devices") ++count;
    return count;
}

// Asks the stand-in to hold up its next answer to the phone list.
bool holdPhoneList() {
    return gallery::script(QStringLiteral("GET"), QStringLiteral("/v1/devices"),
                           {QJsonObject{{"status", 200}, {"body", QJsonObject{{"devices", QJsonArray()}}}, {"delay_ms", heldPhonesMs}}});
}

QCoro::Task<> signInPhoneLess(AppState& state) {
    const QPointer<AppState> guard(&state);
    const auto challenge = co_await state.signInArea().signIn(phoneLessAccount, seedPassword);
    if (!guard || !challenge) co_return;
    try {
        co_await guard->signInArea().verifyTwoFactor(challenge->challenge(), standinCode);
    } catch (const ApiException&) {
        // The held phone list is cut off when the picture is taken and the state goes.
        if (guard) throw;
    }
}

GalleryScreen searched(const QString& name, const QString& text, SidebarPhones::Shown shown) {
    return {.name = name,
            .frame = GalleryScreen::Frame::root,
            .signedIn = true,
            .build = [](GalleryContext&) { return new SidebarFrame(fullInputs()); },
            .shown = [text](QWidget* screen, GalleryContext&) {
                if (auto* frame = dynamic_cast<SidebarFrame*>(screen)) frame->search()->setText(text);
            },
            .ready = [shown](const QWidget* screen) { return listShows(screen, shown); }};
}

// The account without phones, signed in from the screen: while its first load of the phones
// runs (held up by the stand-in), or after it.
GalleryScreen phoneLess(const QString& name, bool loading) {
    const auto shown = loading ? SidebarPhones::Shown::loading : SidebarPhones::Shown::noPhones;
    auto asked = std::make_shared<int>(-1);   // phone list requests before this screen's sign-in
    return {.name = name,
            .frame = GalleryScreen::Frame::root,
            .signedIn = false,
            .build = [loading, asked](GalleryContext& context) {
                if (loading) *asked = phoneListRequests();
                if (loading && (*asked < 0 || !holdPhoneList())) return static_cast<SidebarFrame*>(nullptr);
                detach(signInPhoneLess(context.state), QStringLiteral("gallery"));
                return new SidebarFrame(fullInputs());
            },
            // The held answer is taken by this screen's own load, never by a later screen's:
            // the picture waits until the stand-in has the request.
            .shown = [loading, asked](QWidget*, GalleryContext&) {
                for (int tries = 0; loading && tries < heldWaitTries && phoneListRequests() <= *asked; ++tries)
                    GalleryRenderer::loopUntil([] { return false; }, heldWaitStep);
            },
            .ready = [shown, loading](const QWidget* screen) {
                const SidebarFrame* frame = frameIn(screen);
                if (!frame || !listShows(screen, shown)) return false;
                const AppState& state = AppScope::read(frame);
                return state.accounts().accountLoaded() && (loading ? state.devicesLoading() : state.devicesLoaded());
            }};
}

const bool sidebarScreensAdded = gallery::add({
    {.name = QStringLiteral("sidebar"),
     .frame = GalleryScreen::Frame::root,
     .signedIn = true,
     .build = [](GalleryContext&) {
         return new SidebarFrame(fullInputs());
     },
     .shown = {},
     .ready = [](const QWidget* screen) { return listShows(screen, SidebarPhones::Shown::tree); }},
    {.name = QStringLiteral("sidebar-rail"),
     .frame = GalleryScreen::Frame::root,
     .signedIn = true,
     .build = [](GalleryContext&) {
         AppSidebarInputs in = fullInputs();
         in.rail = true;
         in.tab = 4;
         return new SidebarFrame(in);
     },
     .shown = {},
     .ready = [](const QWidget* screen) { return frameIn(screen) && frameIn(screen)->isVisible(); }},
    searched(QStringLiteral("sidebar-search"), QStringLiteral("p"), SidebarPhones::Shown::list),
    searched(QStringLiteral("sidebar-no-match"), QStringLiteral("zz"), SidebarPhones::Shown::noMatch),
    phoneLess(QStringLiteral("sidebar-loading"), true),
    phoneLess(QStringLiteral("sidebar-no-phones"), false),
    {.name = QStringLiteral("sidebar-hints"),
     .frame = GalleryScreen::Frame::root,
     .signedIn = true,
     .build = [](GalleryContext&) { return new SidebarFrame(fullInputs()); },
     .shown = [](QWidget* screen, GalleryContext& context) {
         QWidget* target = QApplication::focusWidget() ? QApplication::focusWidget() : screen;
         QKeyEvent down(QEvent::KeyPress, Qt::Key_Control, Qt::ControlModifier);
         QApplication::sendEvent(target, &down);
         context.clock.advance(ControlHints::holdDelay);
     },
     .ready = [](const QWidget* screen) {
         int shown = 0;
         for (const KeyBadge* badge : screen->window()->findChildren<KeyBadge*>()) shown += badge->isVisible() ? 1 : 0;
         return shown == 7;
     }},
});

}  // namespace
