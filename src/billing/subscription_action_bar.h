#pragma once

#include <QString>
#include <QWidget>

// The bottom bar of a phone's subscription page, where an active phone is extended. Not built
// yet: it shows nothing and takes no space.
class ActionBar : public QWidget {
    Q_OBJECT
public:
    // `openExtend`: the extend sheet opens by itself once, after the first frame.
    ActionBar(QString deviceId, bool openExtend, QWidget* parent = nullptr);

    const QString& deviceId() const { return deviceId_; }
    bool openExtend() const { return openExtend_; }

    QSize sizeHint() const override { return {0, 0}; }

private:
    QString deviceId_;
    bool openExtend_;
};
