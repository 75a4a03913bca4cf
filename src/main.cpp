#include "app_entry.h"

#include "desktop/viewer_host.h"
#include "desktop/viewer_window.h"
#include "desktop/window_frame.h"
#include "platform/platform_appearance.h"
#include "storage/file_key_value_store.h"
#include "storage/local_store.h"
#include "stream/screen_cache.h"
#include "stream/socket_warmer.h"
#include "theme/reduced_motion.h"
#include "util/app_log.h"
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
}

}  // namespace

// The application's entry, called once by the program after its window exists. Nothing may
// escape it: the program only learns whether the application started.
extern "C" Q_DECL_EXPORT bool orvane_app_entry(const AppEntryArguments& entry, AppEntryResult& result) {
    try {
        const bool viewer = entry.arguments.contains(QStringLiteral("--viewer"));
        AppLog::breadcrumb(viewer ? QStringLiteral("viewer") : QStringLiteral("app"));
        useProductionServices();
        NamedChannels::setHostHandler(NamedChannels::screen, entry.screen);
        ReducedMotion::setSource([] { return PlatformAppearance::current().reducedMotion(); });
        QObject::connect(&PlatformAppearance::current(), &PlatformAppearance::reducedMotionChanged,
                         &ReducedMotion::notifier(), &ReducedMotion::notifyChanged);
        result.notify = [](const QString& method, const QVariant& argument) {
            detach(NamedChannels::callApp(NamedChannels::screen, method, argument), QStringLiteral("window channel"));
        };
        if (viewer) {
            result.content = runViewerWindow(entry.arguments);
        } else {
            ViewerHost::setWindowsSupported(true);
            result.content = new WindowFrame(new QWidget);
        }
        return true;
    } catch (const std::exception& error) {
        qWarning("start-up: the entry failed: %s", error.what());
    } catch (...) {
        qWarning("start-up: the entry failed");
    }
    return false;
}
