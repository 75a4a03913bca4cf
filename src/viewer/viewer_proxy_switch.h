#pragma once

#include "models/device_proxy.h"
#include "models/remembered_proxy.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>

class AppState;
class QWidget;

// The one-tap proxy control of a viewer: what the phone's proxy is, and turning it off and on.
// Where the service cannot switch a proxy off, it removes it and remembers it on this computer
// to put it back; with nothing to put back it offers the saved proxies, or the proxy page.
//
// The reading, busy, unsupported and disposed flags are its locks: a toggle never overlaps
// another toggle or a read, and nothing is shown once the context is gone.
class ViewerProxySwitch final : public QObject {
    Q_OBJECT
public:
    using BeforePage = std::function<void()>;

    ViewerProxySwitch(AppState& app, QString phoneId, QObject* parent = nullptr);

    const std::optional<DeviceProxy>& proxy() const { return proxy_; }
    // Read successfully at least once.
    bool loaded() const { return loaded_; }
    bool reading() const { return reading_; }
    bool busy() const { return busy_; }
    // The service has no proxy route: final for the switch's life.
    bool unsupported() const { return unsupported_; }
    bool disposed() const { return disposed_; }
    // The phone has a proxy and it is switched on.
    bool on() const { return proxy_ && proxy_->enabled; }
    // Changing the proxy, or reading it for the first time: the controls show it working.
    bool working() const { return busy_ || (reading_ && !loaded_); }

    // Reads the phone's proxy unless a read or a toggle runs.
    QCoro::Task<> refresh();
    // Turns the proxy off or on. Sheets, toasts and the page open over `context`;
    // `beforePage` runs just before the proxy page opens.
    QCoro::Task<> toggle(QWidget* context, BeforePage beforePage = {});
    // No notifications after this, and a proxy page that closes later reads nothing.
    void dispose();

    static DeviceProxy with(DeviceProxy proxy, bool on);

    static inline const QString turnedOffVerb = QStringLiteral("Turned off");
    static inline const QString pickTitle = QStringLiteral("Turn on a proxy");
    static inline const QString setUpLabel = QStringLiteral("Set up a proxy…");
    static inline const QString confirmTitle = QStringLiteral("Turn off the proxy?");
    static inline const QString confirmLabel = QStringLiteral("Turn off");
    static inline const QString directBody = QStringLiteral("The phone connects directly. You can turn it back on from here.");
    static inline const QString passwordBody = QStringLiteral("Its password will need to be typed again to turn it back on.");

signals:
    void changed();

private:
    QCoro::Task<> read();
    QCoro::Task<> turnOn(QPointer<QWidget> context, BeforePage beforePage);
    QCoro::Task<> turnOff(QPointer<QWidget> context);
    QCoro::Task<> resume(QPointer<QWidget> context);
    QCoro::Task<> openPage(QPointer<QWidget> context, BeforePage beforePage, std::optional<RememberedProxy> restore);
    void notify();

    QPointer<AppState> app_;
    const QString phoneId_;
    std::optional<DeviceProxy> proxy_;
    bool loaded_ = false;
    bool reading_ = false;
    bool busy_ = false;
    bool unsupported_ = false;
    bool disposed_ = false;
};
