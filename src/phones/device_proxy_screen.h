#pragma once

#include "models/device_proxy.h"
#include "models/remembered_proxy.h"
#include "state/screen_action.h"
#include "util/lifetime.h"

#include <QString>
#include <QStringList>
#include <QWidget>

#include <optional>

class AppSwitch;
class AppTextField;
class KeyedSlot;
class PrimaryButton;
class ProxyErrorBox;
class ProxyStatusLine;
class ScreenHeader;
class SecondaryButton;
class SettingsRow;
class Spinner;
class StyledText;
struct SavedProxy;

// A phone's proxy page: what the phone goes through now, the account's saved proxies to apply
// with one tap, a form for a proxy of the user's own (which can also be kept in the account)
// and the removal. `restore` is a proxy to put back into the form when the phone has none.
class DeviceProxyScreen : public QWidget {
    Q_OBJECT
public:
    explicit DeviceProxyScreen(const QString& deviceId, std::optional<RememberedProxy> restore = std::nullopt,
                               QWidget* parent = nullptr);
    ~DeviceProxyScreen() override;

    const QString& deviceId() const { return deviceId_; }
    const std::optional<RememberedProxy>& restore() const { return restore_; }

    // What the page shows, for the tests and the gallery.
    bool loading() const { return loadingProxy_; }
    bool saving() const { return saveAction_.busy(); }
    const QString& scheme() const { return scheme_; }
    const std::optional<QString>& error() const { return error_; }
    bool passwordTouched() const { return passwordTouched_; }
    const std::optional<DeviceProxy>& phoneProxy() const { return phoneProxy_; }
    ProxyStatusLine* statusLine() const { return status_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    // A saved proxy made from the form whose apply failed: the same form applies it again.
    struct Created {
        QStringList form;
        QString id;
    };

    bool stillShown() const;
    void load();
    void save();
    void saveAndUse(const QString& host, int port);
    // Applies the saved proxy `savedId` made from `form` (kept in created_ until it applies).
    void useCreated(const QString& savedId, const QStringList& bypass);
    void useSaved(const SavedProxy& proxy);
    void clear();
    void pickScheme();
    void removeProxy();

    void retryLoad();
    void absorbPaste();
    QStringList bypassList() const;
    void fillFrom(const DeviceProxy& proxy);
    void emptyAddress();
    void clearFieldError(std::optional<QString>& error);
    // What every successful change of the phone's proxy leaves: the new proxy and an empty
    // address form.
    void applied(const std::optional<DeviceProxy>& proxy);
    void failed(const ActionFailure& failure);
    void refresh();
    void refreshHeader();
    void refreshSaved();
    void refreshScheme();
    void refreshSaveToAccount();
    bool savedLoaded() const;

    QString deviceId_;
    std::optional<RememberedProxy> restore_;
    QString scheme_ = QStringLiteral("socks5");
    bool loadingProxy_ = true;
    std::optional<QString> error_;
    std::optional<QString> hostError_;
    std::optional<QString> portError_;
    bool passwordStored_ = false;
    bool passwordTouched_ = false;
    bool passwordNeeded_ = false;
    std::optional<DeviceProxy> phoneProxy_;
    bool saveToAccount_ = false;
    bool canRetryLoad_ = false;
    std::optional<Created> created_;
    quint64 loads_ = 0;   // only the latest load fills the page

    QWidget* body_;
    ScreenHeader* header_;
    Spinner* spinner_;
    QWidget* form_;
    ProxyStatusLine* status_;
    KeyedSlot* saved_;               // its rows are made again when the saved proxies come or go
    QList<SettingsRow*> savedRows_;  // one per saved proxy, in the area's order
    SettingsRow* schemeRow_;
    AppTextField* host_;
    AppTextField* port_;
    AppTextField* username_;
    AppTextField* password_;
    AppTextField* bypass_;
    StyledText* storedNote_;
    StyledText* neededNote_;
    ProxyErrorBox* errorBox_;
    SecondaryButton* retry_;
    QWidget* saveToAccountGroup_;
    AppSwitch* saveToAccountSwitch_ = nullptr;
    PrimaryButton* saveButton_;
    SecondaryButton* removeButton_;
    ScreenAction loadAction_;
    ScreenAction saveAction_;   // every change of the phone's proxy, one at a time
    Lifetime life_;   // last: it ends before what its callbacks touch
};
