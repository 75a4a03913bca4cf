/*
 * Checks how the share, ticket and news records read the service's JSON, in particular where they
 * forgive odd input and where they throw DecodingFault. The records are built straight from JSON
 * text and then asked for single fields, since decoding happens in the accessors. The ticket tests
 * go from plain fields to an attachment, which a message assembles from several possible shapes,
 * and on to a whole thread. The thumbnail tests also depend on the site's base address, which
 * their fixture replaces while they run.
 */
#include "records/api_news_item.h"
#include "records/api_share.h"
#include "records/api_share_invite.h"
#include "records/api_ticket.h"
#include "records/api_ticket_message.h"
#include "records/api_ticket_thread.h"
#include "site.h"

#include "support/json_text.h"

#include <gtest/gtest.h>

using namespace Qt::Literals::StringLiterals;

TEST(ApiShareRecord, ReadsTheShareAndItsLooseFlag) {
    const ApiShare share(json(R"({"id": "s1", "account_number": 492912345678, "invite_url": "https://x.io/i/1",
        "from_transfer": "true", "accepted_at": "2025-03-01T10:00:00Z"})"));
    EXPECT_EQ(share.id(), "s1");
    // The answer carries no status, so this is the default.
    EXPECT_EQ(share.status(), "pending");
    // The number does not fit in 32 bits, so it must stay a 64-bit integer all the way.
    EXPECT_EQ(share.accountNumber(), 492912345678LL);
    EXPECT_EQ(share.inviteUrl(), "https://x.io/i/1");
    EXPECT_TRUE(share.fromTransfer());
    EXPECT_TRUE(share.acceptedAt().has_value());

    // The loose flag accepts the text "true" but not the number 1.
    EXPECT_FALSE(ApiShare(json(R"({"from_transfer": 1})")).fromTransfer());
    EXPECT_THROW(ApiShare(QJsonObject{}).id(), DecodingFault);
    // A text is not parsed as an account number; it faults.
    EXPECT_THROW(ApiShare(json(R"({"account_number": "4929 1234 5678"})")).accountNumber(), DecodingFault);

    const ApiShareInvite invite(json(R"({"device_name": "Pixel", "owner_email": "o@x.io"})"));
    EXPECT_EQ(invite.status(), "pending");
    EXPECT_EQ(invite.deviceName(), "Pixel");
    EXPECT_EQ(invite.expiresAt(), std::nullopt);
}

// A number is truncated, so 42.9 gives "#42"; a text is trimmed and keeps a hash it already has.
// Blank, null, boolean and absent values give an empty text, never a lone "#".
TEST(ApiTicketNumber, AlwaysOneLeadingHash) {
    struct Case { const char* ticket; const char* number; };
    const Case cases[] = {
        {R"({"number": 42})", "#42"},   {R"({"number": 42.9})", "#42"}, {R"({"number": " 42 "})", "#42"},
        {R"({"number": "#42"})", "#42"}, {R"({"number": "  "})", ""},   {R"({"number": null})", ""},
        {R"({"number": true})", ""},     {R"({})", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.ticket);
        EXPECT_EQ(ApiTicket(json(c.ticket)).number(), QString::fromUtf8(c.number));
    }
}

// A JSON number is truncated, so 4.8 gives 4, while a text must be a whole number, so "4.8" gives
// none. A number too large for int is clamped to the largest int.
TEST(ApiTicketCsatScore, NumbersAndDecimalTextsNeverAFault) {
    struct Case { const char* ticket; std::optional<int> score; };
    const Case cases[] = {
        {R"({"csat_score": "5"})", 5}, {R"({"csat_score": 4.8})", 4},    {R"({"csat_score": "4.8"})", std::nullopt},
        {R"({"csat_score": "five"})", std::nullopt}, {R"({"csat_score": true})", std::nullopt},
        {R"({"csat_score": null})", std::nullopt},   {R"({"csat_score": 1e30})", std::numeric_limits<int>::max()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.ticket);
        EXPECT_EQ(ApiTicket(json(c.ticket)).csatScore(), c.score);
    }
}

TEST(ApiTicketRecord, DefaultsAndStrictKeys) {
    const ApiTicket ticket(QJsonObject{});
    EXPECT_EQ(ticket.status(), "open");
    EXPECT_EQ(ticket.subject(), "");
    EXPECT_EQ(ticket.deviceId(), std::nullopt);
    EXPECT_FALSE(ticket.unread());
    // Unlike the number and the score, these keys fault on a value of the wrong kind.
    EXPECT_THROW(ApiTicket(json(R"({"invoice_id": 9})")).invoiceId(), DecodingFault);
    EXPECT_THROW(ApiTicket(json(R"({"unread": 1})")).unread(), DecodingFault);
}

// The first shape found decides, even if it yields nothing: an empty "attachment" object gives
// none although "attachment_id" is there. A shape of the wrong kind is passed over, so the text
// "a1" leads on to the list, of which only the first entry counts. An empty list, or one starting
// with a text, leads on to the loose keys.
TEST(ApiTicketMessageAttachment, ShapesAreTriedInOrder) {
    struct Case { const char* message; std::optional<QString> id; std::optional<QString> url; };
    const Case cases[] = {
        {R"({"attachment": {"id": "a1"}})", u"a1"_s, u""_s},
        {R"({"attachment": {"href": "https://x.io/a"}})", u""_s, u"https://x.io/a"_s},
        {R"({"attachment": {}, "attachment_id": "a9"})", std::nullopt, std::nullopt},
        {R"({"attachment": {"id": 7}, "attachments": [{"id": "a2"}]})", std::nullopt, std::nullopt},
        {R"({"attachment": "a1", "attachments": [{"id": "a2"}, {"id": "a3"}]})", u"a2"_s, u""_s},
        {R"({"attachments": [{"name": "x"}], "attachment_id": "a9"})", std::nullopt, std::nullopt},
        {R"({"attachments": [], "attachment_id": "a9"})", u"a9"_s, u""_s},
        {R"({"attachments": ["a2"], "attachment_url": "https://x.io/b"})", u""_s, u"https://x.io/b"_s},
        {R"({"attachment_id": "", "attachment_url": ""})", std::nullopt, std::nullopt},
        {R"({"attachment_id": 5})", std::nullopt, std::nullopt},
        {R"({})", std::nullopt, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.message);
        const auto attachment = ApiTicketMessage(json(c.message)).attachment();
        // A case sets both expectations or neither, so the id alone tells whether an attachment is
        // due. The check must be fatal, because a mismatch would dereference an empty optional
        // below.
        ASSERT_EQ(attachment.has_value(), c.id.has_value());
        if (!attachment) continue;
        EXPECT_EQ(attachment->id(), *c.id);
        EXPECT_EQ(attachment->url(), *c.url);
    }
}

// With no type or size on the message, the attachment falls back to image/png and 0 bytes.
TEST(ApiTicketMessageAttachment, LooseKeysCarryTheMessagesTypeAndSize) {
    const auto plain = ApiTicketMessage(json(R"({"attachment_url": "https://x.io/a"})")).attachment();
    ASSERT_TRUE(plain.has_value());
    EXPECT_EQ(plain->contentType(), "image/png");
    EXPECT_EQ(plain->sizeBytes(), 0);
    EXPECT_EQ(plain->filename(), std::nullopt);

    const auto typed = ApiTicketMessage(json(R"({"attachment_id": "a1", "content_type": "application/pdf",
        "size_bytes": 2048})")).attachment();
    EXPECT_EQ(typed->contentType(), "application/pdf");
    EXPECT_EQ(typed->sizeBytes(), 2048);

    // The attachment is made; its own accessor reports the mistyped value.
    const auto mistyped = ApiTicketMessage(json(R"({"attachment_id": "a1", "content_type": 3})")).attachment();
    ASSERT_TRUE(mistyped.has_value());
    EXPECT_THROW(mistyped->contentType(), DecodingFault);
}

TEST(ApiTicketAttachmentRecord, FilenameOfBlanksIsNone) {
    EXPECT_EQ(ApiTicketAttachment(json(R"({"filename": "   "})")).filename(), std::nullopt);
    EXPECT_EQ(ApiTicketAttachment(json(R"({"filename": ""})")).filename(), std::nullopt);
    // Blanks only decide whether there is a name; a real name is returned untrimmed.
    EXPECT_EQ(ApiTicketAttachment(json(R"({"filename": " a.png "})")).filename(), " a.png ");
    EXPECT_THROW(ApiTicketAttachment(json(R"({"filename": 3})")).filename(), DecodingFault);
    // Null falls through to "href", but a value of the wrong kind faults instead of falling
    // through.
    EXPECT_EQ(ApiTicketAttachment(json(R"({"url": null, "href": "h"})")).url(), "h");
    EXPECT_THROW(ApiTicketAttachment(json(R"({"url": 3, "href": "h"})")).url(), DecodingFault);
}

TEST(ApiTicketThreadAnswer, TicketObjectElseTheAnswerItself) {
    const auto thread = ApiTicketThread::fromAnswer(json(R"({"ticket": {"id": "t1"}, "messages": [
        {"id": "m1", "author": "agent"}, {"id": "m2"}]})"));
    EXPECT_EQ(thread.ticket.id(), "t1");
    ASSERT_EQ(thread.messages.size(), 2);
    EXPECT_EQ(thread.messages[0].author(), "agent");
    // A message without an author counts as the user's.
    EXPECT_EQ(thread.messages[1].author(), "user");

    // Without a "ticket" key the answer's own fields are the ticket's, and null messages read as
    // an empty list.
    const auto flat = ApiTicketThread::fromAnswer(json(R"({"id": "t2", "messages": null})"));
    EXPECT_EQ(flat.ticket.id(), "t2");
    EXPECT_TRUE(flat.messages.isEmpty());

    // A "ticket" that is not an object faults; it is not treated as the flat form.
    EXPECT_THROW(ApiTicketThread::fromAnswer(json(R"({"ticket": "t1"})")), DecodingFault);
    EXPECT_THROW(ApiTicketThread::fromAnswer(json(R"({"messages": {}})")), DecodingFault);
}

// Relative thumbnail paths are resolved against the site's web base, so the tests pin it. Its
// trailing slash is deliberate input: joined with "/img/l.png" it must not give a double slash.
class ApiNewsItemThumbnails : public testing::Test {
protected:
    void SetUp() override {
        Site::Overrides overrides;
        overrides.webBase = u"https://site.test/"_s;
        Site::overrideForTests(overrides);
    }
    // The override is static state, so it is replaced with an empty one to keep this base out of
    // later tests.
    void TearDown() override { Site::overrideForTests({}); }
};

// One missing, empty or mistyped variant makes both accessors return none, without a fault. An
// absolute URL is kept as it is, even beside a relative one.
TEST_F(ApiNewsItemThumbnails, BothVariantsOrNone) {
    struct Case { const char* post; std::optional<QString> light; std::optional<QString> dark; };
    const Case cases[] = {
        {R"({"thumbnail": {"light": "/img/l.png", "dark": "/img/d.png"}})", u"https://site.test/img/l.png"_s,
         u"https://site.test/img/d.png"_s},
        {R"({"thumbnail": {"light": "https://cdn.x.io/l.png", "dark": "/img/d.png"}})", u"https://cdn.x.io/l.png"_s,
         u"https://site.test/img/d.png"_s},
        {R"({"thumbnail": {"light": "/img/l.png"}})", std::nullopt, std::nullopt},
        {R"({"thumbnail": {"light": "/img/l.png", "dark": ""}})", std::nullopt, std::nullopt},
        {R"({"thumbnail": {"light": "/img/l.png", "dark": 2}})", std::nullopt, std::nullopt},
        {R"({"thumbnail": "/img/l.png"})", std::nullopt, std::nullopt},
        {R"({})", std::nullopt, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.post);
        const ApiNewsItem post(json(c.post));
        EXPECT_EQ(post.thumbnailLight(), c.light);
        EXPECT_EQ(post.thumbnailDark(), c.dark);
    }
}

// An absent text is none, whereas a number in its place faults, unlike the thumbnails above.
TEST(ApiNewsItemRecord, OptionalTextsAreStrict) {
    const ApiNewsItem incident(json(R"({"slug": "outage", "kind": "incident", "state": "monitoring", "severity": "major",
        "started_at": "2025-03-01T08:00:00Z"})"));
    EXPECT_EQ(incident.state(), "monitoring");
    EXPECT_EQ(incident.summary(), std::nullopt);
    EXPECT_TRUE(incident.startedAt().has_value());
    EXPECT_THROW(ApiNewsItem(json(R"({"severity": 2})")).severity(), DecodingFault);
}
