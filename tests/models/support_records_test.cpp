/*
 * Pins how support tickets, messages and attachments turn server texts into fixed choices and how
 * they are worded. An unknown text falls back to a fixed value instead of failing, and the match
 * is by exact case. Attachment and message values are changed through copies, and a ticket's line
 * takes its age from the test clock.
 */
#include "models/support_message.h"
#include "models/support_ticket.h"

#include "support/test_clock.h"

#include <gtest/gtest.h>

using namespace Qt::Literals::StringLiterals;
using namespace std::chrono_literals;

TEST(SupportChoices, ParseByWireTextWithFixedDefaults) {
    EXPECT_EQ(SupportSeverity::parse(u"urgent"), SupportSeverity::urgent);
    EXPECT_EQ(SupportSeverity::parse(u"Urgent"), SupportSeverity::normal);
    EXPECT_EQ(SupportSeverity::parse(u""), SupportSeverity::normal);
    EXPECT_EQ(SupportCategory::parse(u"streaming"), SupportCategory::streaming);
    EXPECT_EQ(SupportCategory::parse(u"hardware"), SupportCategory::other);
    // Going through the whole list of values means that a new one whose wire text parse does not
    // know fails here.
    for (const auto value : SupportSeverity::all) EXPECT_EQ(SupportSeverity::parse(SupportSeverity(value).wireName()), value);
    for (const auto value : SupportCategory::all) EXPECT_EQ(SupportCategory::parse(SupportCategory(value).wireName()), value);
    EXPECT_EQ(SupportCategory(SupportCategory::other).label(), "Something else");
    EXPECT_EQ(SupportSeverity(SupportSeverity::urgent).hint(), "I can't use my phone at all");
}

TEST(SupportChoices, StatusAndAuthorFromTheirWireTexts) {
    // Several server words share one status, such as "pending" and "awaiting_customer" for
    // waitingUser. "Closed" with a capital is not recognised and lands on open, the fallback.
    struct Case { const char* text; SupportStatus status; };
    const Case cases[] = {
        {"open", SupportStatus::open},          {"new", SupportStatus::open},
        {"waiting_user", SupportStatus::waitingUser}, {"awaiting_customer", SupportStatus::waitingUser},
        {"pending", SupportStatus::waitingUser},      {"waiting_admin", SupportStatus::waitingAdmin},
        {"awaiting_agent", SupportStatus::waitingAdmin}, {"waiting_support", SupportStatus::waitingAdmin},
        {"solved", SupportStatus::solved},      {"resolved", SupportStatus::solved},
        {"closed", SupportStatus::closed},      {"Closed", SupportStatus::open},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(SupportStatus::parse(QString::fromUtf8(c.text)), c.status);
    }
    EXPECT_EQ(SupportStatus(SupportStatus::waitingUser).label(), "Waiting on you");
    // Three words stand for the team. The fallback is user, so a team word in another case, like
    // "Admin", counts as the user's own.
    for (const char* team : {"admin", "agent", "staff"}) EXPECT_EQ(SupportAuthor::parse(QString::fromUtf8(team)), SupportAuthor::admin);
    EXPECT_EQ(SupportAuthor::parse(u"system"), SupportAuthor::system);
    EXPECT_EQ(SupportAuthor::parse(u"Admin"), SupportAuthor::user);
}

TEST(SupportAttachmentName, FileNameElseByContentType) {
    struct Case { const char* type; const char* name; bool image; };
    // Without a file name the content type decides: a picture, a known document type with its
    // extension, or plain "File". "Image/png" matches nothing because of its capital, so it is no
    // image either.
    const Case cases[] = {
        {"image/webp", "Picture", true},
        {"image/png", "Picture", true},
        {"application/octet-stream", "File", false},
        {"application/pdf", "Document.pdf", false},
        {"application/vnd.openxmlformats-officedocument.spreadsheetml.sheet", "Spreadsheet.xlsx", false},
        {"text/plain", "Notes.txt", false},
        {"text/csv", "Data.csv", false},
        {"Image/png", "File", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.type);
        SupportAttachment attachment{.contentType = QString::fromUtf8(c.type)};
        EXPECT_EQ(attachment.displayName(), QString::fromUtf8(c.name));
        EXPECT_EQ(attachment.isImage(), c.image);
        // A file name, once there, replaces the name made from the type, even for a picture.
        attachment.fileName = u"report.pdf"_s;
        EXPECT_EQ(attachment.displayName(), "report.pdf");
    }
}

TEST(SupportAttachmentBytes, NoneKeepsTheOldBytes) {
    const SupportAttachment attachment{.id = u"a1"_s, .bytes = QByteArray("old")};
    EXPECT_EQ(attachment.withBytes(QByteArray("new")).bytes, QByteArray("new"));
    // No new bytes means keep what is there, not clear it. The source is const and used again on
    // each line, so every result is a separate copy.
    EXPECT_EQ(attachment.withBytes(std::nullopt).bytes, QByteArray("old"));
    EXPECT_EQ(attachment.withBytes(QByteArray("new")).id, "a1");

    const SupportMessage withFile{.id = u"m1"_s, .attachment = attachment};
    EXPECT_EQ(withFile.withAttachmentBytes(QByteArray("png")).attachment->bytes, QByteArray("png"));
    // Bytes for a message without an attachment are dropped; they do not create an attachment.
    const SupportMessage plain{.id = u"m2"_s};
    EXPECT_EQ(plain.withAttachmentBytes(QByteArray("png")).attachment, std::nullopt);
}

TEST(SupportTicketTexts, TitleAndLine) {
    TestClock clock;
    // With no dates set the line is the status alone, without a separator.
    SupportTicket ticket{.number = u"#42"_s, .subject = u"Phone will not start"_s, .status = SupportStatus::waitingAdmin};
    EXPECT_EQ(ticket.title(), "#42 · Phone will not start");
    EXPECT_EQ(ticket.line(), "Waiting on us");

    // The creation time serves only until there is an update time, which then takes its place.
    ticket.createdAt = clock.now().addSecs(-3 * 86400);
    EXPECT_EQ(ticket.line(), "Waiting on us · 3d ago");
    // 2 hours and 59 seconds is cut to whole hours, giving "2h ago".
    ticket.updatedAt = clock.now().addSecs(-2 * 3600 - 59);
    EXPECT_EQ(ticket.line(), "Waiting on us · 2h ago");

    // An empty number takes its separator with it.
    ticket.number.clear();
    EXPECT_EQ(ticket.title(), "Phone will not start");
}
