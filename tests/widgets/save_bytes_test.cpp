/*
 * Runs saveBytes against scripted answers and against a real QFileDialog, and checks its result,
 * the file on disk and the log. An AnsweredDialog puts its script into FileDialogs for as long as
 * it lives, so it must exist before saveBytes is called. The last two tests install no script and
 * drive the dialog by hand: they start the coroutine, wait for the dialog to show, answer it, then
 * wait for the coroutine to finish.
 */
#include "widgets/save_bytes.h"

#include "platform/file_dialogs.h"

#include "support/log_capture.h"
#include "support/run_task.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// Answers the save dialog with `choice` and remembers what it was asked.
class AnsweredDialog {
public:
    // The script holds this, so the object must stay where it is until the destructor takes the
    // script out; hence no copies.
    explicit AnsweredDialog(std::optional<QString> choice) {
        FileDialogs::Script script;
        script.saveAs = [this, choice](QString title, QString name) -> QCoro::Task<std::optional<QString>> {
            asked << title << name;
            co_return choice;
        };
        FileDialogs::script(std::move(script));
    }
    ~AnsweredDialog() { FileDialogs::script({}); }
    AnsweredDialog(const AnsweredDialog&) = delete;
    AnsweredDialog& operator=(const AnsweredDialog&) = delete;

    QStringList asked;
};

QByteArray contents(const QString& path) {
    QFile file(path);
    // The marker tells a file that can't be opened from one that is empty.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

}  // namespace

TEST(SaveBytes, WritesWhereTheUserChoseAndReplacesAnOlderFileWhole) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("invoice.pdf"));
    QFile older(path);
    ASSERT_TRUE(older.open(QIODevice::WriteOnly));
    // 24 bytes against the 8 saved below: a write that didn't cut the file would leave 16 old
    // bytes behind.
    older.write("an older and longer file");
    older.close();

    AnsweredDialog dialog(path);
    EXPECT_TRUE(test::run(saveBytes(nullptr, QByteArray("%PDF-1.7"), QStringLiteral("Save invoice.pdf"),
                                    QStringLiteral("invoice.pdf"))));
    EXPECT_EQ(dialog.asked, (QStringList{QStringLiteral("Save invoice.pdf"), QStringLiteral("invoice.pdf")}));
    EXPECT_EQ(contents(path), QByteArray("%PDF-1.7"));
    // Hidden files are listed too, so a temporary file left beside the target would show.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("invoice.pdf")});
}

TEST(SaveBytes, ACancelledDialogWritesNothing) {
    QTemporaryDir dir;
    AnsweredDialog dialog(std::nullopt);
    EXPECT_FALSE(test::run(saveBytes(nullptr, QByteArray("x"), QStringLiteral("Save a.txt"), QStringLiteral("a.txt"))));
    EXPECT_TRUE(QDir(dir.path()).isEmpty());
}

TEST(SaveBytes, AFailedWriteAnswersFalseAndIsLoggedByNameOnly) {
    QTemporaryDir dir;
    // The folder is not created here, which makes the write fail.
    const QString path = dir.filePath(QStringLiteral("missing-folder/report.txt"));
    test::LogCapture log;
    AnsweredDialog dialog(path);
    EXPECT_FALSE(test::run(saveBytes(nullptr, QByteArray("x"), QStringLiteral("Save report.txt"), QStringLiteral("report.txt"))));
    EXPECT_FALSE(QFile::exists(path));
    ASSERT_EQ(log.lines().size(), 1);
    EXPECT_TRUE(log.lines().first().startsWith(QStringLiteral("save file: could not write report.txt ("))) << log.lines().first().toStdString();
    EXPECT_FALSE(log.lines().first().contains(dir.path()));
}

TEST(SaveBytes, ASuggestedNameCannotPickTheFolder) {
    AnsweredDialog dialog(std::nullopt);
    test::run(saveBytes(nullptr, QByteArray("x"), QStringLiteral("Save"), QStringLiteral("../../etc/passwd")));
    // Each of the three slashes becomes an underscore and the dots stay, which leaves a plain file
    // name with no folder part.
    EXPECT_EQ(dialog.asked.value(1), QStringLiteral(".._.._etc_passwd"));
}

// The system's own dialog, answered as a user would.
TEST(SaveBytes, TheSystemDialogProposesTheNameAndSavesWhereTheUserSays) {
    QTemporaryDir dir;
    QWidget window;
    window.show();
    bool answered = false;
    bool saved = false;
    // Named rather than called in place: the coroutine reaches its captures through this closure,
    // which must outlive it.
    auto saving = [&]() -> QCoro::Task<> {
        saved = co_await saveBytes(&window, QByteArray("hello"), QStringLiteral("Save notes.txt"), QStringLiteral("notes.txt"));
        answered = true;
    };
    auto running = saving();
    QFileDialog* dialog = nullptr;
    ASSERT_TRUE(test::waitUntil([&] {
        dialog = window.findChild<QFileDialog*>();
        return dialog && dialog->isVisible();
    }));
    EXPECT_EQ(dialog->windowTitle(), QStringLiteral("Save notes.txt"));
    EXPECT_EQ(dialog->acceptMode(), QFileDialog::AcceptSave);
    EXPECT_TRUE(dialog->selectedFiles().value(0).endsWith(QStringLiteral("/notes.txt")));
    const QString path = dir.filePath(QStringLiteral("notes.txt"));
    dialog->selectFile(path);
    // accept() is protected in QFileDialog but public in QDialog; being virtual, it still runs the
    // file dialog's own version.
    static_cast<QDialog*>(dialog)->accept();   // as the Save button does
    ASSERT_TRUE(test::waitUntil([&] { return answered; }));
    EXPECT_TRUE(saved);
    EXPECT_EQ(contents(path), QByteArray("hello"));
}

TEST(SaveBytes, TheSystemDialogRejectedAnswersFalse) {
    QWidget window;
    window.show();
    // Empty until the coroutine ends, so a false answer can be told from none yet.
    std::optional<bool> saved;
    auto saving = [&]() -> QCoro::Task<> {
        saved = co_await saveBytes(&window, QByteArray("hello"), QStringLiteral("Save"), QStringLiteral("notes.txt"));
    };
    auto running = saving();
    QFileDialog* dialog = nullptr;
    ASSERT_TRUE(test::waitUntil([&] {
        dialog = window.findChild<QFileDialog*>();
        return dialog && dialog->isVisible();
    }));
    dialog->reject();
    ASSERT_TRUE(test::waitUntil([&] { return saved.has_value(); }));
    EXPECT_FALSE(*saved);
}
