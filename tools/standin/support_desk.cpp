/*
 * Plays a support desk held in memory: accounts list, open, answer, rate and close off
 * conversations, and a control route speaks for the support side. load fills the tickets from the
 * seed or from built-in demo ones, turning ages in minutes into times. Each ticket keeps its
 * header as JSON apart from its messages, and attachment bytes sit in files_ under the attachment
 * id. Most requests go through ticketOf, which searches only the asking account's tickets. The
 * counter next_ is shared by messages, attachments, notifications and the numbers of new tickets,
 * so the order of steps decides the ids.
 */
#include "support_desk.h"

#include "accounts.h"
#include "request.h"
#include "router.h"
#include "seed.h"
#include "standin_clock.h"
#include "standin_settings.h"
#include "still_picture.h"

#include <QJsonArray>

#include <algorithm>

namespace {

constexpr qint64 minuteMs = 60 * 1000;

// create accepts no other category, and it can also turn "refund" away by a setting.
const QStringList categories = {"billing", "refund", "device", "streaming", "account", "abuse", "other"};

// Builds a ticket in seed form, with ages instead of times, which load later converts. Creation is
// put an hour before the last change: minutesAgo 25 gives created_minutes_ago 85. The single
// message has no age of its own, so load dates it with the ticket's last change.
QJsonObject seedTicket(const char* id, int number, const char* subject, const char* status, const char* category,
                       int minutesAgo, bool unread, const char* firstBody) {
    return {{"id", id},
            {"number", number},
            {"subject", subject},
            {"status", status},
            {"category", category},
            {"severity", "normal"},
            {"unread", unread},
            {"created_minutes_ago", minutesAgo + 60},
            {"updated_minutes_ago", minutesAgo},
            {"messages", QJsonArray{QJsonObject{{"author", "user"}, {"body", firstBody}}}}};
}

// Judges by the leading bytes, not by the declared type. RIFF is a container for other formats
// too, such as WAV audio, so the form name at bytes 8 to 11 must also read WEBP.
bool isPicture(const QByteArray& bytes) {
    return bytes.startsWith("\x89PNG") || bytes.startsWith("\xFF\xD8\xFF") || bytes.startsWith("GIF8") ||
           (bytes.startsWith("RIFF") && bytes.mid(8, 4) == "WEBP");
}

// A one-page document, enough for a client to save and open.
QByteArray smallPdf() {
    return QByteArrayLiteral("%PDF-1.4\n1 0 obj<</Type/Catalog/Pages 2 0 R>>endobj\n"
                             "2 0 obj<</Type/Pages/Kids[3 0 R]/Count 1>>endobj\n"
                             "3 0 obj<</Type/Page/Parent 2 0 R/MediaBox[0 0 200 100]>>endobj\n"
                             "trailer<</Root 1 0 R>>\n%%EOF\n");
}

// Unlike the message inside seedTicket, this one carries its own age, so a thread can spread over
// days.
QJsonObject seedMessage(const char* author, const char* body, int minutesAgo) {
    return {{"author", author}, {"body", body}, {"minutes_ago", minutesAgo}};
}

// A conversation over several days, with a picture, a document and the facts sent with it.
QJsonArray longThread() {
    // Ages are in minutes, so a day is 1440 and 40 * day is 57600.
    constexpr int day = 60 * 24;
    QJsonObject picture = seedMessage("user", "It looks like this around 9 pm.", 40 * day);
    picture.insert("attachment_seed", QJsonObject{{"kind", "png"}, {"filename", "stutter.png"}});
    // A smaller age is a later time: minus 8 puts this answer eight minutes after the picture.
    QJsonObject report = seedMessage("admin", "Here is the host report for that evening.", 40 * day - 8);
    report.insert("attachment_seed", QJsonObject{{"kind", "pdf"}, {"filename", "report.pdf"}});
    // A message with an attachment and no text, which reply accepts from clients as well.
    QJsonObject bare = seedMessage("user", "", day + 30);
    bare.insert("attachment_seed", QJsonObject{{"kind", "png"}, {"filename", "evening.png"}});
    // The first entries are 400 days old and the last 180 minutes, matching the creation and last
    // change that demoTickets gives the ticket holding this thread. Change them together.
    return {seedMessage("system", "Device: Cloud phone S2\nRegion: US\nApp version: 1.4.2\nPlatform: Windows 11", 400 * day),
            seedMessage("user", "Frames drop every few seconds after 8 pm.", 400 * day),
            seedMessage("admin", "Thanks for the report. Which region is the phone in?", 400 * day - 5),
            seedMessage("admin", "And does it happen on Wi-Fi as well as on cable?", 400 * day - 4),
            picture,
            report,
            bare,
            seedMessage("admin", "We moved your phone to a quieter host. Does it look better tonight?", 180)};
}

Refusal notFound() { return Refusal{404, QStringLiteral("ticket_not_found"), QStringLiteral("There is no such ticket.")}; }

}  // namespace

QJsonArray SupportDesk::demoTickets() {
    QJsonObject waiting = seedTicket("tk-701", 701, "Screen stays black after restart", "waiting_user", "device", 25, true,
                                     "Work phone shows a black screen since this morning.");
    waiting.insert("device_id", "ph-1001");
    // value() hands back a copy of the array, so the longer one has to be inserted again below.
    QJsonArray messages = waiting.value("messages").toArray();
    messages.append(QJsonObject{{"author", "admin"}, {"body", "Could you send a screenshot of what you see?"}});
    waiting.insert("messages", messages);
    QJsonObject solved = seedTicket("tk-702", 702, "Charged twice for a renewal", "solved", "billing", 60 * 26, false,
                                    "My card shows two charges for the Shop renewal.");
    solved.insert("csat_score", 5);
    QJsonObject lag = seedTicket("tk-703", 703, "Stream stutters in the evening", "waiting_admin", "streaming", 180, false,
                                 "Frames drop every few seconds after 8 pm.");
    lag.insert("device_id", "ph-1003");
    // Replaces the 240 minutes seedTicket worked out (180 + 60), so that the ticket is as old as
    // the first message of its thread.
    lag.insert("created_minutes_ago", 400 * 60 * 24);
    lag.insert("messages", longThread());
    return {waiting,
            lag,
            seedTicket("tk-704", 704, "Change the account e-mail", "open", "account", 60 * 30, false,
                       "I want to use another address for sign-in."),
            solved,
            seedTicket("tk-705", 705, "Refund for an unused top-up", "closed", "refund", 60 * 24 * 9, false,
                       "I topped up by mistake."),
            seedTicket("tk-706", 706, "", "open", "other", 60 * 24 * 15, false, "How do I export my phone's photos?")};
}

// Starts over: tickets, files and the id counter are all reset, so the same seed gives the same
// ids again. Accounts must be loaded before, as tickets are filed only under accounts that are
// found.
void SupportDesk::load(const Seed& seed, const Accounts& accounts) {
    byAccount_.clear();
    files_.clear();
    next_ = 1;
    QJsonObject seeded = seed.json.value("support_tickets").toObject();
    // The test is for the key, not for content. A seed with an empty "support_tickets" object
    // therefore gets no tickets, while one without the key gets the demo set.
    if (!seed.json.contains("support_tickets")) {
        QJsonArray demo = demoTickets();
        // A seventh, older and without a phone.
        demo.append(seedTicket("tk-707", 707, "Invoice needs our VAT number", "waiting_admin", "billing", 60 * 24 * 20, false,
                               "Please add our VAT number to the last invoice."));
        seeded.insert(QStringLiteral("acc_demo"), demo);
    }
    const qint64 now = clock_.nowMs();
    for (auto it = seeded.begin(); it != seeded.end(); ++it) {
        const Account* account = accounts.find(it.key());
        if (!account) continue;
        // Filed under the account's own id, which is what requests are looked up by.
        QList<Ticket>& tickets = byAccount_[account->id];
        for (const QJsonValue& value : it.value().toArray()) {
            QJsonObject json = value.toObject();
            // take() also removes the age, so it never shows up in the ticket sent to clients. An
            // age of 25 becomes now minus 1500000 ms; a missing age reads as 0, which means now.
            const qint64 updated = now - qint64(json.take("updated_minutes_ago").toDouble()) * minuteMs;
            const qint64 created = now - qint64(json.take("created_minutes_ago").toDouble()) * minuteMs;
            json.insert("updated_at", StandinClock::iso(updated));
            // A ticket is never created after its last change. With created 10 and updated 30
            // minutes ago, both times become 30 minutes ago.
            json.insert("created_at", StandinClock::iso(std::min(created, updated)));
            Ticket ticket;
            // The messages leave the header here, so that lists stay short and only thread returns
            // them.
            for (const QJsonValue& message : json.take("messages").toArray()) {
                QJsonObject made = message.toObject();
                made.insert("id", QStringLiteral("msg-%1").arg(next_++));
                const QJsonValue ago = made.take("minutes_ago");
                // A message without an age takes the ticket's last change, so updated_at must
                // already be in json. Testing for a number rather than for zero lets an age of 0
                // mean now.
                made.insert("created_at", ago.isDouble() ? QJsonValue(StandinClock::iso(now - qint64(ago.toDouble()) * minuteMs))
                                                         : json.value("updated_at"));
                // The seed only names a kind and a file name; the bytes are made here. "pdf" gives
                // the small document and any other kind a PNG.
                const QJsonObject attached = made.take("attachment_seed").toObject();
                if (!attached.isEmpty()) {
                    const bool pdf = attached.value("kind").toString() == u"pdf";
                    // Drawn from the same counter as the message just above: message msg-5 would
                    // carry attachment att-6.
                    const QString id = QStringLiteral("att-%1").arg(next_++);
                    const QByteArray bytes = pdf ? smallPdf() : StillPicture::png(id, 1);
                    files_.insert(id, bytes);
                    // The same fields as takeAttachment produces, so clients see no difference
                    // between seeded and uploaded files. The url leads to the attachment route,
                    // with the ticket id first.
                    made.insert("attachment",
                                QJsonObject{{"id", id},
                                            {"filename", attached.value("filename")},
                                            {"content_type", pdf ? "application/pdf" : "image/png"},
                                            {"size_bytes", bytes.size()},
                                            {"url", QStringLiteral("/v1/support/tickets/%1/attachments/%2")
                                                        .arg(json.value("id").toString(), id)}});
                }
                ticket.messages.append(made);
            }
            ticket.json = json;
            tickets.append(ticket);
        }
    }
}

void SupportDesk::addRoutes(Router& router) {
    using Access = Router::Access;
    router.add("GET", "/v1/support/tickets", Access::bearer, [this](Request& r) { return list(r); });
    router.add("POST", "/v1/support/tickets", Access::bearer, [this](Request& r) { return create(r); });
    router.add("GET", "/v1/support/tickets/{}", Access::bearer, [this](Request& r) { return thread(r); });
    // The four actions share change(). The handler keeps just the pointer to the name, which stays
    // valid because string literals live as long as the program.
    for (const char* action : {"read", "solve", "reopen", "rate"}) {
        router.add("POST", QStringLiteral("/v1/support/tickets/{}/") + QLatin1String(action), Access::bearer,
                   [this, action](Request& r) { return change(r, QLatin1String(action)); });
    }
    router.add("POST", "/v1/support/tickets/{}/messages", Access::bearer, [this](Request& r) { return reply(r); });
    router.add("GET", "/v1/support/tickets/{}/attachments/{}", Access::bearer, [this](Request& r) { return attachment(r); });
}

// The handler keeps a reference to accounts, so accounts must outlive the routes.
void SupportDesk::addControlRoutes(Router& router, const Accounts& accounts) {
    router.add("POST", "/__standin/support_reply", Router::Access::open, [this, &accounts](Request& r) {
        const Account* account = accounts.find(r.text(QStringLiteral("account")));
        if (!account) throw Refusal{400, QStringLiteral("unknown_account"), QStringLiteral("No such account.")};
        // ticketOf reads the account and the ticket id from the request, so both are filled in
        // from the body's fields before it is called.
        r.accountId = account->id;
        r.ids = {r.text(QStringLiteral("ticket"))};
        Ticket& ticket = ticketOf(r);
        ticket.messages.append(message(QStringLiteral("admin"), r.text(QStringLiteral("body"))));
        ticket.json.insert("unread", true);
        ticket.json.insert("status", "waiting_user");
        ticket.json.insert("updated_at", clock_.nowIso());
        // Published after the ticket is changed, so a client that fetches the thread on this
        // notification finds the reply in it.
        publish_(account->id, {{"type", "notification"},
                               {"notification_id", QStringLiteral("ntf-ticket-%1").arg(next_++)},
                               {"kind", "ticket.reply"},
                               {"payload", QJsonObject{{"ticket_id", ticket.json.value("id")}}}});
        return Reply::json({{"ticket", ticket.json}});
    });
}

// Throws a 404 instead of returning nothing, alike for an account without tickets and for an
// unknown id. The reference points into the account's list, so do not hold it across a create or a
// load.
SupportDesk::Ticket& SupportDesk::ticketOf(const Request& request) {
    auto found = byAccount_.find(request.accountId);
    if (found == byAccount_.end()) throw notFound();
    for (Ticket& ticket : *found)
        if (ticket.json.value("id").toString() == request.ids.value(0)) return ticket;
    throw notFound();
}

// Each call uses up a number of next_, even if the message is then not stored.
QJsonObject SupportDesk::message(const QString& author, const QString& body) {
    return {{"id", QStringLiteral("msg-%1").arg(next_++)}, {"author", author}, {"body", body}, {"created_at", clock_.nowIso()}};
}

Reply SupportDesk::list(const Request& request) const {
    // Last changed first; ties keep the order they were made in.
    QList<std::pair<qsizetype, QJsonObject>> tickets;
    // Each ticket is paired with its place in the stored list, because std::sort does not keep
    // equal elements in order.
    for (const Ticket& ticket : byAccount_.value(request.accountId)) tickets.append({tickets.size(), ticket.json});
    std::sort(tickets.begin(), tickets.end(), [](const auto& a, const auto& b) {
        const QString first = a.second.value("updated_at").toString();
        const QString second = b.second.value("updated_at").toString();
        // Times are compared as text, which follows time order while all of them are written in
        // the same ISO form. Equal times fall back on the stored place, where create puts a new
        // ticket at the front.
        return first != second ? first > second : a.first < b.first;
    });
    QJsonArray out;
    for (const auto& ticket : tickets) out.append(ticket.second);
    return Reply::json({{"tickets", out}});
}

// Takes the first form part named "attachment" and ignores later ones. Both refusals come before
// an id is drawn or bytes are kept, so a refused upload leaves nothing in files_. ticketId only
// serves to build the url.
std::optional<QJsonObject> SupportDesk::takeAttachment(const Request& request, const QString& ticketId) {
    for (const Request::FormPart& part : request.formParts()) {
        if (part.name != "attachment") continue;
        // A file of exactly the limit is still accepted.
        if (part.bytes.size() > attachmentLimit) {
            throw Refusal{413, QStringLiteral("attachment_too_large"), QStringLiteral("The attachment is larger than 8 MB.")};
        }
        const QString type = QString::fromLatin1(part.contentType);
        // Only a part declared as an image has its bytes checked; other types are stored as they
        // come.
        if (type.startsWith(u"image/") && !isPicture(part.bytes)) {
            throw Refusal{400, QStringLiteral("unsupported_attachment"), QStringLiteral("This picture type is not supported.")};
        }
        const QString id = QStringLiteral("att-%1").arg(next_++);
        files_.insert(id, part.bytes);
        return QJsonObject{{"id", id},
                           {"filename", part.filename.value_or(QStringLiteral("attachment"))},
                           {"content_type", type.isEmpty() ? QStringLiteral("application/octet-stream") : type},
                           {"size_bytes", part.bytes.size()},
                           {"url", QStringLiteral("/v1/support/tickets/%1/attachments/%2").arg(ticketId, id)}};
    }
    return std::nullopt;
}

// Takes plain JSON or a form. Every check on the fields comes before the first id is drawn, and
// the ticket is stored last, so a refusal at any point leaves the account's list as it was.
Reply SupportDesk::create(const Request& request) {
    QJsonObject fields = request.json;
    // Form fields overwrite JSON fields of the same name. A part with a file name is an upload and
    // is left to takeAttachment.
    for (const Request::FormPart& part : request.formParts())
        if (!part.filename) fields.insert(QString::fromUtf8(part.name), QString::fromUtf8(part.bytes));
    const QString body = fields.value("body").toString().trimmed();
    if (body.isEmpty()) throw Refusal{422, QStringLiteral("invalid_request"), QStringLiteral("A message is needed.")};
    // The default applies only when the field is missing or not a string; an empty string stays
    // empty and is refused below.
    const QString category = fields.value("category").toString(QStringLiteral("other"));
    if (!categories.contains(category) || (category == u"refund" && settings_.supportRefundRefused != 0)) {
        throw Refusal{422, QStringLiteral("invalid_category"), QStringLiteral("This category is not accepted.")};
    }
    const QString deviceId = fields.value("device_id").toString();
    // An id that is given must be confirmed by the callback, so with no callback set every id is
    // refused. Without an id the check is skipped. The invoice below works the same way.
    if (!deviceId.isEmpty() && !(knowsPhone && knowsPhone(request.accountId, deviceId))) {
        throw Refusal{404, QStringLiteral("device_not_found"), QStringLiteral("There is no such phone on this account.")};
    }
    const QString invoiceId = fields.value("invoice_id").toString();
    if (!invoiceId.isEmpty() && !(knowsInvoice && knowsInvoice(request.accountId, invoiceId))) {
        throw Refusal{404, QStringLiteral("invoice_not_found"), QStringLiteral("There is no such invoice on this account.")};
    }
    // next_ is read here but not advanced; message() does that two lines on, so the next ticket
    // gets a higher number. With next_ at 12 the ticket is tk-812, its message msg-12 and an
    // attachment att-13. Numbers start above 800, clear of the demo tickets at 701 to 707.
    const int number = 800 + next_;
    const QString id = QStringLiteral("tk-%1").arg(number);
    QJsonObject first = message(QStringLiteral("user"), body);
    // The url needs the ticket's id, which is why the id is settled before the ticket exists.
    if (const auto attached = takeAttachment(request, id)) first.insert("attachment", *attached);
    Ticket ticket;
    ticket.json = {{"id", id},
                   {"number", number},
                   {"subject", fields.value("subject").toString()},
                   {"status", "open"},
                   {"category", category},
                   {"severity", fields.value("severity").toString(QStringLiteral("normal"))},
                   {"unread", false},
                   {"created_at", clock_.nowIso()},
                   {"updated_at", clock_.nowIso()}};
    if (!deviceId.isEmpty()) ticket.json.insert("device_id", deviceId);
    if (!invoiceId.isEmpty()) ticket.json.insert("invoice_id", invoiceId);
    ticket.messages.append(first);
    // operator[] makes the list on an account's first ticket. Prepending puts the newest first,
    // which list relies on for equal times.
    byAccount_[request.accountId].prepend(ticket);
    return Reply::json({{"ticket", ticket.json}}, 201);
}

// Reading the thread does not clear "unread"; the client does that with the "read" action.
Reply SupportDesk::thread(const Request& request) {
    const Ticket& ticket = ticketOf(request);
    QJsonArray messages;
    for (const QJsonObject& message : ticket.messages) messages.append(message);
    return Reply::json({{"ticket", ticket.json}, {"messages", messages}});
}

Reply SupportDesk::change(const Request& request, const QString& action) {
    // The setting that refuses refunds also makes "read" answer as if the route did not exist. It
    // is tested before the ticket is looked up, so the answer is the same for any ticket id.
    if (action == u"read" && settings_.supportRefundRefused != 0) {
        throw Refusal{404, QStringLiteral("unknown"), QStringLiteral("There is no such route.")};
    }
    Ticket& ticket = ticketOf(request);
    if (action == u"read") {
        ticket.json.insert("unread", false);
    } else if (action == u"solve") {
        ticket.json.insert("status", "solved");
    } else if (action == u"reopen") {
        ticket.json.insert("status", "open");
    } else {
        // Only "rate" is left here, as addRoutes registers just four actions. toInt() gives 0 for
        // a number that is not whole, so 4.5 is refused along with 0 and 6.
        const QJsonValue score = request.json.value("score");
        if (!score.isDouble() || score.toInt() < 1 || score.toInt() > 5) {
            throw Refusal{422, QStringLiteral("invalid_request"), QStringLiteral("A score from 1 to 5 is needed.")};
        }
        ticket.json.insert("csat_score", score.toInt());
    }
    // Marking as read is no change to the conversation, so the ticket keeps its place in the list.
    if (action != u"read") ticket.json.insert("updated_at", clock_.nowIso());
    return Reply::json({{"ticket", ticket.json}});
}

Reply SupportDesk::reply(const Request& request) {
    Ticket& ticket = ticketOf(request);
    // Only "closed" stops a reply; a solved ticket takes it and goes back to "waiting_admin".
    if (ticket.json.value("status").toString() == u"closed") {
        throw Refusal{409, QStringLiteral("ticket_closed"), QStringLiteral("This conversation is closed.")};
    }
    // The text may come as JSON or as a form field, and the form field wins. It is stored
    // untrimmed, unlike the first message in create.
    QString body = request.json.value("body").toString();
    for (const Request::FormPart& part : request.formParts())
        if (part.name == "body" && !part.filename) body = QString::fromUtf8(part.bytes);
    QJsonObject sent = message(QStringLiteral("user"), body);
    if (const auto attached = takeAttachment(request, ticket.json.value("id").toString())) sent.insert("attachment", *attached);
    // Checked after the attachment is taken, because a file alone is enough. Text of spaces only,
    // with no file, is refused; the message number drawn above is then simply skipped.
    if (body.trimmed().isEmpty() && !sent.contains("attachment")) {
        throw Refusal{422, QStringLiteral("invalid_request"), QStringLiteral("A message is needed.")};
    }
    ticket.messages.append(sent);
    ticket.json.insert("status", "waiting_admin");
    ticket.json.insert("updated_at", clock_.nowIso());
    return Reply::json({{"message", sent}}, 201);
}

// Searches the account's own ticket for the attachment instead of going straight to files_, so an
// id from another account or another ticket ends in the 404. The bytes come from files_, the
// content type from the message.
Reply SupportDesk::attachment(const Request& request) const {
    const auto tickets = byAccount_.value(request.accountId);
    for (const Ticket& ticket : tickets) {
        if (ticket.json.value("id").toString() != request.ids.value(0)) continue;
        for (const QJsonObject& message : ticket.messages) {
            const QJsonObject attached = message.value("attachment").toObject();
            if (attached.value("id").toString() != request.ids.value(1)) continue;
            Reply reply;
            reply.body = files_.value(attached.value("id").toString());
            reply.contentType = attached.value("content_type").toString().toLatin1();
            return reply;
        }
    }
    throw Refusal{404, QStringLiteral("not_found"), QStringLiteral("There is no such attachment.")};
}
