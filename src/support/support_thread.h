#pragma once

#include <QString>
#include <qcoro/qcorotask.h>

class QWidget;

// Opens one support conversation, inside the settings dialog when it can. Until the
// conversation is built it opens the settings dialog at its support section.
QCoro::Task<> openSupportThread(QWidget* context, QString ticketId);
