#pragma once

#include <QList>
#include <QString>
#include <QWidget>

class SettingsGroup;

// The group of a phone's subscription page that holds its term rows. For now a plain settings
// group of the rows it is given; the phone's refund of unused time joins it later.
class TermGroup : public QWidget {
    Q_OBJECT
public:
    // `loadRefund`: whether the phone's refund quote is wanted (not for an expired phone).
    TermGroup(QString deviceId, bool loadRefund, const QList<QWidget*>& rows, QWidget* parent = nullptr);

    bool loadsRefund() const { return loadRefund_; }
    SettingsGroup* group() const { return group_; }

private:
    QString deviceId_;
    bool loadRefund_;
    SettingsGroup* group_;
};
