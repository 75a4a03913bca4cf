#include "app_library.h"
#include "app_window.h"
#include "boot_log.h"
#include "process_setup.h"

#include <QApplication>

int main(int argc, char** argv) {
    native::prepareProcess();
    // Taken before QApplication removes its own options from argv.
    const auto arguments = native::entryArguments(argc, argv);
    BootLog::write(BootLog::entryText(arguments));

    QStringList entryArguments;
    for (const auto& argument : arguments) entryArguments << QString::fromStdString(argument);

    int exitCode = 0;
    {
        QApplication application(argc, argv);
        AppWindow window(std::move(entryArguments), AppLibrary::starter(AppLibrary::defaultPath()));
        if (!window.create(QStringLiteral("Orvane Cloud"), QPoint(10, 10), QSize(1360, 900))) {
            BootLog::write("window.Create failed");
            exitCode = 1;
        } else {
            window.setQuitOnClose(true);
            BootLog::write("window created, entering message loop");
            QApplication::exec();
        }
    }
    native::releaseProcess();
    return exitCode;
}
