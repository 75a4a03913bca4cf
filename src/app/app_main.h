#pragma once

#include <QStringList>
#include <qcoro/qcorotask.h>

class QWidget;

// Whether this process is a phone window: "--viewer" anywhere among the arguments.
bool isViewerProcess(const QStringList& arguments);

// The start of every process of the application, with every command-line argument after the
// program name. A phone window boots from its main window's handoff; the main window makes its
// service client, identity and palette, then its root view. Completes with the root content,
// in place and started, for the program's window to show; null when a pending update was
// installed and the process is ending, when nothing may be shown.
QCoro::Task<QWidget*> appMain(QStringList arguments);
