#pragma once

#include "models/device_proxy.h"
#include "models/proxy_device_apply.h"
#include "models/proxy_import_result.h"
#include "models/proxy_parts.h"
#include "models/proxy_save_result.h"
#include "models/remembered_proxy.h"
#include "models/saved_proxy.h"
#include "state/state_area.h"

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>
#include <qcoro/qcorotask.h>

#include <optional>

class AppState;

// The phones' proxies, read from the service when a screen needs them: they are not kept in
// the phone records. Beside them the account's saved proxies, and the proxies remembered on
// this computer when the viewer removed one from a phone that cannot switch it off.
class ProxiesArea final : public StateArea {
public:
    explicit ProxiesArea(AppState& state);

    // None: not known yet; true: the service can switch a phone's proxy off and on; false: it
    // cannot. Kept across sessions.
    std::optional<bool> proxyToggleSupported() const { return proxyToggleSupported_; }

    // ---- A phone's proxy; refusals reach the caller unchanged.

    // The phone's proxy, or none when it has none.
    QCoro::Task<std::optional<DeviceProxy>> loadProxy(QString id);
    // Sets a proxy of the user's own; the password is sent only when given. Anything
    // remembered for the phone is forgotten: an explicit proxy replaces it.
    QCoro::Task<ProxySaveResult> saveProxy(QString id, QStringList bypass, QString host, int port, QString scheme,
                                           QString username, std::optional<QString> password = std::nullopt);
    QCoro::Task<ProxySaveResult> useSavedProxy(QString id, QString savedProxyId, QStringList bypass = {});
    // A service without the switch (route missing, 405) is noted as such before the refusal
    // passes on.
    QCoro::Task<ProxySaveResult> setProxyEnabled(QString id, bool enabled);
    // Leaves a remembered proxy alone: the viewer remembers before it clears.
    QCoro::Task<ProxySaveResult> clearProxy(QString id);

    // ---- Remembered on this computer, under "proxy_remembered_" + the phone id. Never fails.
    QCoro::Task<> rememberProxy(QString id, RememberedProxy remembered);
    QCoro::Task<std::optional<RememberedProxy>> rememberedProxy(QString id);
    QCoro::Task<> forgetProxy(QString id);

    // ---- The account's saved proxies

    const QList<SavedProxy>& savedProxies() const { return savedProxies_; }
    // None: not known yet; true: loaded; false: the service has no saved proxies.
    std::optional<bool> savedProxiesAvailable() const { return savedProxiesAvailable_; }
    bool savedProxiesLoading() const { return savedProxiesLoading_; }
    const std::optional<QString>& savedProxiesError() const { return savedProxiesError_; }
    const SavedProxy* savedProxyOrNull(const QString& id) const;
    // A refusal keeps the list and its message in savedProxiesError(); a missing route hides
    // the feature.
    QCoro::Task<> loadSavedProxies();
    // Created on the service, then put first in the list. A user name or password that is not
    // given is not sent.
    QCoro::Task<SavedProxy> addSavedProxy(QString host, int port, QString scheme, std::optional<QString> username,
                                          std::optional<QString> password, QString name = {});
    // The answered proxy takes the entry's place unless its id is empty. A password that is not
    // given leaves the stored one; "" removes it. One outcome per phone that uses the proxy.
    QCoro::Task<QList<ProxyDeviceApply>> updateSavedProxy(QString id, QString host, QString name, int port, QString scheme,
                                                          std::optional<QString> username,
                                                          std::optional<QString> password);
    // With `detach` the phones using it go back to a direct connection; without it a proxy in
    // use is refused ("proxy_in_use") and nothing changes.
    QCoro::Task<QList<ProxyDeviceApply>> deleteSavedProxy(QString id, bool detach);
    // The entries parseProxyList() accepted, sent 500 to a request; one without a scheme goes
    // with `defaultScheme`, one without a port as 0. The created proxies come first in the
    // list, the last created first. A batch that fails in any way (a refusal, an unreachable
    // service, an answer that cannot be read) throws ProxyImportStopped, after the proxies of
    // the batches before it have joined the list; only a disposed state throws StateDisposed.
    QCoro::Task<ProxyImportResult> importSavedProxies(QList<ProxyParts> entries, QString defaultScheme);

    QCoro::Task<> loadForSession(LoadWave wave) override;
    void resetForSessionEnd() override;

private:
    // After a phone's proxy changed, the saved proxies' users are read again.
    void proxyUsersChanged();
    // Puts imported proxies first in the list, the last created first.
    void addImported(const QList<SavedProxy>& created);

    AppState& state_;
    std::optional<bool> proxyToggleSupported_;
    QList<SavedProxy> savedProxies_;
    std::optional<bool> savedProxiesAvailable_;
    bool savedProxiesLoading_ = false;
    std::optional<QString> savedProxiesError_;
    // What was read from or written to the store; a phone mapped to none has nothing.
    QHash<QString, std::optional<RememberedProxy>> remembered_;
};
