// Support conversations as the stand-in serves them: its seed, the form it reads, its refusals
// and the reply the control route adds.
#include "realtime_client.h"
#include "service_test.h"

#include "support/run_task.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <optional>

using namespace standin_test;

namespace {

// The limit is 8,388,608 bytes and counts the whole file, signature included, so the tests below
// subtract the eight bytes of pngHead when they pad a picture to an exact size.
constexpr qsizetype largestAttachment = 8 * 1024 * 1024;
// The length is given explicitly so that exactly the eight signature bytes are taken, without the
// terminating null of the literal.
const QByteArray pngHead("\x89PNG\r\n\x1a\n", 8);

class StandinSupport : public ServiceTest {
protected:
    void SetUp() override {
        ServiceTest::SetUp();
        token_ = signIn().access;
    }
    QJsonArray tickets() { return get(QStringLiteral("/v1/support/tickets"), token_).json.value("tickets").toArray(); }
    // Searches a freshly fetched list. An id that is not in it gives an empty object, whose fields
    // then read as empty strings and false instead of failing the test by themselves.
    QJsonObject ticket(const QString& id) {
        for (const QJsonValue& value : tickets())
            if (value["id"].toString() == id) return value.toObject();
        return {};
    }
    // A multipart/form-data request of text fields and at most one file, sent to `path`.
    Answer form(const QString& path, const QList<std::pair<QByteArray, QByteArray>>& fields,
                const std::optional<FilePart>& file = std::nullopt) {
        // The file always travels under the field name "attachment", which is also the key the
        // request log is searched by further down.
        return postForm(path, token_, fields, file, "attachment");
    }
    Answer create(const QList<std::pair<QByteArray, QByteArray>>& fields, const std::optional<FilePart>& file = std::nullopt) {
        return form(QStringLiteral("/v1/support/tickets"), fields, file);
    }
    QString token_;
};

TEST_F(StandinSupport, TheDemoAccountHasSevenConversationsLastChangedFirst) {
    const QJsonArray all = tickets();
    ASSERT_EQ(all.size(), 7);
    QStringList updated;
    int unread = 0;
    for (const QJsonValue& value : all) {
        // The times are compared as text, which puts them in order of time only as long as they
        // all share one fixed-width format.
        updated << value["updated_at"].toString();
        // A bool adds 0 or 1, so the sum is the number of unread conversations.
        unread += value["unread"].toBool();
    }
    QStringList sorted = updated;
    std::sort(sorted.begin(), sorted.end(), std::greater<>());
    EXPECT_EQ(updated, sorted);
    EXPECT_EQ(unread, 1);
    const QJsonObject waiting = ticket(QStringLiteral("tk-701"));
    EXPECT_TRUE(waiting["unread"].toBool());
    EXPECT_EQ(waiting["status"].toString(), QStringLiteral("waiting_user"));
    EXPECT_EQ(waiting["device_id"].toString(), QStringLiteral("ph-1001"));
    EXPECT_EQ(ticket(QStringLiteral("tk-702"))["status"].toString(), QStringLiteral("solved"));
    EXPECT_EQ(ticket(QStringLiteral("tk-706"))["subject"].toString(), QString());
    // Another account has none of them.
    EXPECT_TRUE(get(QStringLiteral("/v1/support/tickets"), signIn(otherEmail).access).json["tickets"].toArray().isEmpty());
}

// Follows one picture through each place it shows up: the thread's attachment record, the download
// and the request log. The first two must give it back whole, while the log may hold only its name
// and size.
TEST_F(StandinSupport, AFormMakesATicketWithItsFileAndTheLogKeepsOnlyNamesAndSizes) {
    // 8 + 300 = 308 bytes. The run of 300 equal letters doubles as a marker that is easy to search
    // for in the log.
    const QByteArray picture = pngHead + QByteArray(300, 'p');
    const Answer made = create({{"subject", "Frozen"}, {"body", "It froze"}, {"category", "device"},
                                {"severity", "urgent"}, {"device_id", "ph-1001"}},
                               FilePart{"shot.png", "image/png", picture});
    ASSERT_EQ(made.status, 201) << made.body.toStdString();
    const QString id = made.at("ticket.id").toString();
    EXPECT_EQ(made.at("ticket.subject").toString(), QStringLiteral("Frozen"));
    EXPECT_EQ(made.at("ticket.category").toString(), QStringLiteral("device"));
    EXPECT_EQ(made.at("ticket.severity").toString(), QStringLiteral("urgent"));
    EXPECT_EQ(made.at("ticket.device_id").toString(), QStringLiteral("ph-1001"));
    EXPECT_EQ(tickets().at(0)["id"].toString(), id);   // newest first

    const Answer thread = get(QStringLiteral("/v1/support/tickets/") + id, token_);
    const QJsonObject first = thread.json["messages"].toArray()[0].toObject();
    EXPECT_EQ(first["body"].toString(), QStringLiteral("It froze"));
    EXPECT_EQ(first["author"].toString(), QStringLiteral("user"));
    const QJsonObject attached = first["attachment"].toObject();
    EXPECT_EQ(attached["filename"].toString(), QStringLiteral("shot.png"));
    EXPECT_EQ(attached["content_type"].toString(), QStringLiteral("image/png"));
    EXPECT_EQ(attached["size_bytes"].toInt(), picture.size());
    // The address comes from the attachment record itself, so this also proves that the record
    // points to something the same token can fetch.
    const Answer bytes = get(attached["url"].toString(), token_);
    EXPECT_EQ(bytes.status, 200);
    EXPECT_EQ(bytes.body, picture);
    EXPECT_EQ(bytes.contentType, QByteArray("image/png"));

    const QJsonObject logged = standin().lastSent(QStringLiteral("POST"), QStringLiteral("/v1/support/tickets"));

    const QJsonObject part = logged["form"].toObject()["attachment"].toObject();
    EXPECT_EQ(part["filename"].toString(), QStringLiteral("shot.png"));
    EXPECT_EQ(part["size"].toInt(), picture.size());
    // The whole log entry is written out as text, so the contents would be found in whatever field
    // they had ended up.
    const QByteArray written = QJsonDocument(logged).toJson(QJsonDocument::Compact);
    EXPECT_FALSE(written.contains(QByteArray(300, 'p')));
    // Looks for the encoded form too. Base64 turns 3 bytes into 4 characters, so the first 40
    // stand for the first 30 bytes (the signature and 22 letters) and do not depend on what
    // follows.
    EXPECT_FALSE(written.contains(picture.toBase64().left(40)));
}

TEST_F(StandinSupport, RefusalsOfACreate) {
    // Builds a form with a valid message and one reference to an id that does not exist, so the
    // reference is the only thing left to refuse.
    const auto lacking = [](const char* field) {
        QList<std::pair<QByteArray, QByteArray>> fields = {{"body", "Hello"}};
        fields.append(std::pair<QByteArray, QByteArray>(field, "unknown-1"));
        return fields;
    };
    struct Case {
        const char* trace;
        QList<std::pair<QByteArray, QByteArray>> fields;
        std::optional<FilePart> file;
        int status;
        const char* code;
    };
    // Each row breaks one rule and leaves the rest of the form acceptable, so the code names that
    // rule. A message of blanks counts as none. The oversized picture is 8 signature bytes plus
    // 8,388,601 of padding, 8,388,609 in all.
    const QList<Case> cases = {
        {"no message", {{"body", "  "}}, std::nullopt, 422, "invalid_request"},
        {"unknown category", {{"body", "Hi"}, {"category", "gossip"}}, std::nullopt, 422, "invalid_category"},
        {"unknown phone", lacking("device_id"), std::nullopt, 404, "device_not_found"},
        {"unknown invoice", lacking("invoice_id"), std::nullopt, 404, "invoice_not_found"},
        {"a picture of an unknown type", {{"body", "Hi"}}, FilePart{"a.bmp", "image/bmp", QByteArray("BM") + QByteArray(50, 'b')},
         400, "unsupported_attachment"},
        {"one byte over 8 MiB", {{"body", "Hi"}},
         FilePart{"big.png", "image/png", pngHead + QByteArray(largestAttachment + 1 - pngHead.size(), 'x')}, 413,
         "attachment_too_large"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.trace);
        const Answer refused = create(c.fields, c.file);
        EXPECT_EQ(refused.status, c.status);
        EXPECT_EQ(refused.errorCode(), QString::fromUtf8(c.code));
    }
    // Still the seven of the seed, so no refused form left a ticket behind. This has to come
    // before the accepted forms below, which add to the list.
    EXPECT_EQ(tickets().size(), 7);
    // Exactly 8 MiB is taken, a document as well.
    EXPECT_EQ(create({{"body", "Hi"}}, FilePart{"max.png", "image/png", pngHead + QByteArray(largestAttachment - pngHead.size(), 'x')})
                  .status,
              201);
    // The content starts with the marker of a PDF, in keeping with its declared type.
    EXPECT_EQ(create({{"body", "Hi"}}, FilePart{"r.pdf", "application/pdf", "%PDF-1.4 x"}).status, 201);
}

// Runs the same requests before and after the switch. The first half shows that refunds and the
// read route work by default, without which the refusals afterwards would prove nothing about the
// switch.
TEST_F(StandinSupport, TheSwitchRefusesRefundsAndDropsTheReadRoute) {
    EXPECT_EQ(create({{"body", "Refund"}, {"category", "refund"}}).status, 201);
    EXPECT_EQ(post(QStringLiteral("/v1/support/tickets/tk-701/read"), {}, token_).status, 200);
    EXPECT_FALSE(ticket(QStringLiteral("tk-701"))["unread"].toBool());
    standin().configure({{"support_refund_refused", 1}});
    const Answer refused = create({{"body", "Refund"}, {"category", "refund"}});
    EXPECT_EQ(refused.status, 422);
    EXPECT_EQ(refused.errorCode(), QStringLiteral("invalid_category"));
    // Another category still passes, so the switch narrows the accepted categories and does not
    // stop creation.
    EXPECT_EQ(create({{"body", "Refund"}, {"category", "billing"}}).status, 201);
    // tk-703 is a conversation of the seed, so this 404 comes from the route having gone and not
    // from an unknown id.
    EXPECT_EQ(post(QStringLiteral("/v1/support/tickets/tk-703/read"), {}, token_).status, 404);
}

// The steps build on each other: they all act on tk-703, and the reply is sent after it was solved
// and reopened.
TEST_F(StandinSupport, SolveReopenRateAndReply) {
    const QString base = QStringLiteral("/v1/support/tickets/tk-703/");
    EXPECT_EQ(post(base + "solve", {}, token_).at("ticket.status").toString(), QStringLiteral("solved"));
    EXPECT_EQ(post(base + "reopen", {}, token_).at("ticket.status").toString(), QStringLiteral("open"));
    // The nearest scores outside the accepted range of 1 to 5; the loop after this one takes the
    // two ends of the range.
    for (const int score : {0, 6}) {
        const Answer refused = post(base + "rate", {{"score", score}}, token_);
        EXPECT_EQ(refused.status, 422) << score;
        EXPECT_EQ(refused.errorCode(), QStringLiteral("invalid_request"));
    }
    for (const int score : {1, 5}) EXPECT_EQ(post(base + "rate", {{"score", score}}, token_).at("ticket.csat_score").toInt(), score);

    const Answer sent = form(base + "messages", {{"body", "Still slow"}});
    ASSERT_EQ(sent.status, 201);
    EXPECT_EQ(sent.at("message.body").toString(), QStringLiteral("Still slow"));
    // A reply from the user hands the turn to support, so the status moves on from the "open" that
    // reopening gave it.
    EXPECT_EQ(ticket(QStringLiteral("tk-703"))["status"].toString(), QStringLiteral("waiting_admin"));
    // A closed conversation takes no reply.
    const Answer closed = post(QStringLiteral("/v1/support/tickets/tk-705/messages"), {{"body", "Hello?"}}, token_);
    EXPECT_EQ(closed.status, 409);
    EXPECT_EQ(closed.errorCode(), QStringLiteral("ticket_closed"));
    EXPECT_EQ(get(QStringLiteral("/v1/support/tickets/tk-999"), token_).status, 404);
}

TEST_F(StandinSupport, AReplyFromSupportMarksTheTicketUnreadAndIsPushed) {
    // The connection has to be open before the reply is made, since the test counts on receiving
    // the push over it. The token goes in the query of the address.
    RealtimeClient realtime(QUrl(standin().realtimeUrl().toString() + "?token=" + token_));
    ASSERT_TRUE(realtime.waitOpen());
    // The control route plays the part of support, so the account has to be named here instead of
    // following from a token.
    standin().control(QStringLiteral("support_reply"),
                      QJsonObject{{"account", demoEmail}, {"ticket", "tk-704"}, {"body", "Which address?"}});
    const QJsonObject replied = ticket(QStringLiteral("tk-704"));
    EXPECT_TRUE(replied["unread"].toBool());
    EXPECT_EQ(replied["status"].toString(), QStringLiteral("waiting_user"));
    // The reply counts as a change, which moves the ticket to the head of the list.
    EXPECT_EQ(tickets().at(0)["id"].toString(), QStringLiteral("tk-704"));
    const QJsonArray messages = get(QStringLiteral("/v1/support/tickets/tk-704"), token_).json["messages"].toArray();
    EXPECT_EQ(messages.last()["author"].toString(), QStringLiteral("admin"));
    EXPECT_EQ(messages.last()["body"].toString(), QStringLiteral("Which address?"));

    // Looks through the frames received so far and gives the first notification, or an empty
    // object while there is none. Frames of other types may come before it and are passed over.
    const auto pushed = [&] {
        for (const QJsonObject& frame : realtime.frames)
            if (frame["type"].toString() == QLatin1String("notification")) return frame;
        return QJsonObject();
    };
    // The push arrives on its own connection, independent of the answers read above, so it has to
    // be waited for.
    ASSERT_TRUE(test::waitUntil([&] { return !pushed().isEmpty(); }));
    const QJsonObject event = pushed();
    EXPECT_EQ(event["type"].toString(), QStringLiteral("notification"));
    EXPECT_EQ(event["kind"].toString(), QStringLiteral("ticket.reply"));
    EXPECT_EQ(event["payload"]["ticket_id"].toString(), QStringLiteral("tk-704"));
}

}  // namespace
