#include "app_entry.h"

#include "app/app_main.h"
#include "app/program_icon.h"
#include "desktop/viewer_host.h"
#include "desktop/window_frame.h"
#include "platform/platform_appearance.h"
#include "storage/file_key_value_store.h"
#include "storage/local_store.h"
#include "stream/screen_cache.h"
#include "stream/socket_warmer.h"
#include "stream/webrtc_environment.h"
#include "theme/reduced_motion.h"
#include "util/detach.h"
#include "util/named_channel.h"

#include <QWidget>

namespace {

// What only the real program runs on. Every facility's default is inert (no files of its own,
// no requests of its own, no window frame), so tests and tools hand in their own instead.
void useProductionServices() {
    LocalStore::use(std::make_unique<FileKeyValueStore>());
    SocketWarmer::shared().setEnabled(true);
    ScreenCache::setFileBacked(true);
    WindowFrame::setEnabled(true);
    WebRtcEnvironment::useMachineInterfaces(true);
}

// The start of the application, after the entry returned; the program learns its outcome
// through `ready` alone.
QCoro::Task<> startApplication(QStringList arguments, std::function<void(QWidget*)> ready) {
    QWidget* content = nullptr;
    try {
        content = co_await appMain(std::move(arguments));
        // Null: a pending update took over and the process is ending.
        if (!content) co_return;
    } catch (const std::exception& error) {
        qWarning("start-up: the start failed: %s", error.what());
    } catch (...) {
        qWarning("start-up: the start failed");
    }
    if (ready) ready(content);
}

}  // namespace

// The application's entry, called once by the program after its window exists. Nothing may
// escape it: the program only learns whether the application started.
extern "C" Q_DECL_EXPORT bool orvane_app_entry(const AppEntryArguments& entry, AppEntryResult& result) {
    try {
        useProductionServices();
        // Before the start makes the tray, which shows the same icon; the window already shown
        // (hidden still) takes it too.
        useProgramIcon();
        // Phone windows open from the main window only.
        if (!isViewerProcess(entry.arguments)) ViewerHost::setWindowsSupported(true);
        NamedChannels::setHostHandler(NamedChannels::screen, entry.screen);
        ReducedMotion::setSource([] { return PlatformAppearance::current().reducedMotion(); });
        QObject::connect(&PlatformAppearance::current(), &PlatformAppearance::reducedMotionChanged,
                         &ReducedMotion::notifier(), &ReducedMotion::notifyChanged);
        result.notify = [](const QString& method, const QVariant& argument) {
            detach(NamedChannels::callApp(NamedChannels::screen, method, argument), QStringLiteral("window channel"));
        };
        detach(startApplication(entry.arguments, entry.ready), QStringLiteral("start-up"));
        return true;
    } catch (const std::exception& error) {
        qWarning("start-up: the entry failed: %s", error.what());
    } catch (...) {
        qWarning("start-up: the entry failed");
    }
    return false;
}
