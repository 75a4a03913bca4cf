#include "billing/subscription_action_bar.h"

ActionBar::ActionBar(QString deviceId, bool openExtend, QWidget* parent)
    : QWidget(parent), deviceId_(std::move(deviceId)), openExtend_(openExtend) {
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    setFixedHeight(0);
}
