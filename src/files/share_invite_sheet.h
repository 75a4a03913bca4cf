#pragma once

#include <QString>
#include <qcoro/qcorotask.h>

class QWidget;

// Looks a share-invitation token up and offers to accept it. Nothing is shown yet.
QCoro::Task<> showShareInviteSheet(QWidget* context, QString token);
