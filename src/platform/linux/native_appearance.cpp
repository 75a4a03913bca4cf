#include "platform/native_appearance.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusVariant>
#include <QObject>

#include <cmath>

namespace {

const QString portalService = QStringLiteral("org.freedesktop.portal.Desktop");
const QString portalPath = QStringLiteral("/org/freedesktop/portal/desktop");
const QString settingsInterface = QStringLiteral("org.freedesktop.portal.Settings");
const QString appearanceNamespace = QStringLiteral("org.freedesktop.appearance");
const QString colorSchemeKey = QStringLiteral("color-scheme");
const QString interfaceNamespace = QStringLiteral("org.gnome.desktop.interface");
const QString animationsKey = QStringLiteral("enable-animations");
const QString textScalingKey = QStringLiteral("text-scaling-factor");

// Read() of the first portal version wraps the value in a second variant.
QVariant unwrapped(QVariant value) {
    for (int depth = 0; depth < 4 && value.canConvert<QDBusVariant>() &&
                        value.metaType() == QMetaType::fromType<QDBusVariant>();
         ++depth)
        value = value.value<QDBusVariant>().variant();
    return value;
}

// 1 prefers dark, 2 prefers light; 0 (no preference) and anything else give dark.
bool isLightScheme(const QVariant& value) {
    bool ok = false;
    const uint scheme = unwrapped(value).toUInt(&ok);
    return ok && scheme == 2;
}

class PortalWatch final : public QObject, public platform::AppearanceWatch {
    Q_OBJECT
public:
    PortalWatch(std::function<void(const platform::AppearanceReading&)> update, std::chrono::milliseconds timeout)
        : update_(std::move(update)) {
        QDBusConnection bus = QDBusConnection::sessionBus();
        if (!bus.isConnected()) {
            // Nothing to ask: dark, as when the portal has no preference. Told from the event
            // loop, like every other reading.
            QMetaObject::invokeMethod(this, [this] { apply(appearanceNamespace, colorSchemeKey, {}); },
                                      Qt::QueuedConnection);
            return;
        }
        // The slot takes the whole message: Qt 6.4 refuses to connect a slot whose parameters
        // include a QDBusVariant, and then no change would ever be heard.
        bus.connect(portalService, portalPath, settingsInterface, QStringLiteral("SettingChanged"), this,
                    SLOT(settingChanged(QDBusMessage)));
        read(bus, appearanceNamespace, colorSchemeKey, timeout);
        read(bus, interfaceNamespace, animationsKey, timeout);
        read(bus, interfaceNamespace, textScalingKey, timeout);
    }

private slots:
    void settingChanged(const QDBusMessage& message) {
        const QVariantList arguments = message.arguments();
        if (arguments.size() < 3) return;
        apply(arguments[0].toString(), arguments[1].toString(), arguments[2]);
    }

private:
    void read(QDBusConnection& bus, const QString& space, const QString& key, std::chrono::milliseconds timeout) {
        auto message = QDBusMessage::createMethodCall(portalService, portalPath, settingsInterface, QStringLiteral("Read"));
        message << space << key;
        auto* watcher = new QDBusPendingCallWatcher(bus.asyncCall(message, int(timeout.count())), this);
        connect(watcher, &QDBusPendingCallWatcher::finished, this, [this, watcher, space, key] {
            watcher->deleteLater();
            const QDBusPendingReply<QDBusVariant> reply = *watcher;
            apply(space, key, reply.isError() ? QVariant() : reply.value().variant());
        });
    }

    void apply(const QString& space, const QString& key, const QVariant& value) {
        if (space == appearanceNamespace && key == colorSchemeKey) {
            reading_.light = isLightScheme(value);
        } else if (space == interfaceNamespace && key == animationsKey) {
            const QVariant flag = unwrapped(value);
            if (flag.metaType() != QMetaType::fromType<bool>()) return;   // unreadable: motion stays allowed
            reading_.reducedMotion = !flag.toBool();
        } else if (space == interfaceNamespace && key == textScalingKey) {
            const QVariant factor = unwrapped(value);
            // A double on the bus; anything else, or a factor no desktop sets, leaves the scale.
            if (factor.metaType() != QMetaType::fromType<double>()) return;
            const double scale = factor.toDouble();
            if (!std::isfinite(scale) || scale <= 0) return;
            reading_.textScale = scale;
        } else {
            return;
        }
        update_(reading_);
    }

    std::function<void(const platform::AppearanceReading&)> update_;
    platform::AppearanceReading reading_;
};

}  // namespace

namespace platform {

// Linux has neither the registry nor its messages: the portal answers, asynchronously.
AppearanceReading readNativeAppearance() { return {}; }

bool isAppearanceMessage(const char*, const void*) { return false; }

std::unique_ptr<AppearanceWatch> watchDesktopPortal(std::function<void(const AppearanceReading&)> update,
                                                    std::chrono::milliseconds timeout) {
    return std::make_unique<PortalWatch>(std::move(update), timeout);
}

}  // namespace platform

#include "native_appearance.moc"
