#include "app_library.h"
#include "app_window.h"
#include "boot_log.h"
#include "process_setup.h"

#include <QApplication>

int main(int argc, char** argv) {
    native::prepareProcess();
    const auto arguments = native::entryArguments(argc, argv);
    BootLog::write(BootLog::entryText(arguments));

    QStringList entryArguments;
    for (const auto& argument : arguments) entryArguments << QString::fromStdString(argument);

    // Every argument is the application's: Qt sees the program name alone, or it would take
    // "--title" of a phone window for its own option and retitle the window.
    char fallbackName[] = "orvane_cloud";
    int qtArgc = 1;
    char* qtArgv[] = {argc > 0 && argv[0] ? argv[0] : fallbackName, nullptr};
    int exitCode = 0;
    // Named before anything asks for a per-user folder: the main window and its phone windows
    // must resolve one cache folder (the last screens they share).
    QCoreApplication::setOrganizationName(QString());
    QCoreApplication::setApplicationName(QStringLiteral("RozorOdive"));
    {
        QApplication application(qtArgc, qtArgv);
        AppWindow window(std::move(entryArguments), AppLibrary::starter(AppLibrary::defaultPath()));
        if (!window.create(QStringLiteral("Orvane Cloud"), QPoint(10, 10), QSize(1360, 900))) {
            BootLog::write("window.Create failed");
            exitCode = 1;
        } else {
            window.setQuitOnClose(true);
            QObject::connect(&window, &AppWindow::startFailed, [] { QCoreApplication::exit(1); });
            BootLog::write("window created, entering message loop");
            exitCode = QApplication::exec();
        }
    }
    native::releaseProcess();
    return exitCode;
}
