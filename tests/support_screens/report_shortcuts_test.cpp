#include "support/report_device_problem.h"
#include "support/report_streaming_problem.h"

#include "shell/settings_dialog.h"
#include "shell/shell_fixture.h"
#include "support/new_ticket_sheet.h"
#include "support/run_task.h"
#include "support/support_attachments.h"
#include "util/detach.h"
#include "widgets/modal_fixtures.h"
#include "widgets/modal_route.h"
#include "widgets/primary_button.h"

#include <QBuffer>
#include <QImage>
#include <QJsonArray>
#include <QPointer>
#include <gtest/gtest.h>

namespace {

// Hidden sheets are skipped, so a closed sheet that still exists as a child does not count. Null
// means none is showing, which the tests also use as the sign that a sheet has gone.
NewTicketSheet* shownSheet(QWidget& window) {
    for (NewTicketSheet* sheet : window.findChildren<NewTicketSheet*>())
        if (sheet->isVisible()) return sheet;
    return nullptr;
}

// Encodes the same 40 by 24 picture in the named format, so two results differ in their encoding
// and not in what they show.
QByteArray encoded(const char* format) {
    QImage image(40, 24, QImage::Format_RGB32);
    image.fill(QColor(200, 60, 60));
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, format);
    return bytes;
}

TEST(ReportShortcuts, APhoneProblemNamesThePhoneAndASheetClosedUnsentOpensNothing) {
    ModalWindow w;
    bool done = false;
    // The page and the flag go in as parameters because a coroutine keeps its parameters in its
    // own frame. Captures would live in the temporary lambda, which is gone once this statement
    // ends, while the task is still suspended.
    detach(
        [](QWidget* page, bool& finished) -> QCoro::Task<> {
            co_await reportDeviceProblem(page, QStringLiteral("ph-1001"));
            finished = true;
        }(w.page, done),
        "test");
    ASSERT_TRUE(test::waitUntil([&] { return shownSheet(w.window) != nullptr; }));
    NewTicketSheet* sheet = shownSheet(w.window);
    EXPECT_EQ(sheet->category(), SupportCategory::device);
    EXPECT_EQ(sheet->deviceId(), QStringLiteral("ph-1001"));
    const QPointer<ModalRoute> route = ModalRoute::topOf(w.page);
    ASSERT_TRUE(route);
    route->close();
    ASSERT_TRUE(test::waitUntil([&] { return done; }));
    // Nothing else came up over the page: no conversation was opened.
    EXPECT_EQ(ModalRoute::topOf(w.page), nullptr);
}

}  // namespace

namespace test {
namespace {

class StreamingReport : public ShellTest {
protected:
    void SetUp() override {
        ShellTest::SetUp();
        signIn();
        // A fatal assertion inside a called function returns from that function only, so without
        // this check the shell would be opened after a failed sign-in.
        if (HasFatalFailure()) return;
        open();
    }
    NewTicketSheet* sheet() const { return shownSheet(*window); }
    QList<QJsonObject> created() { return standin().sentBodies(QLatin1StringView("POST"), QLatin1StringView("/v1/support/tickets")); }
    // Needs a visible sheet, since sheet() is used unchecked. It returns once the sheet has gone,
    // so callers can read the sent ticket next.
    void send() {
        QWidget* button = sheet()->sendButton();
        QTest::mouseClick(button, Qt::LeftButton, {}, button->rect().center());
        ASSERT_TRUE(waitUntil([&] { return !sheet(); }));
        drainEvents();
    }
    bool conversationShown() const {
        for (SettingsDialogRoute* dialog : window->findChildren<SettingsDialogRoute*>())
            if (dialog->isVisible()) return true;
        return false;
    }
};

TEST_F(StreamingReport, TheScreenGoesAlongAsWhatIAmSeeingNamedByItsBytes) {
    struct Case {
        const char* format;
        const char* filename;
        const char* type;
    };
    // The report call is given only bytes, never a format or a name, so the file name and content
    // type expected here have to come from the bytes themselves.
    const Case cases[] = {{"PNG", "screenshot.png", "image/png"}, {"JPEG", "screenshot.jpg", "image/jpeg"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.format);
        const QByteArray picture = encoded(c.format);
        auto report = watch(reportStreamingProblem(shell, QStringLiteral("ph-1001"), picture));
        ASSERT_TRUE(waitUntil([&] { return sheet() != nullptr; }));
        drainEvents();
        EXPECT_EQ(sheet()->category(), SupportCategory::streaming);
        EXPECT_EQ(sheet()->aboutLine(), QStringLiteral("About Work phone. A person reads this."));
        AttachmentPicker* preview = sheet()->attachmentPreview();
        ASSERT_TRUE(preview->isVisible());
        EXPECT_EQ(preview->nameText(), QStringLiteral("What I'm seeing"));
        // No badge means the attachment is previewed as a picture and not as a document.
        EXPECT_EQ(preview->badge(), nullptr);
        sheet()->messageField()->setText(QStringLiteral("Frozen picture"));
        send();
        const QList<QJsonObject> sent = created();
        // The list can still hold the ticket of the earlier pass, so the last entry is the one to
        // check.
        ASSERT_FALSE(sent.isEmpty());
        const QJsonObject part = sent.last()["attachment"].toObject();
        EXPECT_EQ(part["filename"].toString(), QLatin1String(c.filename));
        EXPECT_EQ(part["content_type"].toString(), QLatin1String(c.type));
        EXPECT_EQ(part["size"].toInt(), picture.size());
        EXPECT_EQ(sent.last()["device_id"].toString(), QStringLiteral("ph-1001"));
        EXPECT_EQ(sent.last()["category"].toString(), QStringLiteral("streaming"));
        // The new conversation opens over the shell.
        ASSERT_TRUE(waitUntil([&] { return conversationShown(); }));
        // The report stays pending while the conversation is open; closing the route below is what
        // lets it finish before the next case starts.
        EXPECT_FALSE(report->done);
        ModalRoute::topOf(shell)->close();
        ASSERT_TRUE(settled(report));
    }
}

TEST_F(StreamingReport, WithoutAPictureNothingIsAttached) {
    // No capture at all, and one that came back empty, which would only be a 0-byte file.
    const std::optional<QByteArray> pictures[] = {std::nullopt, QByteArray()};
    for (const std::optional<QByteArray>& picture : pictures) {
        SCOPED_TRACE(picture ? "empty" : "none");
        auto report = watch(reportStreamingProblem(shell, QStringLiteral("ph-1001"), picture));
        ASSERT_TRUE(waitUntil([&] { return sheet() != nullptr; }));
        drainEvents();
        // An empty array must act like no picture: the sheet holds no attachment, offers its
        // attach button, and the ticket body lacks the key altogether instead of carrying an empty
        // value.
        EXPECT_FALSE(sheet()->attachment());
        EXPECT_FALSE(sheet()->attachmentPreview()->isVisible());
        EXPECT_TRUE(sheet()->attachButton()->isVisible());
        sheet()->messageField()->setText(QStringLiteral("Stutters"));
        send();
        ASSERT_FALSE(created().isEmpty());
        EXPECT_FALSE(created().last().contains("attachment"));
        ASSERT_TRUE(waitUntil([&] { return conversationShown(); }));
        ModalRoute::topOf(shell)->close();
        ASSERT_TRUE(settled(report));
    }
}

TEST_F(StreamingReport, ACallerGoneWhileSendingGetsTheTicketButNoConversation) {
    // A separate child of the shell serves as the caller, so it can be deleted while the shell and
    // the sheet live on.
    auto* caller = new QWidget(shell);
    caller->show();
    auto report = watch(reportStreamingProblem(caller, QStringLiteral("ph-1001"), std::nullopt));
    ASSERT_TRUE(waitUntil([&] { return sheet() != nullptr; }));
    drainEvents();
    sheet()->messageField()->setText(QStringLiteral("Black screen"));
    // The order matters: the sheet is already up and filled in, so the caller vanishes between
    // opening and sending. The ticket must still go out exactly once, but with no caller left, no
    // conversation may open.
    delete caller;
    send();
    ASSERT_TRUE(settled(report));
    EXPECT_EQ(created().size(), 1);
    EXPECT_FALSE(conversationShown());
    EXPECT_EQ(ModalRoute::topOf(shell), nullptr);
}

}  // namespace
}  // namespace test
