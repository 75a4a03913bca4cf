#pragma once

#include <QByteArray>
#include <QString>
#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>

class QWidget;

// The system's save-file dialog over `parent`'s window: the path the user chose, or none when
// the dialog was cancelled or its window went away.
using SaveDialog = std::function<QCoro::Task<std::optional<QString>>(QWidget* parent, QString title, QString suggestedName)>;

// Asks where to save (titled `dialogTitle`, proposing `suggestedName`, any file type) and
// writes the bytes there: true once they are on disk. False when the dialog was cancelled, and
// when writing failed ("save file: …" in the log), in which case a file already at that place
// is left as it was. Never throws.
QCoro::Task<bool> saveBytes(QWidget* context, QByteArray bytes, QString dialogTitle, QString suggestedName);

// Replaces the system's dialog (a test answers it); an empty one restores it.
void setSaveDialog(SaveDialog dialog);
