#pragma once

#include "models/app_notification.h"
#include "state/state_area.h"

#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringList>
#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>

class AppState;
class ApiNotification;
class PushTray;
class QDateTime;

// The account's in-app notifications, their unread count, the pushes the user opened, and the
// operating system's tray kept in step with them. It follows the other areas' settled offers,
// invitations and renewals, and the notices they make (a screenshot saved, an APK installed).
class NotificationsArea final : public StateArea {
public:
    using NotificationTest = std::function<bool(const AppNotification&)>;

    // Made after every area whose signals it follows.
    explicit NotificationsArea(AppState& state);
    ~NotificationsArea() override;

    // The account's in-app notifications as the service listed them, with notices made here
    // ("Screenshot saved", "APK installed") at the front until the next load.
    const QList<AppNotification>& notifications() const { return notifications_; }
    // The service's count of unread notifications; -1 while unknown.
    qint64 serverUnreadCount() const { return serverUnreadCount_; }
    // Opened pushes whose notification was not listed yet, oldest first; they outlive sessions.
    const QList<QJsonObject>& rememberedPushes() const { return rememberedPushes_; }
    // The listed unread notifications, capped by the service's count when that is known.
    int unreadCount() const;
    // The list is on screen: the tray's entries of this account go.
    void notificationsViewed();
    // Mark-read requests are not awaited: the next load brings the service's view back.
    void markNotificationRead(const AppNotification& notification);
    void markAllNotificationsRead();
    // The service's newest page replaces the list; failures reach the caller.
    QCoro::Task<> loadNotifications();
    // Marks read every listed notification that passes `match`; `alsoIds` leave the tray too.
    void resolveNotifications(const NotificationTest& match, const QStringList& alsoIds = {});
    // The renewal reminders of one phone are settled by a renewal or an extension.
    void resolveRenewal(const QString& deviceId);
    // Another device read notifications ("notification.read", "notifications.read").
    void readElsewhere(const QJsonObject& payload);
    // The user opened a push; one not listed yet is remembered for the next load.
    void resolvePush(const QJsonObject& payload, bool remember = true);
    // A notice made on this device, put first; it has no id and goes with the next load. It
    // gets a serial of its own, so two alike notices are still two.
    void addLocalNotification(AppNotification notification);
    // The service's notification as the inbox shows it, aged against `now`.
    static AppNotification mapNotification(const ApiNotification& notification, const QDateTime& now);

    // The process's tray; start-up hands over the system's where there is one.
    PushTray& tray() const { return *tray_; }
    void setTray(std::unique_ptr<PushTray> tray);

    QCoro::Task<> loadForSession(LoadWave wave) override;
    void resetForSessionEnd() override;
    void resetForAccountChange() override;
    void forgetPhone(const QString& id) override;

private:
    void settleTray();
    void clearTray(const QStringList& ids);
    void clearWholeTray();
    bool trayIsOurs() const;
    bool nothingUnread() const;
    void sendRead(bool all, QStringList ids, bool logFailure);

    AppState& state_;
    std::unique_ptr<PushTray> tray_;
    QList<AppNotification> notifications_;
    qint64 serverUnreadCount_ = -1;
    QList<QJsonObject> rememberedPushes_;
    quint64 localNotices_ = 0;   // serials of the notices made here
};
