#pragma once

#include <QJsonArray>
#include <QJsonObject>
#include <QString>
#include <qcoro/qcorotask.h>

#include <memory>
#include <optional>

class KeyValueStore;

// The app-wide store of local settings and flags, on the key-value store the process's
// start-up hands in: the program's files, a test's own. Until one is handed in it is the
// host's secure-store channel, which nothing answers on the desktop, so nothing is kept.
class LocalStore {
public:
    static inline const QString deviceId = QStringLiteral("device_id");
    static inline const QString appearanceTheme = QStringLiteral("appearance_theme");
    static inline const QString appearanceFullscreen = QStringLiteral("appearance_fullscreen");
    static inline const QString developerUnlocked = QStringLiteral("developer_unlocked");
    static inline const QString renewalHidden = QStringLiteral("renewal_hidden");
    static inline const QString streamQualityManual = QStringLiteral("stream_quality_manual");
    static inline const QString accountCards = QStringLiteral("account_cards");
    static inline const QString onboardingSeen = QStringLiteral("onboarding_seen");
    static inline const QString autoUpdate = QStringLiteral("auto_update");
    static inline const QString analyticsEnabled = QStringLiteral("analytics_enabled");
    static inline const QString pendingUpdate = QStringLiteral("pending_update");
    static inline const QString openTimes = QStringLiteral("open_times");
    static inline const QString devicesSort = QStringLiteral("devices_sort");
    static inline const QString renewalSnooze = QStringLiteral("renewal_snooze_v2");

    // Called once, before the first read or write: a store replaced while an operation runs
    // would go from under it.
    static void use(std::unique_ptr<KeyValueStore> store);

    static QCoro::Task<std::optional<QString>> read(QString key);
    static QCoro::Task<> write(QString key, QString value);
    static QCoro::Task<> remove(QString key);
    // See KeyValueStore::setAside.
    static QCoro::Task<> setAside(QString key, QString why);

    // A value kept as a JSON document of that kind; one that is not is set aside and reads
    // as absent.
    static QCoro::Task<std::optional<QJsonObject>> readObject(QString key);
    static QCoro::Task<std::optional<QJsonArray>> readArray(QString key);

    // The key of the proxy last used on a phone.
    static QString rememberedProxyKey(const QString& phoneId) { return QStringLiteral("proxy_remembered_") + phoneId; }

private:
    static std::unique_ptr<KeyValueStore>& store();
};
