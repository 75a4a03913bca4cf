// The operations on the account's phones: listing and reading them, power and settings,
// stream sessions, proxies and files.

#include "api/rozorodive_api.h"

#include "api/api_exception.h"
#include "api/rest_shape.h"
#include "api/rest_types.h"
#include "models/reset_mode.h"
#include "records/api_device.h"
#include "records/api_device_detail.h"
#include "records/api_device_profile.h"
#include "records/api_file_entry.h"
#include "records/api_file_op_result.h"
#include "records/api_profile_apply.h"
#include "records/api_proxy.h"
#include "records/api_proxy_device_apply.h"
#include "records/api_proxy_import.h"
#include "records/api_proxy_result.h"
#include "records/api_saved_proxy.h"
#include "records/api_screenshot.h"
#include "records/api_stream_session.h"
#include "records/api_thumbnail.h"

#include <QJsonArray>

using rest::devicePath;
using rest::keyed;

namespace {

using rest::get;
using rest::post;
using rest::put;
using rest::patch;
using rest::del;


// Shared by updateSavedProxy and deleteSavedProxy. The id goes through rest::part because it
// becomes one segment of the path.
QString proxyPath(const QString& proxyId) { return QStringLiteral("/v1/proxies/") + rest::part(proxyId); }

// Unlike a phone's own proxy, a saved one leaves an absent user name out.
QJsonObject proxyBody(const SavedProxyFields& proxy) {
    // The body for both creating and updating a saved proxy. The four fields in the initializer
    // are sent in either case, so an update has to supply them in full, not just the one that
    // changed.
    QJsonObject body{{QStringLiteral("name"), proxy.name},
                     {QStringLiteral("scheme"), proxy.scheme},
                     {QStringLiteral("host"), proxy.host},
                     {QStringLiteral("port"), proxy.port}};
    // Absent and empty are different here: no value leaves the key out of the body, while an empty
    // string is sent as "". For an update this lets a caller leave a password unmentioned instead
    // of overwriting it with an empty one.
    if (proxy.username) body.insert(QStringLiteral("username"), *proxy.username);
    if (proxy.password) body.insert(QStringLiteral("password"), *proxy.password);
    return body;
}

}  // namespace

// Fetches one page of up to 100 phones. The first call passes no cursor; for the following page
// the caller passes the next_cursor of the page it just received. Nothing here loops, so a
// complete list is the caller's work.
QCoro::Task<Page<ApiDevice>> RozorOdiveApi::devices(std::optional<QString> cursor) {
    RequestOptions options;
    if (cursor) options.query.append({QStringLiteral("cursor"), *cursor});
    options.query.append({QStringLiteral("limit"), QStringLiteral("100")});
    const QJsonObject answer = co_await request(get, QStringLiteral("/v1/devices"), std::move(options));
    co_return Page<ApiDevice>{ApiRecord::listOf<ApiDevice>(answer, QLatin1StringView("devices")),
                              wire::optionalText(answer, QLatin1StringView("next_cursor"))};
}

QCoro::Task<ApiDeviceDetail> RozorOdiveApi::device(QString id) {
    co_return ApiDeviceDetail(co_await request(get, devicePath(id)));
}

// Orders a phone and returns its record. The order of steps matters: rest::with builds the options
// from the body first, and the caller's key is set on them afterwards. A caller that retries the
// same purchase must pass the same key again; a fresh one would make it a new order.
QCoro::Task<ApiDevice> RozorOdiveApi::createDevice(NewDevice order, QString idempotencyKey) {
    QJsonObject body{{QStringLiteral("plan"), order.plan},
                     {QStringLiteral("region"), order.region},
                     {QStringLiteral("android_version"), order.androidVersion},
                     {QStringLiteral("term"), order.term},
                     {QStringLiteral("name"), order.name}};
    // An empty coupon means none was entered, so the key is left out rather than sent as "".
    if (!order.coupon.isEmpty()) body.insert(QStringLiteral("coupon"), order.coupon);
    RequestOptions options = rest::with(std::move(body));
    options.idempotencyKey = idempotencyKey;   // the caller's, so a repeated purchase is one purchase
    const QJsonObject answer = co_await request(post, QStringLiteral("/v1/devices"), std::move(options));
    // An answer without a "device" object is reported as a fault in the answer, where deviceProxy
    // treats its missing object as a normal result. The dereference further down relies on
    // wire::fault not returning.
    const std::optional<QJsonObject> device = wire::strictObject(answer, QLatin1StringView("device"));
    if (!device) wire::fault(QLatin1StringView("device"), "an object");
    co_return ApiDevice(*device);
}

QCoro::Task<QJsonObject> RozorOdiveApi::deleteDevice(QString id) {
    co_return co_await request(del, devicePath(id), keyed());
}

// Renaming, setting the model, applying a profile and changing the stream all PATCH the same
// address. They are told apart by the keys in the body, so each sends just the fields it is about.
QCoro::Task<QJsonObject> RozorOdiveApi::renameDevice(QString id, QString name) {
    const QJsonObject body{{QStringLiteral("name"), name}};
    co_return co_await request(patch, devicePath(id), rest::with(body));
}

QCoro::Task<QJsonObject> RozorOdiveApi::setDeviceModel(QString id, QString model) {
    const QJsonObject body{{QStringLiteral("model"), model}};
    co_return co_await request(patch, devicePath(id), rest::with(body));
}

// The two flags are fixed: applying a profile through this method always asks for the change on
// the phone itself and for a restart, so callers should expect a running phone to be interrupted.
QCoro::Task<ApiProfileApply> RozorOdiveApi::applyDeviceProfile(QString id, QString profileId) {
    const QJsonObject body{{QStringLiteral("model_profile"), profileId},
                           {QStringLiteral("model_on_device"), true},
                           {QStringLiteral("restart"), true}};
    co_return ApiProfileApply(co_await request(patch, devicePath(id), rest::with(body)));
}

// Builds a partial update in which a missing key and a null mean different things: a missing key
// says nothing about the setting, while null clears it. A change with nothing set still sends a
// request, with an empty object.
QCoro::Task<ApiDevice> RozorOdiveApi::updateDeviceStream(QString id, DeviceStreamChange change) {
    QJsonObject body;
    // Clearing takes precedence: if clear is set together with a quality, the quality is ignored
    // and stream_quality goes out as null.
    if (change.clear) {
        body.insert(QStringLiteral("stream_quality"), QJsonValue::Null);
    } else if (change.quality) {
        body.insert(QStringLiteral("stream_quality"), *change.quality);
    }
    // A resolution is sent as a pair or not at all. A width of 720 without a height adds no
    // "resolution" key, and the width is dropped without an error.
    if (change.width && change.height) {
        body.insert(QStringLiteral("resolution"),
                    QJsonObject{{QStringLiteral("width"), *change.width}, {QStringLiteral("height"), *change.height}});
    }
    co_return ApiDevice(co_await request(patch, devicePath(id), rest::with(std::move(body))));
}

// Start, stop and restart send no body of their own; keyed() supplies the options, here without a
// key from the caller, unlike createDevice, where the caller provides it.
QCoro::Task<QJsonObject> RozorOdiveApi::startDevice(QString id) {
    co_return co_await request(post, devicePath(id, "/start"), keyed());
}

QCoro::Task<QJsonObject> RozorOdiveApi::stopDevice(QString id) {
    co_return co_await request(post, devicePath(id, "/stop"), keyed());
}

QCoro::Task<QJsonObject> RozorOdiveApi::restartDevice(QString id) {
    co_return co_await request(post, devicePath(id, "/restart"), keyed());
}

// Returns the mode named in the answer, not the one asked for, so the caller can see which reset
// the service reports. If "mode" is missing or not a string, toString() gives an empty string and
// ResetMode::fromWire decides what that becomes.
QCoro::Task<ResetMode> RozorOdiveApi::resetDevice(QString id, ResetMode mode) {
    const QJsonObject body{{QStringLiteral("mode"), mode.wireName()}};
    const QJsonObject answer = co_await request(post, devicePath(id, "/reset"), keyed(body));
    co_return ResetMode::fromWire(answer.value(QLatin1StringView("mode")).toString());
}

QCoro::Task<QJsonObject> RozorOdiveApi::setRoot(QString id, bool enabled) {
    const QJsonObject body{{QStringLiteral("enabled"), enabled}};
    co_return co_await request(post, devicePath(id, "/root"), keyed(body));
}

QCoro::Task<ApiScreenshot> RozorOdiveApi::screenshot(QString id) {
    co_return ApiScreenshot(co_await request(post, devicePath(id, "/screenshot"), keyed()));
}

// A missing, null or otherwise non-object "thumbnail" gives an empty result, not an error, so
// callers must be ready for no picture. A failed request still throws.
QCoro::Task<std::optional<ApiThumbnail>> RozorOdiveApi::refreshThumbnail(QString id) {
    const QJsonObject answer = co_await request(post, devicePath(id, "/thumbnail/refresh"));
    const QJsonValue thumbnail = answer.value(QLatin1StringView("thumbnail"));
    if (!thumbnail.isObject()) co_return std::nullopt;
    co_return ApiThumbnail(thumbnail.toObject());
}

// Uses PUT with the schedule exactly as the caller built it, and returns the phone's record from
// the answer. Removing a schedule is a separate DELETE in clearRestartSchedule, which returns the
// raw answer instead.
QCoro::Task<ApiDevice> RozorOdiveApi::setRestartSchedule(QString id, QJsonObject schedule) {
    co_return ApiDevice(co_await request(put, devicePath(id, "/restart-schedule"), rest::with(std::move(schedule))));
}

QCoro::Task<QJsonObject> RozorOdiveApi::clearRestartSchedule(QString id) {
    co_return co_await request(del, devicePath(id, "/restart-schedule"));
}

QCoro::Task<QList<ApiDeviceProfile>> RozorOdiveApi::deviceProfiles() {
    co_return ApiDeviceProfile::listFrom(co_await request(get, QStringLiteral("/v1/device-profiles")));
}

// Opens a session on the phone. The session is afterwards addressed by its own id, without the
// phone's: reissueStreamTicket and closeStreamSession both take the session id.
QCoro::Task<ApiStreamSession> RozorOdiveApi::createStreamSession(QString deviceId) {
    co_return ApiStreamSession(co_await request(post, devicePath(deviceId, "/sessions"), keyed()));
}

// Gets a new ticket for an existing session and returns it in the same record type as
// createStreamSession, so the caller can handle both alike.
QCoro::Task<ApiStreamSession> RozorOdiveApi::reissueStreamTicket(QString sessionId) {
    QJsonObject answer = co_await request(post, QStringLiteral("/v1/sessions/%1/ticket").arg(rest::part(sessionId)));
    // The id is written into the answer before the record is built, because the caller already
    // knows it and the record should carry it. A "session_id" already in the answer is overwritten
    // by the caller's.
    answer.insert(QLatin1StringView("session_id"), sessionId);
    co_return ApiStreamSession(answer);
}

QCoro::Task<QJsonObject> RozorOdiveApi::closeStreamSession(QString sessionId) {
    co_return co_await request(del, QStringLiteral("/v1/sessions/%1").arg(rest::part(sessionId)));
}

// No "proxy" object means the phone has none, which is a normal result and comes back as an empty
// optional. Failures of the request are thrown, so the two cannot be confused.
QCoro::Task<std::optional<ApiProxy>> RozorOdiveApi::deviceProxy(QString id) {
    const QJsonObject answer = co_await request(get, devicePath(id, "/proxy"));
    const std::optional<QJsonObject> proxy = wire::strictObject(answer, QLatin1StringView("proxy"));
    if (!proxy) co_return std::nullopt;
    co_return ApiProxy(*proxy);
}

// Sends the phone's own proxy in full. The optional fields differ on purpose of the wire format:
// an absent user name is sent as null, while an absent password leaves its key out. With neither
// set, the body holds "username": null and no "password".
QCoro::Task<ApiProxyResult> RozorOdiveApi::setDeviceProxy(QString id, DeviceProxySettings proxy) {
    QJsonObject body{{QStringLiteral("scheme"), proxy.scheme},
                     {QStringLiteral("host"), proxy.host},
                     {QStringLiteral("port"), proxy.port},
                     {QStringLiteral("username"), proxy.username ? QJsonValue(*proxy.username) : QJsonValue()}};
    if (proxy.password) body.insert(QStringLiteral("password"), *proxy.password);
    // The bypass list is sent even when empty, as [], so that the request states the complete
    // list.
    body.insert(QStringLiteral("bypass"), QJsonArray::fromStringList(proxy.bypass));
    co_return ApiProxyResult(co_await request(put, devicePath(id, "/proxy"), rest::with(std::move(body))));
}

// Refers to the saved proxy by id, so neither its host nor its credentials pass through this call.
// The bypass list is not among the saved fields and is therefore given here for the phone.
QCoro::Task<ApiProxyResult> RozorOdiveApi::useSavedProxy(QString id, QStringList bypass, QString savedProxyId) {
    const QJsonObject body{{QStringLiteral("proxy_id"), savedProxyId},
                           {QStringLiteral("bypass"), QJsonArray::fromStringList(bypass)}};
    co_return ApiProxyResult(co_await request(put, devicePath(id, "/proxy"), rest::with(body)));
}

// A PATCH with the flag alone, so the proxy's address and credentials need not be known or
// repeated to switch it on or off.
QCoro::Task<ApiProxyResult> RozorOdiveApi::setDeviceProxyEnabled(QString id, bool enabled) {
    const QJsonObject body{{QStringLiteral("enabled"), enabled}};
    co_return ApiProxyResult(co_await request(patch, devicePath(id, "/proxy"), rest::with(body)));
}

// Tries DELETE first and returns from inside the try when it succeeds. A missing route or status
// 405 is swallowed and leads on to the PUT below; other API failures are rethrown, so that a
// refusal for a different reason is not followed by a second attempt.
QCoro::Task<ApiProxyResult> RozorOdiveApi::clearDeviceProxy(QString id) {
    try {
        co_return ApiProxyResult(co_await request(del, devicePath(id, "/proxy")));
    } catch (const ApiException& error) {
        // Servers without the DELETE route take an empty proxy instead.
        if (!error.isRouteMissing() && error.status() != 405) throw;
    }
    // Built and sent after the catch block rather than in it, because C++ does not allow co_await
    // inside a handler. The empty proxy is an empty scheme and host, port 0 and no bypass entries;
    // no credentials are mentioned.
    const QJsonObject empty{{QStringLiteral("scheme"), QString()},
                            {QStringLiteral("host"), QString()},
                            {QStringLiteral("port"), 0},
                            {QStringLiteral("bypass"), QJsonArray()}};
    co_return ApiProxyResult(co_await request(put, devicePath(id, "/proxy"), rest::with(empty)));
}

QCoro::Task<QList<ApiSavedProxy>> RozorOdiveApi::savedProxies() {
    co_return rest::objectsOnly<ApiSavedProxy>(co_await request(get, QStringLiteral("/v1/proxies")),
                                               QLatin1StringView("items"));
}

QCoro::Task<ApiSavedProxy> RozorOdiveApi::createSavedProxy(SavedProxyFields proxy) {
    const QJsonObject answer = co_await request(post, QStringLiteral("/v1/proxies"), rest::with(proxyBody(proxy)));
    co_return rest::recordFrom<ApiSavedProxy>(answer, QLatin1StringView("proxy"));
}

// One answer supplies both halves of the result: the saved proxy as it now stands, and the list of
// what happened on the phones it was applied to.
QCoro::Task<SavedProxyUpdate> RozorOdiveApi::updateSavedProxy(QString proxyId, SavedProxyFields proxy) {
    const QJsonObject answer = co_await request(patch, proxyPath(proxyId), rest::with(proxyBody(proxy)));
    // Unlike the other wrapped answers, a missing "proxy" is an empty one, not the whole answer.
    const QJsonObject saved = wire::strictObject(answer, QLatin1StringView("proxy")).value_or(QJsonObject());
    // The list is read from the whole answer, not from the "proxy" object, so it is still filled
    // in when that object is missing.
    co_return SavedProxyUpdate{ApiSavedProxy(saved), ApiProxyDeviceApply::listOf(answer)};
}

// Without detach the query parameter is left out rather than sent as "false", which leaves a proxy
// still in use to the service's own rule. The result lists the outcome for the phones concerned.
QCoro::Task<QList<ApiProxyDeviceApply>> RozorOdiveApi::deleteSavedProxy(QString proxyId, bool detach) {
    RequestOptions options;
    if (detach) options.query.append({QStringLiteral("detach"), QStringLiteral("true")});
    co_return ApiProxyDeviceApply::listOf(co_await request(del, proxyPath(proxyId), std::move(options)));
}

QCoro::Task<ApiProxyImport> RozorOdiveApi::importSavedProxies(QJsonArray entries) {
    const QJsonObject body{{QStringLiteral("proxies"), std::move(entries)}};
    co_return ApiProxyImport(co_await request(post, QStringLiteral("/v1/proxies/import"), rest::with(body)));
}

// Lists one folder. The cancellation is shared with the caller, who keeps a handle to it and can
// abandon a listing that is no longer wanted, for instance after moving on to another folder.
QCoro::Task<QList<ApiFileEntry>> RozorOdiveApi::listFiles(QString id, QString folder, std::shared_ptr<Cancellation> cancel) {
    RequestOptions options;
    // The folder travels as a query value, so its slashes do not become part of the route. The
    // operations that change files carry their paths in the JSON body instead.
    options.query.append({QStringLiteral("path"), folder});
    options.cancel = std::move(cancel);
    const QJsonObject answer = co_await request(get, devicePath(id, "/files"), std::move(options));
    co_return ApiRecord::listOf<ApiFileEntry>(answer, QLatin1StringView("entries"));
}

// The path says which entry to rename and name is its new name. The returned entry comes from the
// answer, so use it in place of the old one, whose path may no longer lead anywhere.
QCoro::Task<ApiFileEntry> RozorOdiveApi::renameFile(QString id, QString path, QString name) {
    const QJsonObject body{{QStringLiteral("path"), path}, {QStringLiteral("name"), name}};
    const QJsonObject answer = co_await request(post, devicePath(id, "/files/rename"), keyed(body));
    co_return rest::recordFrom<ApiFileEntry>(answer, QLatin1StringView("entry"));
}

// Takes a list, so one request can cover several files, and returns an ApiFileOpResult built from
// the whole answer. Read that result: the absence of an exception means the request was accepted,
// not necessarily that each path was handled.
QCoro::Task<ApiFileOpResult> RozorOdiveApi::deleteFiles(QString id, QStringList paths) {
    const QJsonObject body{{QStringLiteral("paths"), QJsonArray::fromStringList(paths)}};
    co_return ApiFileOpResult(co_await request(post, devicePath(id, "/files/delete"), keyed(body)));
}

QCoro::Task<ApiFileEntry> RozorOdiveApi::makeFolder(QString id, QString path) {
    const QJsonObject body{{QStringLiteral("path"), path}};
    const QJsonObject answer = co_await request(post, devicePath(id, "/files/mkdir"), keyed(body));
    co_return rest::recordFrom<ApiFileEntry>(answer, QLatin1StringView("entry"));
}

// Copying and moving send the same body, the source paths and one target folder under "to", and
// differ in the route alone. A change to the shape of one body most likely belongs in both.
QCoro::Task<ApiFileOpResult> RozorOdiveApi::copyFiles(QString id, QStringList paths, QString targetFolder) {
    const QJsonObject body{{QStringLiteral("paths"), QJsonArray::fromStringList(paths)},
                           {QStringLiteral("to"), targetFolder}};
    co_return ApiFileOpResult(co_await request(post, devicePath(id, "/files/copy"), keyed(body)));
}

QCoro::Task<ApiFileOpResult> RozorOdiveApi::moveFiles(QString id, QStringList paths, QString targetFolder) {
    const QJsonObject body{{QStringLiteral("paths"), QJsonArray::fromStringList(paths)},
                           {QStringLiteral("to"), targetFolder}};
    co_return ApiFileOpResult(co_await request(post, devicePath(id, "/files/move"), keyed(body)));
}
