/*
 * Keeps the session's support tickets in tickets_ and turns the client's ticket records into the
 * state's own types. Requests take a session guard before they wait, and single-ticket answers
 * pass through rememberTicket, so an answer that comes after the session ended still reaches its
 * caller but not the list. supportAvailable_ and readAvailable_ go false once the server turns out
 * to lack the route, which stops further requests of that kind. Uploads choose their type and file
 * name from the bytes first and the given name second.
 */
#include "state/support_area.h"

#include "api/api_exception.h"
#include "api/rozorodive_api.h"
#include "api/upload_source.h"
#include "platform/analytics.h"
#include "records/api_ticket.h"
#include "records/api_ticket_message.h"
#include "records/api_ticket_thread.h"
#include "records/wire_rules.h"
#include "state/app_state.h"
#include "state/notifications_area.h"
#include "state/reported_upload.h"
#include "util/clock.h"
#include "util/detach.h"
#include "util/document_types.h"

#include <algorithm>

namespace {

// The instant stays the same and only its zone changes: 12:00 UTC reads 14:00 at UTC+2. A missing
// time stays missing.
std::optional<QDateTime> localOrNone(const std::optional<QDateTime>& time) {
    return time ? std::optional(time->toLocalTime()) : std::nullopt;
}

// No bytes means no attachment at all, whatever the name says. The name sent is the one
// imageFilename settles on, not always the one given.
std::optional<UploadSource> sourceOf(const std::optional<QByteArray>& bytes, const QString& name) {
    if (!bytes) return std::nullopt;
    return UploadSource::bytes(SupportArea::imageFilename(name, *bytes), *bytes);
}

}  // namespace

// Counted afresh from the list on each call, so there is no separate counter to keep in step when
// a ticket changes.
int SupportArea::supportUnreadCount() const {
    return int(std::count_if(tickets_.begin(), tickets_.end(), [](const SupportTicket& t) { return t.unread; }));
}

SupportTicket SupportArea::mapTicket(const ApiTicket& ticket) {
    SupportTicket made;
    made.id = ticket.id();
    made.number = ticket.number();
    // An empty subject gets a fixed label, so the list has no blank row.
    made.subject = ticket.subject().isEmpty() ? QStringLiteral("Support request") : ticket.subject();
    made.status = SupportStatus::parse(ticket.status());
    made.category = SupportCategory::parse(ticket.category());
    made.deviceId = ticket.deviceId();
    made.invoiceId = ticket.invoiceId();
    made.createdAt = localOrNone(ticket.createdAt());
    made.updatedAt = localOrNone(ticket.updatedAt());
    made.unread = ticket.unread();
    made.csatScore = ticket.csatScore();
    return made;
}

SupportMessage SupportArea::mapTicketMessage(const ApiTicketMessage& message) {
    SupportMessage made;
    made.id = message.id();
    made.author = SupportAuthor::parse(message.author());
    made.body = message.body();
    made.at = localOrNone(message.createdAt());
    if (const auto attached = message.attachment()) {
        SupportAttachment attachment;
        attachment.id = attached->id();
        attachment.contentType = attached->contentType();
        attachment.sizeBytes = attached->sizeBytes();
        // An empty address becomes none here; the fetching methods below turn none back into an
        // empty string for the client.
        attachment.url = attached->url().isEmpty() ? std::nullopt : std::optional(attached->url());
        attachment.fileName = attached->filename();
        made.attachment = attachment;
    }
    return made;
}

// The content outranks the name: JPEG bytes named "notes.txt" go up as an image. The name is asked
// only when the bytes are no known image, and the generic binary type is the last resort.
QString SupportArea::uploadType(const QString& name, const QByteArray& bytes) {
    if (const auto image = imageTypeOf(bytes)) return *image;
    return documentTypeOf(name).value_or(QStringLiteral("application/octet-stream"));
}

QString SupportArea::imageFilename(const QString& name, const QByteArray& bytes) {
    const auto image = imageTypeOf(bytes);
    // A recognised document keeps its name, but only when its bytes are not an image.
    if (!image && documentTypeOf(name)) return name;
    // Only the comparison uses the lowercase copy, so "Photo.JPG" is returned with its capitals.
    const QString lower = name.toLower();
    if (lower.endsWith(u".png") || lower.endsWith(u".jpg") || lower.endsWith(u".jpeg")) return name;
    // An empty optional compares unequal to the JPEG type, so unrecognised bytes take the PNG name
    // too. JPEG bytes named "photo.heic" become "screenshot.jpg".
    return image == u"image/jpeg" ? QStringLiteral("screenshot.jpg") : QStringLiteral("screenshot.png");
}

// Replaces the whole list with the server's answer. An ApiException does not reach the caller: a
// missing route turns the area off, and other refusals leave the list and loaded_ as they were, so
// a later load can try again.
QCoro::Task<> SupportArea::loadSupportTickets() {
    const auto session = state_.sessionGuard();
    if (!supportAvailable_) {
        // With no route to ask, the empty answer is final; marking it loaded keeps it apart from a
        // load still on its way.
        loaded_ = true;
        co_return;
    }
    if (!state_.active()) co_return;
    try {
        const QList<ApiTicket> tickets = co_await state_.api().supportTickets();
        if (!session) co_return;
        QList<SupportTicket> mapped;
        for (const ApiTicket& ticket : tickets) mapped << mapTicket(ticket);
        tickets_ = std::move(mapped);
        loaded_ = true;
        // Rises when the whole list is replaced; single-ticket changes through rememberTicket
        // notify without raising it.
        ++revision_;
        state_.notifyListeners(StatePart::support);
    } catch (const ApiException& error) {
        if (!error.isRouteMissing() || !session) co_return;
        supportAvailable_ = false;
        loaded_ = true;
        state_.notifyListeners(StatePart::support);
    }
}

// The iterator holds only until tickets_ changes, so look the ticket up again after a wait rather
// than keeping it. tickets_.end() means not listed.
QList<SupportTicket>::iterator SupportArea::listedTicket(const QString& id) {
    return std::find_if(tickets_.begin(), tickets_.end(), [&](const SupportTicket& t) { return t.id == id; });
}

SupportTicket SupportArea::rememberTicket(bool sessionCurrent, const ApiTicket& ticket) {
    const SupportTicket mapped = mapTicket(ticket);
    // Another account's ticket never lands in this session's list.
    if (!sessionCurrent) return mapped;
    const auto listed = listedTicket(mapped.id);
    // A known ticket is replaced where it stands and keeps its place; an unknown one goes to the
    // front.
    if (listed != tickets_.end()) *listed = mapped;
    else tickets_.prepend(mapped);
    state_.notifyListeners(StatePart::support);
    return mapped;
}

// Shared by solve, reopen and rate. The request is already under way when it arrives here, and
// both guards are taken before the wait, so they stand for the session that asked.
QCoro::Task<SupportTicket> SupportArea::changeTicket(QString, QCoro::Task<ApiTicket> request) {
    const auto alive = state_.lifeGuard();
    const auto session = state_.sessionGuard();
    const ApiTicket answered = co_await std::move(request);
    alive.require();
    co_return rememberTicket(bool(session), answered);
}

QCoro::Task<SupportTicket> SupportArea::openSupportTicket(std::optional<QByteArray> attachment, QString attachmentName,
                                                          QString body, SupportCategory category,
                                                          std::optional<QString> deviceId, std::optional<QString> invoiceId,
                                                          SupportSeverity severity, QString subject) {
    const auto alive = state_.lifeGuard();
    const auto session = state_.sessionGuard();
    alive.require();
    const qint64 size = attachment ? attachment->size() : 0;
    const QString type = attachment ? uploadType(attachmentName, *attachment) : QString();
    // The lambda captures the parameters by reference. They live in this coroutine's frame, which
    // lasts until the awaited upload has finished.
    const ApiTicket answered = co_await reportedUpload<ApiTicket>(QStringLiteral("ticket create"), size, [&]() {
        return state_.api().createSupportTicket(subject, body, category.wireName(), severity.wireName(), deviceId, invoiceId,
                                                sourceOf(attachment, attachmentName), type);
    });
    alive.require();
    // A ticket without an id could neither be listed nor opened.
    if (answered.id().isEmpty()) throw DecodingFault(QStringLiteral("the new ticket came back without an id"));
    co_return rememberTicket(bool(session), answered);
}

QCoro::Task<std::pair<SupportTicket, QList<SupportMessage>>> SupportArea::supportThread(QString ticketId) {
    const auto alive = state_.lifeGuard();
    const auto session = state_.sessionGuard();
    alive.require();
    const ApiTicketThread thread = co_await state_.api().supportTicket(ticketId);
    alive.require();
    SupportTicket ticket = rememberTicket(bool(session), thread.ticket);
    QList<SupportMessage> messages;
    for (const ApiTicketMessage& message : thread.messages) messages << mapTicketMessage(message);
    // The session ended during the wait: the caller still gets the thread, but no notification is
    // settled and nothing is marked read.
    if (!session) co_return std::pair{ticket, messages};
    state_.notificationsArea().resolveNotifications([&ticketId](const AppNotification& n) { return n.ticketId == ticketId; });
    // Marked read locally first, so the unread count drops without waiting for the server. Once
    // the read route is known to be missing, the ticket keeps the server's unread flag.
    if (ticket.unread && readAvailable_) {
        const auto listed = listedTicket(ticketId);
        if (listed != tickets_.end()) listed->unread = false;
        ticket.unread = false;
        state_.notifyListeners(StatePart::support);
        detach(markRead(ticket), QStringLiteral("support"));
    }
    co_return std::pair{ticket, messages};
}

// Runs detached from supportThread, so it takes the ticket by value. The server's answer then
// overwrites the listed entry. A refusal does not undo the local mark; the next full load brings
// back what the server holds.
QCoro::Task<> SupportArea::markRead(SupportTicket ticket) {
    const auto session = state_.sessionGuard();
    try {
        const ApiTicket answered = co_await state_.api().markSupportTicketRead(ticket.id);
        rememberTicket(bool(session), answered);
    } catch (const ApiException& error) {
        if (session && error.isRouteMissing()) readAvailable_ = false;
    }
}

QCoro::Task<SupportMessage> SupportArea::replyToSupportTicket(QString ticketId, std::optional<QByteArray> attachment,
                                                              QString attachmentName, QString body) {
    const auto alive = state_.lifeGuard();
    const auto session = state_.sessionGuard();
    alive.require();
    const qint64 size = attachment ? attachment->size() : 0;
    const QString type = attachment ? uploadType(attachmentName, *attachment) : QString();
    const ApiTicketMessage answered = co_await reportedUpload<ApiTicketMessage>(QStringLiteral("ticket reply"), size, [&]() {
        return state_.api().replyToSupportTicket(ticketId, body, sourceOf(attachment, attachmentName), type);
    });
    alive.require();
    // After a session change the lookup is skipped and end() stands for not listed, so the next
    // account's list stays untouched.
    const auto listed = session ? listedTicket(ticketId) : tickets_.end();
    if (listed != tickets_.end()) {
        listed->unread = false;
        // The answer carries a message and no ticket, so the time of change comes from the local
        // clock until the ticket is loaded again.
        listed->updatedAt = Clock::current().now().toLocalTime();
        state_.notifyListeners(StatePart::support);
    }
    // The sent bytes go back with the message, sparing the caller a download of what it just
    // uploaded.
    co_return mapTicketMessage(answered).withAttachmentBytes(attachment);
}

QCoro::Task<SupportTicket> SupportArea::solveSupportTicket(QString ticketId) {
    return changeTicket(ticketId, state_.api().solveSupportTicket(ticketId));
}

QCoro::Task<SupportTicket> SupportArea::reopenSupportTicket(QString ticketId) {
    return changeTicket(ticketId, state_.api().reopenSupportTicket(ticketId));
}

QCoro::Task<SupportTicket> SupportArea::rateSupportTicket(QString ticketId, int score) {
    return changeTicket(ticketId, state_.api().rateSupportTicket(ticketId, score));
}

QCoro::Task<std::optional<QByteArray>> SupportArea::supportAttachmentBytes(QString ticketId, SupportAttachment attachment) {
    // The state is not touched after the wait, so one check before the request is enough.
    const auto alive = state_.lifeGuard();
    alive.require();
    try {
        const auto bytes = co_await state_.api().supportAttachment(ticketId, attachment.id, attachment.url.value_or(QString()));
        // An empty answer is reported but still returned as it came, so callers must expect empty
        // bytes as well as none.
        if (!bytes || bytes->isEmpty()) {
            CrashReports::shared().record(QStringLiteral("StateError: empty attachment"), QString(),
                                          {{QStringLiteral("ticket"), ticketId}, {QStringLiteral("attachment"), attachment.id}},
                                          QStringLiteral("ticket attachment came back empty"));
        }
        co_return bytes;
    } catch (const ApiException& error) {
        CrashReports::shared().record(error.toString(), QString(),
                                      {{QStringLiteral("ticket"), ticketId},
                                       {QStringLiteral("attachment"), attachment.id},
                                       {QStringLiteral("status"), QString::number(error.status())},
                                       {QStringLiteral("code"), error.code()}},
                                      QStringLiteral("ticket attachment fetch failed"));
    }
    co_return std::nullopt;
}

QCoro::Task<std::optional<QByteArray>> SupportArea::supportDocumentBytes(QString ticketId, SupportAttachment attachment) {
    // Bytes already held are returned before the guard is asked, so this path needs neither a
    // request nor a live state.
    if (attachment.bytes) co_return attachment.bytes;
    const auto alive = state_.lifeGuard();
    alive.require();
    try {
        co_return co_await state_.api().supportDocument(ticketId, attachment.id, attachment.url.value_or(QString()));
    } catch (const ApiException&) {
    }
    co_return std::nullopt;
}

QCoro::Task<> SupportArea::loadForSession(LoadWave wave) {
    // Tickets belong to the second wave, which AppState::refresh also runs, so a refresh reloads
    // them. For other waves the task ends at once.
    if (wave != LoadWave::second) co_return;
    co_await loadSupportTickets();
}

// Runs after the session epoch has risen, so a load still waiting drops its answer instead of
// refilling the cleared list. The two route flags keep their values for the next session.
void SupportArea::resetForSessionEnd() {
    tickets_.clear();
    loaded_ = false;
}
