#pragma once

#include <QString>
#include <qcoro/qcorotask.h>

class QWidget;

// Puts `text` on the clipboard as plain text, then confirms it with a toast reading
// `confirmation` while `context` is still shown.
QCoro::Task<> copyAndConfirm(QWidget* context, QString text, QString confirmation);
