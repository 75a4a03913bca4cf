#include "billing/term_group.h"

#include "widgets/settings_group.h"

#include <QVBoxLayout>

TermGroup::TermGroup(QString deviceId, bool loadRefund, const QList<QWidget*>& rows, QWidget* parent)
    : QWidget(parent), deviceId_(std::move(deviceId)), loadRefund_(loadRefund) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    group_ = new SettingsGroup(rows);
    layout->addWidget(group_);
}
