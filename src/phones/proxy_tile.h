#pragma once

#include "models/device_proxy.h"
#include "state/screen_action.h"
#include "util/lifetime.h"

#include <QString>
#include <QWidget>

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
    void load();
    void openPage();
    void refresh();

    QString deviceId_;
    std::optional<DeviceProxy> proxy_;
    bool loading_ = true;
    bool hidden_ = false;
    bool failed_ = false;   // the last read failed: what the phone uses is not known
    quint64 reads_ = 0;     // reads started; an answer to an earlier one is dropped
    GridAction* action_;
    ScreenAction reading_;
    Lifetime life_;   // last: it ends before what its callbacks touch
};
