/*
 * Talks to the service about phone proxies and the account's saved proxies, turns its records into
 * the models the screens use, and mirrors remembered proxies between memory and the local store.
 * Each method that changes members after a network wait first tests a guard: the life guard for
 * facts that outlast a session, the session guard for the saved list, which belongs to one
 * account. A phone's proxy change starts a background reload of the saved list, since its entries
 * name the phones using them. Importing sends batches in turn and joins their results to the same
 * list.
 */
#include "state/proxies_area.h"

#include "api/api_exception.h"
#include "api/rest_types.h"
#include "api/rozorodive_api.h"
#include "records/api_proxy.h"
#include "records/api_proxy_device_apply.h"
#include "records/api_proxy_import.h"
#include "records/api_proxy_result.h"
#include "records/api_saved_proxy.h"
#include "state/app_state.h"
#include "state/log_failure.h"
#include "state/proxy_import_stopped.h"
#include "storage/local_store.h"
#include "util/detach.h"

#include <QJsonArray>
#include <QJsonDocument>

#include <algorithm>
#include <limits>

namespace {

const QString proxiesArea = QStringLiteral("proxies");
// The most entries the service takes in one import request.
constexpr qsizetype proxyImportBatch = 500;

DeviceProxy proxyOf(const ApiProxy& proxy) {
    DeviceProxy mapped;
    mapped.scheme = proxy.scheme();
    mapped.host = proxy.host();
    mapped.port = proxy.port();
    mapped.username = proxy.username();
    mapped.hasPassword = proxy.hasPassword();
    mapped.bypass = proxy.bypass();
    mapped.proxyId = proxy.proxyId();
    mapped.name = proxy.name();
    mapped.enabled = proxy.enabled();
    return mapped;
}

// The id may come out empty when the answer held no proxy; loadSavedProxies() and
// updateSavedProxy() test for that before using the entry.
SavedProxy savedProxyOf(const ApiSavedProxy& proxy) {
    SavedProxy mapped;
    mapped.id = proxy.id();
    mapped.name = proxy.name();
    mapped.scheme = proxy.scheme();
    mapped.host = proxy.host();
    mapped.port = proxy.port();
    mapped.username = proxy.username();
    mapped.hasPassword = proxy.hasPassword();
    mapped.source = proxy.source();
    mapped.deviceIds = proxy.deviceIds();
    return mapped;
}

QList<ProxyDeviceApply> appliesOf(const QList<ApiProxyDeviceApply>& devices) {
    QList<ProxyDeviceApply> applies;
    applies.reserve(devices.size());
    for (const ApiProxyDeviceApply& device : devices) applies.append(ProxyDeviceApply{device.applyError()});
    return applies;
}

// An empty user name or password is left out just like a missing one. An entry with only a host
// becomes the default scheme, that host and port 0.
QJsonObject importEntryOf(const ProxyParts& parts, const QString& defaultScheme) {
    QJsonObject entry{{QStringLiteral("scheme"), parts.scheme.value_or(defaultScheme)},
                      {QStringLiteral("host"), parts.host},
                      {QStringLiteral("port"), parts.port.value_or(0)}};
    if (parts.username && !parts.username->isEmpty()) entry.insert(QStringLiteral("username"), *parts.username);
    if (parts.password && !parts.password->isEmpty()) entry.insert(QStringLiteral("password"), *parts.password);
    return entry;
}

// Without `keepProxy` (a removal) the answer's proxy is dropped; whether it applied comes only
// from an answer that holds the key.
ProxySaveResult proxyResultOf(const ApiProxyResult& answer, bool keepProxy = true) {
    ProxySaveResult result;
    if (keepProxy) {
        if (const std::optional<ApiProxy> proxy = answer.proxy()) result.proxy = proxyOf(*proxy);
    }
    // Without the key, the result keeps its own initial value for applied, so "not reported" is
    // not mistaken for an answer.
    if (answer.reportsApplied()) result.applied = answer.applied();
    result.applyError = answer.applyError();
    return result;
}

}  // namespace

ProxiesArea::ProxiesArea(AppState& state) : state_(state) {}

// The parameters are taken by value because the coroutine outlives the call: a reference could
// dangle once it suspends. The same holds for the other coroutines here.
QCoro::Task<std::optional<DeviceProxy>> ProxiesArea::loadProxy(QString id) {
    const auto alive = state_.lifeGuard();
    alive.require();
    const std::optional<ApiProxy> proxy = co_await state_.api().deviceProxy(id);
    if (!proxy) co_return std::nullopt;
    // A proxy that states its switch shows the service can switch it.
    if (alive && proxy->reportsEnabled() && proxyToggleSupported_ != true) {
        // Reached from "not known" and from false alike, as an empty optional also differs from
        // true. Listeners hear of it only when the value changes.
        proxyToggleSupported_ = true;
        state_.notifyListeners(StatePart::proxies);
    }
    co_return proxyOf(*proxy);
}

QCoro::Task<ProxySaveResult> ProxiesArea::saveProxy(QString id, QStringList bypass, QString host, int port, QString scheme,
                                                    QString username, std::optional<QString> password) {
    const auto alive = state_.lifeGuard();
    alive.require();
    // Asked before the change is sent, so the list may briefly show the old usage.
    proxyUsersChanged();
    DeviceProxySettings settings;
    settings.scheme = scheme;
    settings.host = host;
    settings.port = port;
    settings.username = username;
    settings.password = password;
    settings.bypass = bypass;
    const ApiProxyResult answer = co_await state_.api().setDeviceProxy(id, settings);
    // Runs only after the service accepted the change: a refusal throws at the await above, and
    // the remembered proxy survives it.
    if (alive) detach(forgetProxy(id), proxiesArea);
    co_return proxyResultOf(answer);
}

QCoro::Task<ProxySaveResult> ProxiesArea::useSavedProxy(QString id, QString savedProxyId, QStringList bypass) {
    const auto alive = state_.lifeGuard();
    alive.require();
    const ApiProxyResult answer = co_await state_.api().useSavedProxy(id, bypass, savedProxyId);
    if (alive) {
        // Reloaded after the answer, so that the entry's device ids can include this phone.
        proxyUsersChanged();
        detach(forgetProxy(id), proxiesArea);
    }
    co_return proxyResultOf(answer);
}

QCoro::Task<ProxySaveResult> ProxiesArea::setProxyEnabled(QString id, bool enabled) {
    const auto alive = state_.lifeGuard();
    alive.require();
    try {
        const ApiProxyResult answer = co_await state_.api().setDeviceProxyEnabled(id, enabled);
        if (alive && proxyToggleSupported_ != true) {
            proxyToggleSupported_ = true;
            state_.notifyListeners(StatePart::proxies);
        }
        co_return proxyResultOf(answer);
    } catch (const ApiException& error) {
        // Only an unsupported switch settles the question; any other refusal leaves the known
        // value alone. The exception goes on to the caller in either case.
        if (alive && error.isUnsupported() && proxyToggleSupported_ != false) {
            proxyToggleSupported_ = false;
            state_.notifyListeners(StatePart::proxies);
        }
        throw;
    }
}

QCoro::Task<ProxySaveResult> ProxiesArea::clearProxy(QString id) {
    const auto alive = state_.lifeGuard();
    alive.require();
    const ApiProxyResult answer = co_await state_.api().clearDeviceProxy(id);
    if (alive) proxyUsersChanged();
    co_return proxyResultOf(answer, false);
}

QCoro::Task<> ProxiesArea::rememberProxy(QString id, RememberedProxy remembered) {
    // Memory is filled before the write is awaited, so a rememberedProxy() call still waiting on
    // the store finds this value and drops its older one. No member is touched after the wait,
    // hence no guard.
    remembered_.insert(id, remembered);
    const QString text = QString::fromUtf8(QJsonDocument(remembered.toJson()).toJson(QJsonDocument::Compact));
    co_await LocalStore::write(LocalStore::rememberedProxyKey(id), text);
}

QCoro::Task<std::optional<RememberedProxy>> ProxiesArea::rememberedProxy(QString id) {
    // Two levels of "none": a missing key means the store was not read yet, while a key holding an
    // empty optional means nothing is remembered and saves another read.
    if (const auto known = remembered_.constFind(id); known != remembered_.cend()) co_return *known;
    const auto alive = state_.lifeGuard();
    std::optional<RememberedProxy> found;
    try {
        const QString key = LocalStore::rememberedProxyKey(id);
        if (const std::optional<QJsonObject> stored = co_await LocalStore::readObject(key)) {
            found = RememberedProxy::fromJson(*stored);
            if (!found) co_await LocalStore::setAside(key, QStringLiteral("not a proxy"));
        }
    } catch (...) {
        // An unreadable store counts as nothing remembered.
        found.reset();
    }
    if (!alive.exists()) co_return found;
    // A write that finished meanwhile knows better than what was read.
    if (const auto known = remembered_.constFind(id); known != remembered_.cend()) co_return *known;
    remembered_.insert(id, found);
    co_return found;
}

QCoro::Task<> ProxiesArea::forgetProxy(QString id) {
    // An empty optional is stored instead of removing the key; otherwise a read already under way
    // could put the forgotten proxy back.
    remembered_.insert(id, std::nullopt);
    co_await LocalStore::remove(LocalStore::rememberedProxyKey(id));
}

// The pointer leads into the list itself and is good only until the list next changes, by a load,
// an addition, an import or the session's end. Don't hold it across a co_await.
const SavedProxy* ProxiesArea::savedProxyOrNull(const QString& id) const {
    for (const SavedProxy& proxy : savedProxies_) {
        if (proxy.id == id) return &proxy;
    }
    return nullptr;
}

QCoro::Task<> ProxiesArea::loadSavedProxies() {
    // Without an active session nothing is sent and listeners are not told.
    if (!state_.active()) co_return;
    const auto session = state_.sessionGuard();
    savedProxiesLoading_ = true;
    state_.notifyListeners(StatePart::proxies);
    std::exception_ptr failure;
    try {
        const QList<ApiSavedProxy> answer = co_await state_.api().savedProxies();
        // The session that asked has ended: its answer must not fill the next one's list. The
        // loading flag is left alone too, since resetForSessionEnd() cleared it and a newer load
        // may have set it again.
        if (!session) co_return;
        QList<SavedProxy> loaded;
        for (const ApiSavedProxy& proxy : answer) {
            // Update, delete and lookup all go by id, so an entry without one could not be
            // addressed.
            if (!proxy.id().isEmpty()) loaded.append(savedProxyOf(proxy));
        }
        // Replaced in one step after every entry was converted, so an exception halfway leaves the
        // old list whole.
        savedProxies_ = loaded;
        savedProxiesAvailable_ = true;
        savedProxiesError_.reset();
    } catch (const ApiException& error) {
        if (!session) co_return;
        if (error.isRouteMissing()) {
            savedProxiesAvailable_ = false;
        } else {
            savedProxiesError_ = error.message();
        }
    } catch (...) {
        if (!session) co_return;
        // Held back until the loading flag is down and listeners are told; thrown from here, it
        // would leave the flag set.
        failure = std::current_exception();
    }
    savedProxiesLoading_ = false;
    state_.notifyListeners(StatePart::proxies);
    if (failure) std::rethrow_exception(failure);
}

QCoro::Task<SavedProxy> ProxiesArea::addSavedProxy(QString host, int port, QString scheme, std::optional<QString> username,
                                                   std::optional<QString> password, QString name) {
    const auto session = state_.sessionGuard();
    session.require();
    const ApiSavedProxy answer =
        co_await state_.api().createSavedProxy(SavedProxyFields{name, scheme, host, port, username, password});
    const SavedProxy created = savedProxyOf(answer);
    // If the session ended meanwhile, the caller still gets the created proxy, but the list is
    // left alone.
    if (session) {
        savedProxies_.prepend(created);
        state_.notifyListeners(StatePart::proxies);
    }
    co_return created;
}

QCoro::Task<QList<ProxyDeviceApply>> ProxiesArea::updateSavedProxy(QString id, QString host, QString name, int port,
                                                                   QString scheme, std::optional<QString> username,
                                                                   std::optional<QString> password) {
    const auto session = state_.sessionGuard();
    session.require();
    const SavedProxyUpdate answer =
        co_await state_.api().updateSavedProxy(id, SavedProxyFields{name, scheme, host, port, username, password});
    if (session) {
        // An answer without the proxy says nothing about it: the entry stays as it was.
        const SavedProxy changed = savedProxyOf(answer.proxy);
        // Looked up after the wait, because a reload may have replaced the list in between. An
        // entry that is gone is not added back.
        const auto entry = std::find_if(savedProxies_.begin(), savedProxies_.end(),
                                        [&id](const SavedProxy& proxy) { return proxy.id == id; });
        if (entry != savedProxies_.end() && !changed.id.isEmpty()) *entry = changed;
        state_.notifyListeners(StatePart::proxies);
    }
    co_return appliesOf(answer.devices);
}

// The parameter hides the free function detach() inside this method, so a background task can't be
// started here by that plain name.
QCoro::Task<QList<ProxyDeviceApply>> ProxiesArea::deleteSavedProxy(QString id, bool detach) {
    const auto session = state_.sessionGuard();
    session.require();
    const QList<ApiProxyDeviceApply> answer = co_await state_.api().deleteSavedProxy(id, detach);
    if (session) {
        savedProxies_.removeIf([&id](const SavedProxy& proxy) { return proxy.id == id; });
        state_.notifyListeners(StatePart::proxies);
    }
    co_return appliesOf(answer);
}

// Batches go one after another. With 1200 entries they cover 0–499, 500–999 and 1000–1199; if the
// third fails, answered stays 1000 and the exception carries the results of the first two. An
// empty list sends no request and returns an empty result.
QCoro::Task<ProxyImportResult> ProxiesArea::importSavedProxies(QList<ProxyParts> entries, QString defaultScheme) {
    const auto session = state_.sessionGuard();
    session.require();
    ProxyImportResult result;
    for (qsizetype start = 0; start < entries.size(); start += proxyImportBatch) {
        const qsizetype end = std::min(entries.size(), start + proxyImportBatch);
        QJsonArray batch;
        for (qsizetype i = start; i < end; ++i) batch.append(importEntryOf(entries[i], defaultScheme));
        std::exception_ptr failure;
        try {
            const ApiProxyImport answer = co_await state_.api().importSavedProxies(batch);
            session.require();
            // Both lists are read before either counts, so an unreadable answer adds nothing.
            const QList<ApiSavedProxy> created = answer.created();
            const QList<ApiProxyImport::Failure> refused = answer.failed();
            for (const ApiSavedProxy& proxy : created) result.created.append(savedProxyOf(proxy));
            for (const ApiProxyImport::Failure& failed : refused) {
                // The index counts within this batch; one outside it points at no entry sent. The
                // check comes before adding, as the service's index may be anything up to 64 bits.
                if (failed.index < 0 || failed.index >= qint64(end - start)) continue;
                // Turns the batch's index into one for the whole input: index 3 in the batch
                // starting at 500 becomes 503. The cap keeps the narrowing to int in range.
                const qint64 position = std::min<qint64>(qint64(failed.index) + start, std::numeric_limits<int>::max());
                result.failed.append({int(position), failed.message});
            }
            // Counts the entries of answered batches, refused ones included, so the rest starts at
            // this index.
            result.answered = int(end);
        } catch (const StateDisposed&) {
            throw;
        } catch (...) {
            failure = std::current_exception();
        }
        if (failure) {
            // What the earlier batches created exists on the service: list it now, so that a
            // retry of the rest does not make it twice.
            if (session && !result.created.isEmpty()) {
                addImported(result.created);
                state_.notifyListeners(StatePart::proxies);
            }
            try {
                std::rethrow_exception(failure);
            } catch (const ApiException& error) {
                // An ApiException is passed on as itself rather than as a bare exception pointer,
                // which would be reported under the code "unexpected".
                throw ProxyImportStopped(error, result);
            } catch (...) {
                // An unreadable answer or the like: the caller still needs to know what is done.
                throw ProxyImportStopped(failure, result);
            }
        }
    }
    // No wait lies between the last session check and this point, so the list still belongs to the
    // session that asked.
    addImported(result.created);
    state_.notifyListeners(StatePart::proxies);
    co_return result;
}

void ProxiesArea::addImported(const QList<SavedProxy>& created) {
    // The last created first, as if each had been added on its own.
    QList<SavedProxy> list;
    // With a, b created and x, y already listed, the outcome is b, a, x, y.
    list.reserve(created.size() + savedProxies_.size());
    std::reverse_copy(created.cbegin(), created.cend(), std::back_inserter(list));
    list.append(savedProxies_);
    savedProxies_ = std::move(list);
}

QCoro::Task<> ProxiesArea::loadForSession(LoadWave wave) {
    if (wave != LoadWave::third) co_return;
    // loadSavedProxies() handles an ApiException itself, so what it rethrows to logFailure() is
    // some other kind of failure.
    co_await logFailure(loadSavedProxies(), QStringLiteral("proxies: saved proxies not loaded"));
}

// The remembered proxies stay, as they mirror this computer's store and not the account. With
// availability back to unknown, proxyUsersChanged() does nothing until a list has loaded again.
void ProxiesArea::resetForSessionEnd() {
    savedProxies_.clear();
    savedProxiesAvailable_.reset();
    savedProxiesError_.reset();
    savedProxiesLoading_ = false;
}

void ProxiesArea::proxyUsersChanged() {
    // Before a first successful load, or when the service lacks the route, there is no list to
    // refresh.
    if (savedProxiesAvailable_ == true) detach(loadSavedProxies(), proxiesArea);
}
