#pragma once

#include <QByteArray>
#include <QString>
#include <qcoro/qcorotask.h>

class QWidget;

// Asks where to save (titled `dialogTitle`, proposing `suggestedName` made safe as a file name,
// any file type) and writes the bytes there: true once they are on disk. False when the dialog
// was cancelled, and when writing failed ("save file: …" in the log), in which case a file
// already at that place is left as it was. Never throws.
QCoro::Task<bool> saveBytes(QWidget* context, QByteArray bytes, QString dialogTitle, QString suggestedName);

// The same dialog for a finished download kept in `file`: true once it is where the user chose,
// false when the dialog was cancelled. The file is moved there when the system can in one step,
// else copied in slices on a worker, through a temporary file beside the target; only a file
// the dialog asked about is replaced. Throws LocalFileError with the system's message when it
// cannot be placed.
QCoro::Task<bool> saveFileAs(QWidget* context, QString file, QString dialogTitle, QString suggestedName);
