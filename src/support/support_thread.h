#pragma once

#include <QString>
#include <qcoro/qcorotask.h>

class QWidget;

// Opens one support conversation: on the page stack of `context` when that stands inside the
// settings dialog, else in the settings dialog opened at its support section. Until the
// conversation is built a page naming the ticket stands for it.
QCoro::Task<> openSupportThread(QWidget* context, QString ticketId);
