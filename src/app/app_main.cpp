#include "app/app_main.h"

#include "app/desktop_updater.h"
#include "app/rozorodive_app.h"
#include "desktop/main_window_client.h"
#include "desktop/viewer_window.h"
#include "desktop/viewer_window_content.h"
#include "models/preference_choices.h"
#include "platform/analytics.h"
#include "platform/platform_appearance.h"
#include "storage/local_store.h"
#include "support/article_screen.h"
#include "util/app_log.h"
#include "viewer/viewer_window_pages.h"
#include "widgets/app_theme.h"
#include "widgets/palette_binding.h"

namespace {

const QString viewerSwitch = QStringLiteral("--viewer");

}  // namespace

bool isViewerProcess(const QStringList& arguments) { return arguments.contains(viewerSwitch); }

QCoro::Task<QWidget*> appMain(QStringList arguments) {
    // The UI binding is Qt's application object, which the program made before calling us.
    ArticleScreen::installReader();   // help links of both kinds of window open guides here
    if (isViewerProcess(arguments)) {
        AppLog::breadcrumb(QStringLiteral("viewer"));
        // A phone window builds its own client and state from the handoff, and never touches
        // the stored session.
        ViewerWindowContent::setPages(viewerWindowPages());
        if (isSpareViewerProcess(arguments)) co_return co_await runSpareViewerWindow();
        co_return runViewerWindow(arguments);
    }
    AppLog::breadcrumb(QStringLiteral("app"));
    AppLog::start();
    co_await CrashReports::shared().start();
    co_await useMainWindowClient();
    if (co_await DesktopUpdater::installPending()) co_return nullptr;
    const std::optional<QString> stored = co_await LocalStore::read(LocalStore::appearanceTheme);
    const ThemeChoice choice = ThemeChoice::parse(stored.value_or(QString()));
    // Chosen before the first view is built, so the first frame has its colours.
    applyPalette(PaletteBinding::paletteFor(choice, PlatformAppearance::current().isLight()));
    auto* root = new RozorOdiveApp(choice);
    root->start();
    co_return root;
}
