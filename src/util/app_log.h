#pragma once

#include <QString>
#include <qcoro/qcorotask.h>

#include <functional>

// The installation's plain-text log ("rozorodive.log", written by the main window only) and
// the boot log ("rozorodive-boot.log", one line from every process at start, and the last of a
// phone window that outlived its main window, whose log would reach nobody).
// Code logs through qInfo()/qWarning(); once started, every such line lands here.
class AppLog {
public:
    using Forward = std::function<void(const QString& text)>;

    static constexpr qint64 rotateAbove = 512 * 1024;
    static constexpr qint64 bootLogLimit = 64 * 1024;

    // Starts the log once per process; only the program's start-up calls it, so tests and
    // tools, which never run the entry, keep whatever capture they have. A phone window
    // passes a forward function: its texts travel to the main window instead of into a file.
    // Captures qDebug() and friends, and installs the last resort for an exception that
    // escaped everything (std::terminate): "ERROR " + what(), then the previous handler.
    static void start(const QString& role = QStringLiteral("app"), Forward forward = {});

    // Writes one text under the role.
    static void write(const QString& role, const QString& text);

    // An uncaught error: "ERROR " + description, then the stack trace as a second text.
    static void error(const QString& description, const QString& stack = {});

    // Appends this process's line to the boot log and flushes it; failures are ignored.
    static void breadcrumb(const QString& role, const QString& text = QStringLiteral("application entry reached"));

    // Shows the log file in the file manager; false without a log file or when that fails.
    static QCoro::Task<bool> reveal();

    static bool started();
    static QString logFile();   // empty until start() opened it

    static QString line(const QString& role, const QString& text);   // one formatted line

    // Closes the log and restores the previous message and terminate handlers.
    static void stopForTests();
};
