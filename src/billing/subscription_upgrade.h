#pragma once

#include <QString>
#include <qcoro/qcorotask.h>

class QWidget;

// The "Upgrade plan" action of a phone's subscription page (`page`): a bigger plan is picked,
// its bill reviewed and the upgrade sent. Stops silently once the page is gone.
QCoro::Task<> showUpgrade(QWidget* page, QString deviceId);
