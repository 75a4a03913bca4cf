// The operations on the notification inbox and its settings, support tickets and the
// service's public content.

#include "api/rozorodive_api.h"

#include "api/api_exception.h"
#include "api/rest_shape.h"
#include "records/api_app_release.h"
#include "records/api_legal_document.h"
#include "records/api_news_item.h"
#include "records/api_notification_settings.h"
#include "records/api_ticket.h"
#include "records/api_ticket_message.h"
#include "records/api_ticket_thread.h"
#include "records/notification_page.h"

#include <QDebug>
#include <QJsonArray>

namespace {

using rest::get;
using rest::post;
using rest::patch;


// Public content is asked without a session's token.
using rest::anonymous;

// Starts from the options rest::anonymous() gives and adds a single query pair, so news() and
// appRelease() can filter their request while still going out without the session's token.
RequestOptions anonymousWith(const QString& key, const QString& value) {
    RequestOptions options = anonymous();
    options.query.append({key, value});
    return options;
}

// Both markers are filled in one arg() call, which replaces them in a single pass. With two
// chained calls, an id whose escaped form holds "%2" would have that part taken for the second
// marker and overwritten by the action. The action goes in unescaped, so pass a plain literal such
// as "read".
QString ticketPath(const QString& ticketId, const char* action) {
    return QStringLiteral("/v1/support/tickets/%1/%2").arg(rest::part(ticketId), QLatin1StringView(action));
}

}  // namespace

// Asks for a single page of up to 50 entries and sends no cursor. Whatever paging details the
// answer has are left to NotificationPage::fromAnswer.
QCoro::Task<NotificationPage> RozorOdiveApi::notifications() {
    RequestOptions options;
    options.query.append({QStringLiteral("limit"), QStringLiteral("50")});
    co_return NotificationPage::fromAnswer(
        co_await request(get, QStringLiteral("/v1/notifications"), std::move(options)));
}

// The parameters are taken by value, as in the other coroutines here, because the body is still
// running after the caller's own strings may have gone; a reference could dangle across the
// co_await.
QCoro::Task<QJsonObject> RozorOdiveApi::markNotificationsRead(bool all, QStringList ids) {
    // The two forms exclude each other: with all set, ids is ignored and {"all": true} is sent.
    // With all unset and an empty list, the body is {"ids": []}, which is still sent rather than
    // skipped.
    const QJsonObject body = all ? QJsonObject{{QStringLiteral("all"), true}}
                                 : QJsonObject{{QStringLiteral("ids"), QJsonArray::fromStringList(ids)}};
    co_return co_await request(post, QStringLiteral("/v1/notifications/read"), rest::with(body));
}

QCoro::Task<QJsonObject> RozorOdiveApi::registerPushToken(QString platform, QString token) {
    const QJsonObject body{{QStringLiteral("platform"), platform}, {QStringLiteral("token"), token}};
    co_return co_await request(post, QStringLiteral("/v1/push-tokens"), rest::with(body));
}

QCoro::Task<ApiNotificationSettings> RozorOdiveApi::notificationSettings() {
    co_return ApiNotificationSettings(co_await request(get, QStringLiteral("/v1/account/notification-settings")));
}

// The object goes out as a PATCH exactly as the caller built it. The returned settings are read
// from the service's answer, not from what was sent, so a caller should show the result and not
// its own input.
QCoro::Task<ApiNotificationSettings> RozorOdiveApi::updateNotificationSettings(QJsonObject settings) {
    co_return ApiNotificationSettings(
        co_await request(patch, QStringLiteral("/v1/account/notification-settings"), rest::with(std::move(settings))));
}

QCoro::Task<QList<ApiTicket>> RozorOdiveApi::supportTickets() {
    co_return ApiRecord::listOf<ApiTicket>(co_await request(get, QStringLiteral("/v1/support/tickets")),
                                           QLatin1StringView("tickets"));
}

QCoro::Task<ApiTicketThread> RozorOdiveApi::supportTicket(QString ticketId) {
    co_return ApiTicketThread::fromAnswer(
        co_await request(get, QStringLiteral("/v1/support/tickets/") + rest::part(ticketId)));
}

// Marking read, solving, reopening and rating share one shape: a POST to the ticket's action path,
// answered with the ticket under "ticket". The returned record is the state after the action and
// can replace the one the caller holds.
QCoro::Task<ApiTicket> RozorOdiveApi::markSupportTicketRead(QString ticketId) {
    co_return rest::recordFrom<ApiTicket>(co_await request(post, ticketPath(ticketId, "read")),
                                          QLatin1StringView("ticket"));
}

QCoro::Task<ApiTicket> RozorOdiveApi::solveSupportTicket(QString ticketId) {
    co_return rest::recordFrom<ApiTicket>(co_await request(post, ticketPath(ticketId, "solve")),
                                          QLatin1StringView("ticket"));
}

QCoro::Task<ApiTicket> RozorOdiveApi::reopenSupportTicket(QString ticketId) {
    co_return rest::recordFrom<ApiTicket>(co_await request(post, ticketPath(ticketId, "reopen")),
                                          QLatin1StringView("ticket"));
}

// The score is passed on as given; no range is checked here, so a value the service refuses comes
// back as a failure of the request.
QCoro::Task<ApiTicket> RozorOdiveApi::rateSupportTicket(QString ticketId, int score) {
    const QJsonObject body{{QStringLiteral("score"), score}};
    const QJsonObject answer = co_await request(post, ticketPath(ticketId, "rate"), rest::with(body));
    co_return rest::recordFrom<ApiTicket>(answer, QLatin1StringView("ticket"));
}

QCoro::Task<QList<ApiNewsItem>> RozorOdiveApi::news() {
    const QJsonObject answer =
        co_await request(get, QStringLiteral("/v1/news"), anonymousWith(QStringLiteral("limit"), QStringLiteral("20")));
    co_return rest::objectsOnly<ApiNewsItem>(answer, QLatin1StringView("items"));
}

QCoro::Task<QList<ApiNewsItem>> RozorOdiveApi::liveIncidents() {
    co_return rest::objectsOnly<ApiNewsItem>(co_await request(get, QStringLiteral("/v1/news/live"), anonymous()),
                                             QLatin1StringView("items"));
}

// Unlike the news and legal lists, the categories are handed on as raw JSON objects, so their
// fields have to be checked by whoever reads them.
QCoro::Task<QList<QJsonObject>> RozorOdiveApi::kbIndex() {
    co_return rest::objectsOnly<QJsonObject>(co_await request(get, QStringLiteral("/v1/kb"), anonymous()),
                                             QLatin1StringView("categories"));
}

QCoro::Task<QList<ApiLegalDocument>> RozorOdiveApi::legalDocuments() {
    co_return ApiRecord::listOf<ApiLegalDocument>(co_await request(get, QStringLiteral("/v1/legal"), anonymous()),
                                                  QLatin1StringView("documents"));
}

// The platform is fixed to "windows", so the answer describes the release for that system whatever
// machine the client runs on.
QCoro::Task<ApiAppRelease> RozorOdiveApi::appRelease() {
    const QJsonObject answer = co_await request(get, QStringLiteral("/v1/app/release"),
                                                anonymousWith(QStringLiteral("platform"), QStringLiteral("windows")));
    co_return rest::recordFrom<ApiAppRelease>(answer, QLatin1StringView("release"));
}

QCoro::Task<QJsonObject> RozorOdiveApi::requestPublic(QString path) {
    // Joined to the base URL as text, a path without its leading "/" could name another host
    // ("@host/…"), which would then be sent the device id.
    if (!path.startsWith(u'/')) {
        // The message leaves the path itself out, so a malformed one does not end up in the log.
        qWarning().noquote() << "api: a public path that does not begin with \"/\" was not sent";
        // Thrown inside a coroutine, this reaches the caller when the task is awaited, not at the
        // call itself, just like a failed request.
        throw ApiException(QStringLiteral("unknown"), plainFailureText(), false, 0);
    }
    co_return co_await request(get, std::move(path), anonymous());
}
