#pragma once

#include <QString>
#include <QStringList>
#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>

class QWidget;

// The system's file dialogs, each window-modal over the context's window and awaited through its
// signals (a static get… call would spin a nested event loop inside the awaiting coroutine). A
// dialog whose window goes away answers as if cancelled. Tests replace the dialogs with answers.
class FileDialogs {
public:
    // `filter` is a name filter as the dialog shows it ("APK files (*.apk)"); empty for any file.
    static QCoro::Task<QStringList> openFiles(QWidget* context, QString title, QString filter = {}, bool many = true);
    static QCoro::Task<std::optional<QString>> pickFolder(QWidget* context, QString title);
    // The dialog asks before an existing file is chosen, so a path it answers may be replaced.
    static QCoro::Task<std::optional<QString>> saveAs(QWidget* context, QString title, QString suggestedName);

    // Answers instead of the system's dialogs; a member left empty still opens the real one.
    // An empty script restores them all.
    struct Script {
        std::function<QCoro::Task<QStringList>(QString title, QString filter, bool many)> openFiles;
        std::function<QCoro::Task<std::optional<QString>>(QString title)> pickFolder;
        std::function<QCoro::Task<std::optional<QString>>(QString title, QString suggestedName)> saveAs;
    };
    static void script(Script script);
};
