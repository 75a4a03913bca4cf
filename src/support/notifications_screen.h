#pragma once

#include "models/app_notification.h"

#include <QList>
#include <QPointer>
#include <QStringList>
#include <QWidget>

class QVBoxLayout;

// The notification inbox: the account's notifications in groups by age, each row opening what
// it is about. It lives in the sidebar's slot or in a side panel and holds nothing of its own:
// every change of the state redraws it.
class NotificationsScreen : public QWidget {
    Q_OBJECT
public:
    static constexpr int emptyTopGap = 80;
    static constexpr qreal readGroupOpacity = 0.7;

    explicit NotificationsScreen(bool inSidebar, QWidget* parent = nullptr);

    bool inSidebar() const { return inSidebar_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void refresh();
    void rebuild(const QList<AppNotification>& notifications);

    bool inSidebar_;
    QVBoxLayout* column_ = nullptr;
    QPointer<QWidget> list_;    // the groups, or the empty note
    QStringList shownKeys_;     // what the list was built from; only read marks change in place
};
