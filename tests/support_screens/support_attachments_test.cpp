/*
 * Covers the attachment part of a support ticket: the badge for documents, the picker widget that
 * switches between an attach button and a preview, and the coroutine that asks for a photo or a
 * file. Pick tests replace the system file dialog with a scripted answer, start the coroutine,
 * press a menu entry and read the result from a shared outcome. The script has to be in place
 * before the entry is pressed, because that is when the dialog is asked for.
 */
#include "support/support_attachments.h"

#include "platform/file_dialogs.h"
#include "widgets/app_icon_button.h"
#include "widgets/app_menu.h"
#include "widgets/app_menu_card.h"
#include "widgets/modal_fixtures.h"
#include "widgets/secondary_button.h"

#include "support/accessible.h"

#include <QBuffer>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

QByteArray pngBytes() {
    QImage image(60, 30, QImage::Format_RGB32);
    image.fill(QColor(30, 120, 200));
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// Answers the open-file dialog with one path, or cancels it, and notes the titles asked.
class AnsweredOpen {
public:
    // The script keeps a pointer to this object to record titles, so the object must outlive any
    // pick that may open the dialog.
    explicit AnsweredOpen(std::optional<QString> path) {
        FileDialogs::Script script;
        script.openFiles = [this, path](QString title, QString, bool) -> QCoro::Task<QStringList> {
            titles << title;
            // An empty list stands for a cancelled dialog.
            co_return path ? QStringList{*path} : QStringList();
        };
        FileDialogs::script(std::move(script));
    }
    // Replaces the script with an empty one, so no later dialog call reaches the destroyed object.
    ~AnsweredOpen() { FileDialogs::script({}); }
    // A copy would collect no titles, as the script points at the original, and its destructor
    // would remove the script while the original still needs it.
    AnsweredOpen(const AnsweredOpen&) = delete;
    AnsweredOpen& operator=(const AnsweredOpen&) = delete;

    QStringList titles;
};

// Tells the three endings of a pick apart once done is true: a picked file, a failure message, or
// neither when the user backed out.
struct PickOutcome {
    bool done = false;
    std::optional<PickedImage> picked;
    QString failure;
};

// Starts the pick and returns at its first suspension. The outcome is shared between the test and
// the coroutine, so it stays valid for whichever of them lasts longer.
std::shared_ptr<PickOutcome> startPick(QWidget* context) {
    auto outcome = std::make_shared<PickOutcome>();
    [](QWidget* anchor, std::shared_ptr<PickOutcome> out) -> QCoro::Task<> {
        try {
            out->picked = co_await pickSupportAttachment(anchor);
        } catch (const PickImageException& failure) {
            // The exception is turned into text here because the test does not await this
            // coroutine and could not catch it. Done is set after the try block, so a failed pick
            // also ends the wait.
            out->failure = failure.message();
        }
        out->done = true;
    }(context, outcome);
    return outcome;
}

AppMenuRoute* openMenu(QWidget* page) { return qobject_cast<AppMenuRoute*>(ModalRoute::topOf(page)); }

QStringList menuLabels(AppMenuRoute* menu) {
    QStringList labels;
    for (AppMenuRow* row : menu->findChildren<AppMenuRow*>()) labels << row->entry().label;
    return labels;
}

AppMenuRow* menuRow(AppMenuRoute* menu, const QString& label) {
    for (AppMenuRow* row : menu->findChildren<AppMenuRow*>())
        if (row->entry().label == label) return row;
    return nullptr;
}

TEST(FileBadge, ShowsTheExtensionInCapitalsUpToFourCharacters) {
    struct Case {
        const char* name;
        const char* label;
    };
    // Only the part after the last dot counts, so archive.tar.gz gives GZ. Four characters still
    // fit, as in XLSX, while the five of mpeg4 give an empty label instead of a shortened one. A
    // leading dot counts too: .log gives LOG.
    const Case cases[] = {
        {"REPORT.PDF", "PDF"}, {"notes.txt", "TXT"},   {"sheet.xlsx", "XLSX"}, {"archive.tar.gz", "GZ"},
        {"movie.mpeg4", ""},   {"no-extension", ""},  {"trailing.", ""},      {".log", "LOG"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FileBadge badge(QString::fromUtf8(c.name));
        EXPECT_EQ(badge.label(), QString::fromUtf8(c.label));
        EXPECT_EQ(badge.size(), QSize(FileBadge::side, FileBadge::side));
    }
}

TEST(AttachmentPicker, WithoutBytesItIsTheAttachButtonThatPicksUnderItself) {
    ModalWindow w;
    QWidget* pickedFrom = nullptr;
    auto* picker = new AttachmentPicker(std::nullopt, {}, [&](QWidget* context) { pickedFrom = context; }, [] {},
                                        &w.window);
    w.window.layout()->addWidget(picker);
    test::drainEvents();
    ASSERT_TRUE(picker->attachButton());
    EXPECT_EQ(picker->removeButton(), nullptr);
    EXPECT_EQ(test::findNamed(w.window, AttachmentPicker::attachLabel), picker->attachButton());
    QTest::mouseClick(picker->attachButton(), Qt::LeftButton, {}, picker->attachButton()->rect().center());
    // The callback receives the button itself, which gives the menu its anchor.
    EXPECT_EQ(pickedFrom, picker->attachButton());
}

TEST(AttachmentPicker, TheBytesDecideBetweenBadgeAndPicture) {
    ModalWindow w;
    int removed = 0;
    // The header is 9 bytes, so the total is 2057 bytes, shown as 2 KB.
    const QByteArray pdf = QByteArray("%PDF-1.7\n") + QByteArray(2048, 'x');
    auto* picker = new AttachmentPicker(pdf, QStringLiteral("REPORT.PDF"), [](QWidget*) {}, [&] { ++removed; },
                                        &w.window);
    w.window.layout()->addWidget(picker);
    test::drainEvents();
    ASSERT_TRUE(picker->badge());
    EXPECT_EQ(picker->badge()->label(), QStringLiteral("PDF"));
    EXPECT_EQ(picker->nameText(), QStringLiteral("REPORT.PDF"));
    EXPECT_EQ(picker->sizeText(), QStringLiteral("2 KB"));
    EXPECT_EQ(picker->attachButton(), nullptr);

    QWidget* remove = test::findNamed(w.window, AttachmentPicker::removeLabel);
    ASSERT_TRUE(remove);
    EXPECT_EQ(remove, picker->removeButton());
    // The remove button must stay at least 34 pixels each way, so that it is easy to hit.
    EXPECT_GE(remove->width(), 34);
    EXPECT_GE(remove->height(), 34);
    QTest::mouseClick(remove, Qt::LeftButton, {}, remove->rect().center());
    EXPECT_EQ(removed, 1);

    // Picture bytes under a document's name are a picture; a name without a document type too.
    picker->setAttachment(pngBytes(), QStringLiteral("report.pdf"));
    test::drainEvents();
    EXPECT_EQ(picker->badge(), nullptr);
    EXPECT_EQ(picker->nameText(), QStringLiteral("report.pdf"));
    // Bytes that are no picture are not enough for a document: the name needs a document extension
    // as well, in either case, as table.CSV shows.
    EXPECT_FALSE(AttachmentPicker::showsAsDocument(QByteArray("not a picture"), QStringLiteral("What I'm seeing")));
    EXPECT_TRUE(AttachmentPicker::showsAsDocument(QByteArray("a,b\n1,2\n"), QStringLiteral("table.CSV")));

    // Clearing the attachment brings the same widget back to its attach button, so one picker can
    // go through both states repeatedly.
    picker->setAttachment(std::nullopt, {});
    test::drainEvents();
    EXPECT_TRUE(picker->attachButton());
    EXPECT_EQ(picker->removeButton(), nullptr);
}

class PickSupportAttachment : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(folder.isValid()); }
    // Uses EXPECT because fatal assertions need a function returning void. The file is closed when
    // this returns, so its bytes are on disk before the pick reads them.
    QString write(const QString& name, const QByteArray& bytes) {
        QFile file(folder.filePath(name));
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        return file.fileName();
    }
    // Opens the menu under the page's button and presses the entry `label`.
    std::shared_ptr<PickOutcome> pickFromMenu(const QString& label) {
        auto outcome = startPick(w.page);
        test::drainEvents();
        AppMenuRoute* menu = openMenu(w.page);
        EXPECT_TRUE(menu);
        // The outcome is returned unfinished here; the failed expectation above has already marked
        // the test, and going on would use a null menu.
        if (!menu) return outcome;
        AppMenuRow* entry = menuRow(menu, label);
        EXPECT_TRUE(entry);
        if (entry) entry->activate();
        EXPECT_TRUE(test::waitUntil([&] { return outcome->done; }));
        return outcome;
    }

    ModalWindow w;
    QTemporaryDir folder;
};

TEST_F(PickSupportAttachment, TheMenuOpensUnderTheCallerAndADismissalGivesNothing) {
    // Installed although it should stay unused: its empty title list proves that Escape ended the
    // pick before any dialog.
    AnsweredOpen dialog(std::nullopt);
    auto outcome = startPick(w.page);
    test::drainEvents();
    AppMenuRoute* menu = openMenu(w.page);
    ASSERT_TRUE(menu);
    // The page is the caller, so the menu's top left corner belongs 4 pixels below the page's
    // bottom left corner.
    const QPoint corner = w.page->mapTo(&w.window, QPoint(0, w.page->height() + 4));
    EXPECT_EQ(menu->card()->mapTo(&w.window, QPoint(0, 0)), corner);
    EXPECT_EQ(menu->card()->width(), 220);
    EXPECT_EQ(menuLabels(menu), (QStringList{QStringLiteral("Photo"), QStringLiteral("File")}));
    w.key(Qt::Key_Escape);
    ASSERT_TRUE(test::waitUntil([&] { return outcome->done; }));
    EXPECT_FALSE(outcome->picked);
    EXPECT_TRUE(outcome->failure.isEmpty());
    EXPECT_TRUE(dialog.titles.isEmpty());   // no dialog was asked
}

TEST_F(PickSupportAttachment, FileGivesTheDocumentAndPhotoThePicture) {
    const QByteArray pdf("%PDF-1.4 report");
    {
        // Each block has its own dialog, whose destructor clears the script before the next block
        // installs another.
        AnsweredOpen dialog(write(QStringLiteral("REPORT.PDF"), pdf));
        auto outcome = pickFromMenu(QStringLiteral("File"));
        ASSERT_TRUE(outcome->picked);
        EXPECT_EQ(outcome->picked->bytes, pdf);
        // The name is the last part of the path, without the temporary folder.
        EXPECT_EQ(outcome->picked->fileName, QStringLiteral("REPORT.PDF"));
        EXPECT_EQ(dialog.titles, QStringList{QStringLiteral("Attach a file")});
    }
    {
        const QByteArray png = pngBytes();
        AnsweredOpen dialog(write(QStringLiteral("shot.png"), png));
        auto outcome = pickFromMenu(QStringLiteral("Photo"));
        ASSERT_TRUE(outcome->picked);
        EXPECT_EQ(outcome->picked->bytes, png);
        EXPECT_EQ(outcome->picked->fileName, QStringLiteral("shot.png"));
        EXPECT_EQ(dialog.titles, QStringList{QStringLiteral("Attach a picture")});
    }
    {
        AnsweredOpen dialog(std::nullopt);
        auto outcome = pickFromMenu(QStringLiteral("Photo"));
        EXPECT_FALSE(outcome->picked);
        EXPECT_TRUE(outcome->failure.isEmpty());
    }
}

TEST_F(PickSupportAttachment, APickFailureReachesTheCaller) {
    AnsweredOpen dialog(write(QStringLiteral("empty.pdf"), QByteArray()));
    auto outcome = pickFromMenu(QStringLiteral("File"));
    EXPECT_FALSE(outcome->picked);
    // A zero-byte file is refused with a message, which sets it apart from a cancelled pick, where
    // the failure text stays empty.
    EXPECT_EQ(outcome->failure, QStringLiteral("That file is empty."));
}

}  // namespace
