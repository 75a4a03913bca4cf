#include "phones_fixture.h"

#include "models/app_notification.h"
#include "state/notifications_area.h"
#include "state/support_area.h"
#include "stream/realtime_event.h"

#include <QJsonArray>

using test::DevicesStandinTest;
using test::run;

namespace {

// Only the opening bytes make these pictures; the rest is filler. The explicit lengths fix how
// many bytes of each literal are taken, giving 64 and 68 bytes in all.
const QByteArray jpegBytes = QByteArray("\xFF\xD8\xFF\xE0", 4) + QByteArray(60, 'j');
const QByteArray pngBytes = QByteArray("\x89PNG\r\n\x1A\n", 8) + QByteArray(60, 'p');

class SupportAreaTest : public DevicesStandinTest {
protected:
    SupportArea& support() { return state.support(); }
    const SupportTicket& listed(const QString& id) {
        const auto& tickets = support().supportTickets();
        const auto found = std::find_if(tickets.begin(), tickets.end(), [&](const SupportTicket& t) { return t.id == id; });
        EXPECT_NE(found, tickets.end()) << id.toStdString();
        return *found;
    }
    // Copies the ids in list order, so that an order noted before an action can be compared with
    // the one after it.
    QStringList ids() {
        QStringList out;
        for (const SupportTicket& ticket : support().supportTickets()) out << ticket.id;
        return out;
    }
};

TEST_F(SupportAreaTest, ListsTheSeedAndCountsUnreadTickets) {
    run(support().loadSupportTickets());
    ASSERT_TRUE(support().supportTicketsLoaded());
    EXPECT_EQ(support().supportTickets().size(), 7);
    // The first successful load brings the revision to 1; later tests use it to tell a reload from
    // a load that changed nothing.
    EXPECT_EQ(support().supportRevision(), 1);
    // One ticket with an unread reply counts once, whatever its messages.
    EXPECT_EQ(support().supportUnreadCount(), 1);
    EXPECT_EQ(listed("tk-706").subject, QStringLiteral("Support request"));
    EXPECT_EQ(listed("tk-701").deviceId, QStringLiteral("ph-1001"));
    EXPECT_EQ(listed("tk-701").number, QStringLiteral("#701"));
    EXPECT_EQ(listed("tk-702").csatScore, 5);
}

TEST_F(SupportAreaTest, AMissingRouteTurnsSupportOffAndLaterLoadsAskNothing) {
    // A 404 on the list route is taken as a service without support. The list still counts as
    // loaded, so nothing goes on waiting for it.
    standin().script("GET", "/v1/support/tickets", QJsonArray{error(404, "unknown")});
    run(support().loadSupportTickets());
    EXPECT_FALSE(support().supportAvailable());
    EXPECT_TRUE(support().supportTicketsLoaded());
    // Signing out resets the loaded mark but not the knowledge that the route is missing. The next
    // load therefore sets the mark again without asking, and the total stays at one request.
    run(state.signOutApp());
    EXPECT_FALSE(support().supportTicketsLoaded());
    run(support().loadSupportTickets());
    EXPECT_TRUE(support().supportTicketsLoaded());
    EXPECT_EQ(requestsTo("GET", "/v1/support/tickets").size(), 1);
}

TEST_F(SupportAreaTest, OtherRefusalsLeaveTheListAsItWas) {
    run(support().loadSupportTickets());
    // Unlike the 404, a 503 says nothing about whether support exists: the seven tickets, the
    // revision and the availability all stay.
    standin().script("GET", "/v1/support/tickets", QJsonArray{error(503, "unavailable")});
    run(support().loadSupportTickets());
    EXPECT_EQ(support().supportTickets().size(), 7);
    EXPECT_EQ(support().supportRevision(), 1);
    EXPECT_TRUE(support().supportAvailable());
}

TEST_F(SupportAreaTest, WireTextsMapToTheirStatesAndAuthors) {
    // The reply uses the service's own words and leaves gaps: "resolved" must become solved,
    // "staff" must become admin, a message without an author is the user's, and an empty subject
    // gets the fallback text.
    const QJsonObject ticket{{"id", "tk-9"}, {"subject", ""}, {"status", "resolved"}, {"unread", false}};
    standin().script("GET", "/v1/support/tickets/tk-9",
                     QJsonArray{QJsonObject{{"body", QJsonObject{{"ticket", ticket},
                                                                 {"messages", QJsonArray{QJsonObject{{"id", "m1"}, {"author", "staff"}, {"body", "Hi"}},
                                                                                         QJsonObject{{"id", "m2"}, {"body", "Thanks"}},
                                                                                         QJsonObject{{"id", "m3"}, {"author", "system"}}}}}}}});
    const auto [mapped, messages] = run(support().supportThread(QStringLiteral("tk-9")));
    EXPECT_EQ(mapped.subject, QStringLiteral("Support request"));
    EXPECT_EQ(mapped.status, SupportStatus::solved);
    ASSERT_EQ(messages.size(), 3);
    EXPECT_EQ(messages[0].author, SupportAuthor::admin);
    EXPECT_EQ(messages[1].author, SupportAuthor::user);
    EXPECT_EQ(messages[2].author, SupportAuthor::system);
    // A ticket learned from its thread goes first.
    EXPECT_EQ(support().supportTickets().value(0).id, QStringLiteral("tk-9"));
}

TEST_F(SupportAreaTest, AttachmentsAreNamedAndTypedByTheirBytesFirst) {
    // The last two fields are the expected results for the given name and bytes.
    struct Case {
        const char* name;
        QByteArray bytes;
        const char* filename;
        const char* type;
    };
    // A name is kept when its ending suits the content, even in capitals as in "shot.PNG". JPEG
    // bytes under a HEIC name become "screenshot.jpg", and a name without an ending becomes
    // "screenshot.png". The type of a picture follows its bytes, so "photo.jpeg" holding plain
    // text is sent as a general binary type.
    const QList<Case> cases = {
        {"IMG_7.HEIC", jpegBytes, "screenshot.jpg", "image/jpeg"},
        {"shot.PNG", pngBytes, "shot.PNG", "image/png"},
        {"report.pdf", QByteArray("%PDF-1.4 x"), "report.pdf", "application/pdf"},
        {"photo.jpeg", QByteArray("not a picture"), "photo.jpeg", "application/octet-stream"},
        {"notes", QByteArray("plain"), "screenshot.png", "application/octet-stream"},
        // Picture bytes win over a document's name.
        {"scan.pdf", pngBytes, "screenshot.png", "image/png"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(SupportArea::imageFilename(QString::fromLatin1(c.name), c.bytes), QLatin1String(c.filename));
        EXPECT_EQ(SupportArea::uploadType(QString::fromLatin1(c.name), c.bytes), QLatin1String(c.type));
    }
}

TEST_F(SupportAreaTest, ATicketWithAPictureGoesAsAFormAndComesFirst) {
    // With the seven seeded tickets already listed, the new one has to be placed ahead of them to
    // come first.
    run(support().loadSupportTickets());
    const SupportTicket made = run(support().openSupportTicket(jpegBytes, QStringLiteral("IMG_7.HEIC"), QStringLiteral("Black screen"),
                                                               SupportCategory::device, QStringLiteral("ph-1001"), std::nullopt,
                                                               SupportSeverity::urgent, QStringLiteral("")));
    EXPECT_EQ(ids().value(0), made.id);
    EXPECT_EQ(made.subject, QStringLiteral("Support request"));
    const auto sent = requestsTo("POST", "/v1/support/tickets");
    ASSERT_EQ(sent.size(), 1);
    const QJsonObject form = sent[0]["form"].toObject();
    EXPECT_EQ(form["attachment"].toObject()["filename"].toString(), QStringLiteral("screenshot.jpg"));
    EXPECT_EQ(form["attachment"].toObject()["content_type"].toString(), QStringLiteral("image/jpeg"));
    EXPECT_EQ(form["attachment"].toObject()["size"].toInt(), jpegBytes.size());
    EXPECT_EQ(form["device_id"].toString(), QStringLiteral("ph-1001"));
    EXPECT_EQ(form["severity"].toString(), QStringLiteral("urgent"));
    // An invoice that is not given is left out of the form altogether, not sent as an empty field.
    EXPECT_FALSE(form.contains("invoice_id"));
}

TEST_F(SupportAreaTest, RefusalsReachTheCaller) {
    standin().configure({{"support_refund_refused", 1}});
    struct Case {
        const char* name;
        std::optional<QByteArray> attachment;
        SupportCategory category;
        std::optional<QString> deviceId;
        std::optional<QString> invoiceId;
        const char* code;
        int status;
    };
    // The last attachment is 8 * 1024 * 1024 bytes of filler after the 68 of the picture, 8388676
    // in all, so it passes 8 MB by just 68 bytes.
    const QList<Case> cases = {
        {"unknown phone", std::nullopt, SupportCategory::device, QStringLiteral("ph-nope"), std::nullopt, "device_not_found", 404},
        {"unknown invoice", std::nullopt, SupportCategory::billing, std::nullopt, QStringLiteral("inv-nope"), "invoice_not_found", 404},
        {"refund refused", std::nullopt, SupportCategory::refund, std::nullopt, std::nullopt, "invalid_category", 422},
        {"over 8 MB", pngBytes + QByteArray(8 * 1024 * 1024, 'x'), SupportCategory::other, std::nullopt, std::nullopt,
         "attachment_too_large", 413},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto refused = refusal(support().openSupportTicket(c.attachment, QStringLiteral("big.png"), QStringLiteral("Hi"),
                                                                 c.category, c.deviceId, c.invoiceId, SupportSeverity::normal,
                                                                 QStringLiteral("S")));
        EXPECT_EQ(refused.code(), QLatin1String(c.code));
        EXPECT_EQ(refused.status(), c.status);
    }
    // The list was not loaded here, so a ticket in it could only come from a refused request being
    // remembered by mistake.
    EXPECT_TRUE(support().supportTickets().isEmpty());
}

TEST_F(SupportAreaTest, AnUnreadConversationComesBackRead) {
    run(support().loadSupportTickets());
    // The returned ticket and the listed one are both read as soon as the thread arrives, before
    // the service is known to have been told.
    const auto [ticket, messages] = run(support().supportThread(QStringLiteral("tk-701")));
    EXPECT_FALSE(ticket.unread);
    EXPECT_FALSE(listed("tk-701").unread);
    EXPECT_EQ(messages.size(), 2);
    // The reload below must come after this request; otherwise the service could still report the
    // ticket as unread.
    ASSERT_TRUE(test::waitUntil([&] { return requestsTo("POST", "/v1/support/tickets/tk-701/read").size() == 1; }));
    run(support().loadSupportTickets());
    EXPECT_FALSE(listed("tk-701").unread);   // the service was told
}

TEST_F(SupportAreaTest, AMissingReadRouteStillReadsLocallyThenSendsNoMore) {
    // The same setting as in the refund case also takes the read route away, which the wait below
    // confirms.
    standin().configure({{"support_refund_refused", 1}});
    run(support().loadSupportTickets());
    const auto first = run(support().supportThread(QStringLiteral("tk-701")));
    EXPECT_FALSE(first.first.unread);
    EXPECT_FALSE(listed("tk-701").unread);
    // The missing route is learned from the first attempt, which may end after the thread has
    // returned. Opening the next thread sooner could send a second request.
    ASSERT_TRUE(test::waitUntil([&] { return !support().ticketReadAvailable(); }));
    standin().control(QStringLiteral("support_reply"),
                      QJsonObject{{"account", "demo@orvane.example"}, {"ticket", "tk-703"}, {"body", "Any news?"}});
    const auto later = run(support().supportThread(QStringLiteral("tk-703")));
    EXPECT_TRUE(later.first.unread);   // as the service reports it
    EXPECT_EQ(requestsTo("POST", "/v1/support/tickets/tk-703/read").size(), 0);
}

TEST_F(SupportAreaTest, AReplyClearsUnreadAndMovesTheTimeNotTheRow) {
    run(support().loadSupportTickets());
    standin().control(QStringLiteral("support_reply"),
                      QJsonObject{{"account", "demo@orvane.example"}, {"ticket", "tk-704"}, {"body", "Which address?"}});
    run(support().loadSupportTickets());
    ASSERT_TRUE(listed("tk-704").unread);
    // The order is noted after the reload, because the reply from support may itself have moved
    // the row.
    const QStringList before = ids();
    // Moving the app's clock makes the time of the reply differ from the time of the load, so the
    // updatedAt check cannot pass by chance.
    clock.advance(std::chrono::minutes(1));
    const SupportMessage sent = run(support().replyToSupportTicket(QStringLiteral("tk-704"), pngBytes, QStringLiteral("a.png"),
                                                                   QStringLiteral("This one")));
    EXPECT_FALSE(listed("tk-704").unread);
    EXPECT_EQ(listed("tk-704").updatedAt, clock.now().toLocalTime());
    EXPECT_EQ(ids(), before);
    ASSERT_TRUE(sent.attachment);
    // The sent message keeps the picture it was given, so it can be shown without fetching it
    // back.
    EXPECT_EQ(sent.attachment->bytes, pngBytes);
    EXPECT_EQ(support().supportUnreadCount(), 1);   // tk-701 still
}

TEST_F(SupportAreaTest, AReplyFromSupportReloadsTheList) {
    run(support().loadSupportTickets());
    standin().control(QStringLiteral("support_reply"),
                      QJsonObject{{"account", "demo@orvane.example"}, {"ticket", "tk-707"}, {"body", "Added."}});
    // The event carries just the ticket's id, not the reply, so the list has to be loaded again to
    // show it. That reload runs on its own and is seen by the revision going from 1 to 2.
    state.handleRealtimeEvent(NotificationEvent{0, QStringLiteral("ntf-1"), QStringLiteral("ticket.reply"),
                                                QJsonObject{{"ticket_id", "tk-707"}}});
    ASSERT_TRUE(test::waitUntil([&] { return support().supportRevision() == 2; }));
    EXPECT_EQ(ids().value(0), QStringLiteral("tk-707"));
    EXPECT_TRUE(listed("tk-707").unread);
    // tk-701 from the seed and tk-707 from this reply.
    EXPECT_EQ(support().supportUnreadCount(), 2);
}

TEST_F(SupportAreaTest, TheSessionEndEmptiesTheList) {
    run(support().loadSupportTickets());
    // The loaded mark goes along with the tickets, so an empty list is not mistaken for an account
    // that has none.
    run(state.signOutApp());
    EXPECT_TRUE(support().supportTickets().isEmpty());
    EXPECT_FALSE(support().supportTicketsLoaded());
}

TEST_F(SupportAreaTest, SolveRateAndReopenAreRememberedInPlace) {
    run(support().loadSupportTickets());
    const QStringList before = ids();
    // Each step is checked twice: in the ticket that comes back and in the listed one, which has
    // to be updated without a reload.
    EXPECT_EQ(run(support().solveSupportTicket(QStringLiteral("tk-703"))).status, SupportStatus::solved);
    EXPECT_EQ(listed("tk-703").status, SupportStatus::solved);
    EXPECT_EQ(run(support().rateSupportTicket(QStringLiteral("tk-703"), 4)).csatScore, 4);
    EXPECT_EQ(listed("tk-703").csatScore, 4);
    // The score goes as given: the service judges it.
    EXPECT_THROW(run(support().rateSupportTicket(QStringLiteral("tk-703"), 6)), ApiException);
    const auto rated = requestsTo("POST", "/v1/support/tickets/tk-703/rate");
    // Both scores reached the service, 4 and then 6. The refusal of 6 leaves the earlier 4 in the
    // list.
    ASSERT_EQ(rated.size(), 2);
    EXPECT_EQ(rated[0]["body"].toObject()["score"].toInt(), 4);
    EXPECT_EQ(rated[1]["body"].toObject()["score"].toInt(), 6);
    EXPECT_EQ(listed("tk-703").csatScore, 4);
    EXPECT_EQ(run(support().reopenSupportTicket(QStringLiteral("tk-703"))).status, SupportStatus::open);
    EXPECT_EQ(listed("tk-703").status, SupportStatus::open);
    EXPECT_EQ(ids(), before);
}

TEST_F(SupportAreaTest, OpeningAConversationSettlesItsNotificationsOnly) {
    run(support().loadSupportTickets());
    // Also gives false when no notification belongs to the ticket, which is why both are asserted
    // unread before the thread is opened.
    const auto unreadAbout = [&](const char* ticket) {
        for (const AppNotification& n : state.notificationsArea().notifications())
            if (n.ticketId == QLatin1String(ticket)) return n.unread;
        return false;
    };
    const auto note = [&](const char* id, const char* ticket) {
        return QJsonObject{{"id", id}, {"kind", "ticket.reply"}, {"created_at", clock.now().toString(Qt::ISODate)},
                           {"payload", QJsonObject{{"ticket_id", ticket}}}};
    };
    standin().script("GET", "/v1/notifications",
                     QJsonArray{QJsonObject{{"body", QJsonObject{{"notifications", QJsonArray{note("ntf-1", "tk-701"),
                                                                                            note("ntf-2", "tk-704")}},
                                                                 {"unread_count", 2}}}}});
    run(state.notificationsArea().loadNotifications());
    ASSERT_TRUE(unreadAbout("tk-701") && unreadAbout("tk-704"));
    // Opening tk-701 settles the notification that carries its ticket id; the one for tk-704 must
    // stay unread.
    run(support().supportThread(QStringLiteral("tk-701")));
    EXPECT_FALSE(unreadAbout("tk-701"));
    EXPECT_TRUE(unreadAbout("tk-704"));
}

TEST_F(SupportAreaTest, AttachmentBytesComeFromTheServiceOrNotAtAll) {
    // An attachment that already holds its bytes gives them back as they are, even though the
    // service knows nothing of this id.
    SupportAttachment held;
    held.id = QStringLiteral("att-x");
    held.bytes = pngBytes;
    EXPECT_EQ(run(support().supportDocumentBytes(QStringLiteral("tk-701"), held)), std::optional(pngBytes));
    // With no bytes held, the service is asked; an unknown attachment gives an empty result from
    // both calls, not an exception.
    SupportAttachment missing;
    missing.id = QStringLiteral("att-none");
    EXPECT_EQ(run(support().supportDocumentBytes(QStringLiteral("tk-701"), missing)), std::nullopt);
    EXPECT_EQ(run(support().supportAttachmentBytes(QStringLiteral("tk-701"), missing)), std::nullopt);
    // Bytes already held are not asked for.
    EXPECT_EQ(requestsTo("GET", "/v1/support/tickets/tk-701/attachments/att-x").size(), 0);
    EXPECT_FALSE(requestsTo("GET", "/v1/support/tickets/tk-701/attachments/att-none").isEmpty());
}

}  // namespace
