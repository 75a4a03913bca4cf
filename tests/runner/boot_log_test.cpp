#include "boot_log.h"
#include "boot_log_file.h"

#include "platform/app_data_base.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>

namespace {

// Points the boot log at a folder of this test's own, and back afterwards.
class BootLogInto {
public:
    explicit BootLogInto(const QString& folder) { BootLog::setFolderForTests(folder.toStdString()); }
    ~BootLogInto() { BootLog::setFolderForTests(previous_); }

private:
    std::string previous_ = BootLog::folder();
};

// Sets or unsets one environment variable for the scope.
class ScopedEnv {
public:
    ScopedEnv(const char* name, std::optional<std::string> value) : name_(name) {
        if (const char* old = std::getenv(name)) previous_ = old;
        if (value) {
            ::setenv(name, value->c_str(), 1);
        } else {
            ::unsetenv(name);
        }
    }
    ~ScopedEnv() {
        if (previous_) {
            ::setenv(name_, previous_->c_str(), 1);
        } else {
            ::unsetenv(name_);
        }
    }

private:
    const char* name_;
    std::optional<std::string> previous_;
};

QByteArray readAll(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

}  // namespace

TEST(BootLogLine, FormatsTimeProcessAndText) {
    struct Case {
        native::LocalTime time;
        unsigned long pid;
        const char* text;
        const char* line;
    };
    const Case cases[] = {
        {{9, 41, 7, 52}, 12345, "plugins registered", "09:41:07.052 [native/12345] plugins registered\n"},
        {{0, 0, 0, 0}, 1, "", "00:00:00.000 [native/1] \n"},
        {{23, 59, 59, 999}, 4294967295ul, "first frame; showing the window",
         "23:59:59.999 [native/4294967295] first frame; showing the window\n"},
        {{12, 5, 9, 7}, 77, "wWinMain entered: \xc3\xbc ", "12:05:09.007 [native/77] wWinMain entered: \xc3\xbc \n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        EXPECT_EQ(BootLog::line(c.time, c.pid, c.text), c.line);
    }
}

TEST(BootLogLine, EntryListsEveryArgumentFollowedByABlank) {
    EXPECT_EQ(BootLog::entryText({}), "wWinMain entered: ");
    EXPECT_EQ(BootLog::entryText({"--viewer", "--title", "Pixel 7"}), "wWinMain entered: --viewer --title Pixel 7 ");
    EXPECT_EQ(BootLog::entryText({"a", "", "b"}), "wWinMain entered: a  b ");
}

TEST(BootLogFile, AppendsWholeLinesAndCreatesTheFolderOwnerOnly) {
    QTemporaryDir root;
    const QString folder = root.path() + QStringLiteral("/share/RozorOdive");
    const BootLogInto into(folder);
    BootLog::write("creating the view controller");
    BootLog::write("plugins registered");

    const QString path = folder + u'/' + QString::fromStdString(std::string(BootLog::fileName));
    const auto lines = readAll(path).split('\n');
    ASSERT_EQ(lines.size(), 3);   // two lines and the empty rest after the last line feed
    EXPECT_TRUE(lines[0].endsWith("] creating the view controller"));
    EXPECT_TRUE(lines[1].endsWith("] plugins registered"));
    EXPECT_TRUE(lines[0].contains(QByteArray(" [native/") + QByteArray::number(qint64(native::processId())) + "] "));
    EXPECT_EQ(lines[2], "");
    const auto others = QFileDevice::ReadGroup | QFileDevice::WriteGroup | QFileDevice::ExeGroup |
                        QFileDevice::ReadOther | QFileDevice::WriteOther | QFileDevice::ExeOther;
    for (const QString& level : {root.path() + QStringLiteral("/share"), folder, path}) {
        SCOPED_TRACE(level.toStdString());
        EXPECT_EQ(QFileInfo(level).permissions() & others, QFileDevice::Permissions());
    }
}

TEST(BootLogFile, FailsQuietlyWhereItCannotWrite) {
    QTemporaryDir root;
    QFile blocker(root.path() + QStringLiteral("/file"));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    EXPECT_FALSE(native::appendLine("", "rozorodive-boot.log", "x\n"));
    EXPECT_FALSE(native::appendLine((root.path() + QStringLiteral("/file/RozorOdive")).toStdString(),
                                    "rozorodive-boot.log", "x\n"));
    const BootLogInto into(root.path() + QStringLiteral("/file/RozorOdive"));
    BootLog::write("nothing lands anywhere");   // and nothing is thrown
}

TEST(BootLogFile, LivesInTheApplicationsDataFolder) {
    struct Case {
        const char* name;
        std::optional<std::string> xdg;
        std::optional<std::string> home;
        std::string folder;
    };
    const Case cases[] = {
        {"XDG_DATA_HOME", "/data/me", "/home/me", "/data/me/RozorOdive"},
        {"relative XDG_DATA_HOME is ignored", "data", "/home/me", "/home/me/.local/share/RozorOdive"},
        {"HOME", std::nullopt, "/home/me", "/home/me/.local/share/RozorOdive"},
        {"neither", std::nullopt, std::nullopt, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const ScopedEnv xdg("XDG_DATA_HOME", c.xdg);
        const ScopedEnv home("HOME", c.home);
        EXPECT_EQ(native::bootLogFolder(), c.folder);
        const std::string application = platform::appDataBase();
        EXPECT_EQ(native::bootLogFolder(), application.empty() ? "" : application + "/RozorOdive");
    }
}
