// The saved proxies: the list, the editor (a new proxy, one in use, a purchased one), the
// import with rejected lines, and a phone's proxy page, against the stand-in's seed.
#include "gallery_screen.h"

#include "phones/device_proxy_screen.h"
#include "phones/proxies_screen.h"
#include "phones/proxy_import_screen.h"
#include "phones/saved_proxy_editor_screen.h"
#include "state/app_state.h"
#include "state/proxies_area.h"
#include "util/detach.h"
#include "widgets/page_opening.h"
#include "widgets/settings_row.h"
#include "widgets/spinner.h"

#include <QPlainTextEdit>
#include <QPointer>

#include <functional>

namespace {

const QString proxiesGalleryArea = QStringLiteral("gallery");

// Puts the office gate on the work phone, reads the saved proxies, then opens over `page` the
// editor of the one `pick` chooses.
QCoro::Task<> openEditor(QPointer<QWidget> page, AppState& state, std::function<QString(const QList<SavedProxy>&)> pick) {
    co_await state.proxies().useSavedProxy(QStringLiteral("ph-1001"), QStringLiteral("px-office"));
    co_await state.proxies().loadSavedProxies();
    if (!page) co_return;
    co_await pushScreen(page, new SavedProxyEditorScreen(pick(state.proxies().savedProxies())));
}

GalleryScreen editorScreen(const QString& name, std::function<QString(const QList<SavedProxy>&)> pick) {
    return {.name = name,
            .frame = GalleryScreen::Frame::root,
            .signedIn = true,
            .build = [](GalleryContext&) -> QWidget* { return new QWidget; },
            .shown =
                [pick](QWidget* page, GalleryContext& context) {
                    detach(openEditor(page, context.state, pick), proxiesGalleryArea);
                },
            .ready =
                [](const QWidget* screen) {
                    const auto* editor = screen->window()->findChild<SavedProxyEditorScreen*>();
                    return editor && editor->isVisible() && gallery::findNamed(editor, QStringLiteral("Protocol"));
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
    editorScreen(QStringLiteral("proxy-editor-purchased"),
                 [](const QList<SavedProxy>& proxies) {
                     return firstWhere(proxies, [](const SavedProxy& proxy) { return proxy.source == QStringLiteral("purchased"); });
                 }),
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
