// The saved proxies: the list, the editor (a new proxy, one in use, a purchased one), the
// import with rejected lines, and a phone's proxy page, against the stand-in's seed.
#include "gallery_renderer.h"
#include "gallery_screen.h"

#include "phones/device_proxy_screen.h"
#include "phones/proxies_screen.h"
#include "phones/proxy_import_screen.h"
#include "phones/saved_proxy_editor_screen.h"
#include "state/app_state.h"
#include "state/phones_area.h"
#include "state/sign_in_area.h"
#include "state/proxies_area.h"
#include "util/detach.h"
#include "widgets/page_opening.h"
#include "widgets/settings_row.h"
#include "widgets/spinner.h"
#include "widgets/styled_text.h"

#include <QPlainTextEdit>
#include <QPointer>

#include <algorithm>
#include <functional>
#include <stdexcept>

namespace {

const QString proxiesGalleryArea = QStringLiteral("gallery");

// Reads the saved proxies, then opens over `page` the editor of the one `pick` chooses. The
// demo account's office gate is put on its work phone first, so that it shows in use.
QCoro::Task<> openEditor(QPointer<QWidget> page, AppState& state, std::function<QString(const QList<SavedProxy>&)> pick) {
    const auto& phones = state.phones().devices();
    if (std::any_of(phones.begin(), phones.end(), [](const RozorOdive& phone) { return phone.id == QStringLiteral("ph-1001"); }))
        co_await state.proxies().useSavedProxy(QStringLiteral("ph-1001"), QStringLiteral("px-office"));
    co_await state.proxies().loadSavedProxies();
    if (!page) co_return;
    co_await pushScreen(page, new SavedProxyEditorScreen(pick(state.proxies().savedProxies())));
}

// The seed's purchased proxy is the proxy keeper's.
QCoro::Task<> signInAsProxyKeeper(AppState& state) {
    if (co_await state.signInArea().signIn(QStringLiteral("proxies@orvane.example"), QStringLiteral("demo-password")))
        throw std::runtime_error("the proxy keeper asks for a second factor");
}

GalleryScreen editorScreen(const QString& name, std::function<QString(const QList<SavedProxy>&)> pick, bool proxyKeeper = false) {
    return {.name = name,
            .frame = GalleryScreen::Frame::root,
            .signedIn = !proxyKeeper,
            .build = [proxyKeeper](GalleryContext& context) -> QWidget* {
                if (proxyKeeper) {
                    if (auto failed = GalleryRenderer::runWithin(signInAsProxyKeeper(context.state), GalleryRenderer::signInBound))
                        throw std::runtime_error(failed->toStdString());
                    if (!GalleryRenderer::loopUntil([&] { return context.state.devicesLoaded(); }, GalleryRenderer::signInBound))
                        throw std::runtime_error("the proxy keeper's phones did not load");
                }
                return new QWidget;
            },
            .shown =
                [pick](QWidget* page, GalleryContext& context) {
                    detach(openEditor(page, context.state, pick), proxiesGalleryArea);
                },
            .ready =
                [proxyKeeper](const QWidget* screen) {
                    const auto* editor = screen->window()->findChild<SavedProxyEditorScreen*>();
                    const auto* purchasedNote = editor ? editor->findChild<StyledText*>(QStringLiteral("purchased")) : nullptr;
                    return editor && editor->isVisible() && gallery::findNamed(editor, QStringLiteral("Protocol")) && purchasedNote &&
                           purchasedNote->isVisible() == proxyKeeper;
                }};
}

QString firstWhere(const QList<SavedProxy>& proxies, const std::function<bool(const SavedProxy&)>& test) {
    for (const SavedProxy& proxy : proxies)
        if (test(proxy)) return proxy.id;
    return proxies.isEmpty() ? QString() : proxies.first().id;
}

const QString importText = QStringLiteral(
    "# office\n"
    "socks5://ann:s3cret@gate.proxy.example:1080\n"
    "home.proxy.example:8080:bob:pa55\n"
    "\n"
    "cold.proxy.example:3128\n"
    "lonely.proxy.example\n"
    "big.proxy.example:70000\n");

const bool proxiesScreensAdded = gallery::add({
    {.name = QStringLiteral("proxies"),
     .frame = GalleryScreen::Frame::root,
     .signedIn = true,
     .build = [](GalleryContext&) -> QWidget* { return new ProxiesScreen(true); },
     .shown = {},
     .ready = [](const QWidget* screen) { return !screen->findChildren<SettingsRow*>().isEmpty(); }},
    editorScreen(QStringLiteral("proxy-editor-new"), [](const QList<SavedProxy>&) { return QString(); }),
    editorScreen(QStringLiteral("proxy-editor-edit"),
                 [](const QList<SavedProxy>& proxies) {
                     return firstWhere(proxies, [](const SavedProxy& proxy) { return !proxy.deviceIds.isEmpty() && proxy.source != QStringLiteral("purchased"); });
                 }),
    editorScreen(
        QStringLiteral("proxy-editor-purchased"),
        [](const QList<SavedProxy>& proxies) {
            return firstWhere(proxies, [](const SavedProxy& proxy) { return proxy.source == QStringLiteral("purchased"); });
        },
        true),
    {.name = QStringLiteral("proxy-import"),
     .frame = GalleryScreen::Frame::root,
     .signedIn = true,
     .build = [](GalleryContext&) -> QWidget* { return new ProxyImportScreen; },
     .shown =
         [](QWidget* screen, GalleryContext&) {
             if (auto* text = screen->findChild<QPlainTextEdit*>()) text->setPlainText(importText);
         },
     .ready = [](const QWidget* screen) { return gallery::findNamed(screen, QStringLiteral("3 proxies found · 2 lines rejected")) != nullptr; }},
    {.name = QStringLiteral("phone-proxy"),
     .frame = GalleryScreen::Frame::root,
     .signedIn = true,
     .build = [](GalleryContext&) -> QWidget* { return new DeviceProxyScreen(QStringLiteral("ph-1001")); },
     .shown = {},
     .ready =
         [](const QWidget* screen) {
             const auto* page = qobject_cast<const DeviceProxyScreen*>(screen);
             return page && !page->loading() && gallery::findNamed(screen, QStringLiteral("Manage saved proxies"));
         }},
});

}  // namespace
