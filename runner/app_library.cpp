/*
 * Wraps a library path in the start function AppWindow calls, which loads, resolves and enters the
 * application and turns each failure into a warning and false.
 */
#include "app_library.h"

#include <QCoreApplication>
#include <QLibrary>

QString AppLibrary::defaultPath() { return QCoreApplication::applicationDirPath() + QStringLiteral("/data/app"); }

AppWindow::Start AppLibrary::starter(const QString& path) {
    return [path](const AppEntryArguments& entry, AppEntryResult& result) {
        // QLibrary's destructor does not unload, so the entry's code outlives this local.
        QLibrary library(path);
        if (!library.load()) {
            qWarning("runner: cannot load the application library: %s", qPrintable(library.errorString()));
            return false;
        }
        const auto start = reinterpret_cast<AppEntryFunction>(library.resolve(appEntrySymbol));
        if (!start) {
            qWarning("runner: the application library has no entry %s", appEntrySymbol);
            return false;
        }
        // An exception passing through would leave AppWindow's entering_ set.
        try {
            return start(entry, result);
        } catch (...) {
            qWarning("runner: the application's entry failed");
            return false;
        }
    };
}
