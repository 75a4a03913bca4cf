#pragma once

#include "models/device_proxy.h"

#include <QString>
#include <QWidget>
#include <qcoro/qcorotask.h>

#include <optional>

class GridAction;

// The detail page's proxy tile: "Proxy" with the host the phone goes through, or "Direct".
// It reads the setting after its first frame and again when the proxy page it opens closes;
// a service without proxies hides it, and a failed read leaves the value blank.
class ProxyTile : public QWidget {
    Q_OBJECT
public:
    explicit ProxyTile(QString deviceId, QWidget* parent = nullptr);

    GridAction* action() const { return action_; }
    bool loading() const { return loading_; }
    bool hidden() const { return hidden_; }

    QSize sizeHint() const override;

private:
    static QCoro::Task<> load(QPointer<ProxyTile> tile);
    static QCoro::Task<> openPage(QPointer<ProxyTile> tile);
    void refresh();

    QString deviceId_;
    std::optional<DeviceProxy> proxy_;
    bool loading_ = true;
    bool hidden_ = false;
    bool failed_ = false;   // the last read failed: what the phone uses is not known
    GridAction* action_;
};
