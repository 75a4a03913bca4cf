#include "platform/analytics.h"
#include "platform/launcher.h"

#include "support/log_capture.h"
#include "support/run_task.h"

#include <QString>
#include <gtest/gtest.h>

#include <string>
#include <vector>

using test::run;

namespace {

// Records what the handler would have been given, and starts nothing.
class RecordingOpener : public ::testing::Test {
protected:
    RecordingOpener() {
        Launcher::setOpener([this](const std::string& url, std::string& error) {
            opened.push_back(url);
            if (!fail) return true;
            error = "no handler";
            return false;
        });
    }
    ~RecordingOpener() override { Launcher::setOpener({}); }

    std::vector<std::string> opened;
    bool fail = false;
};

}  // namespace

TEST_F(RecordingOpener, WebAndMailAddressesAreHandedOnReEncoded) {
    const std::pair<const char*, const char*> cases[] = {
        {"https://www.orvane.example/news/launch", "https://www.orvane.example/news/launch"},
        {"  http://example.org/a b?q=1 2  ", "http://example.org/a%20b?q=1%202"},
        {"mailto:help@orvane.example", "mailto:help@orvane.example"},
        {"HTTPS://Example.org/\"x\"", "https://example.org/%22x%22"},
    };
    for (const auto& [address, handed] : cases) {
        SCOPED_TRACE(address);
        opened.clear();
        EXPECT_TRUE(run(Launcher::open(QString::fromUtf8(address))));
        ASSERT_EQ(opened.size(), 1u);
        EXPECT_EQ(opened[0], handed);
    }
}

TEST_F(RecordingOpener, BlankAndForeignAddressesAreRefusedAndNothingStarts) {
    test::LogCapture log;
    const char* cases[] = {"", "   ", "file:///C:/Windows/System32/calc.exe", "C:\\Windows\\notepad.exe",
                           "javascript:alert(1)", "ms-settings:privacy", "https://", "mailto:", "\\\\host\\share\\run.bat"};
    for (const char* address : cases) {
        SCOPED_TRACE(address);
        EXPECT_FALSE(run(Launcher::open(QString::fromUtf8(address))));
        EXPECT_FALSE(run(Launcher::openInApp(QString::fromUtf8(address))));
    }
    EXPECT_TRUE(opened.empty());
    EXPECT_TRUE(log.contains(QStringLiteral("launcher: refused an address of scheme \"file\"")));
}

TEST_F(RecordingOpener, AFailedStartIsLoggedWithSchemeAndHostOnly) {
    test::LogCapture log;
    fail = true;
    EXPECT_FALSE(run(Launcher::openInApp(QStringLiteral("https://www.orvane.example/signin?code=secret-42"))));
    EXPECT_TRUE(log.contains(QStringLiteral("launcher: could not open https://www.orvane.example (no handler)")));
    EXPECT_FALSE(log.contains(QStringLiteral("secret-42")));
    EXPECT_FALSE(log.contains(QStringLiteral("/signin")));
}

TEST(Analytics, TheStoredFlagZeroTurnsAnalyticsOff) {
    const std::pair<std::optional<QString>, bool> cases[] = {
        {QStringLiteral("0"), false}, {QStringLiteral("1"), true}, {QStringLiteral("no"), true}, {std::nullopt, true}};
    for (const auto& [stored, enabled] : cases) {
        SCOPED_TRACE(stored.value_or(QStringLiteral("<absent>")).toStdString());
        run(Analytics::shared().start(stored));
        EXPECT_EQ(Analytics::shared().enabled(), enabled);
    }
}

TEST(CrashReports, RecordAndBreadcrumbDoNothingWithoutABackEnd) {
    CrashReports::shared().record(QStringLiteral("boom"), QString(), {{QStringLiteral("k"), QStringLiteral("v")}}, QStringLiteral("test"));
    CrashReports::shared().breadcrumb(QStringLiteral("before start"));
    run(CrashReports::shared().start());
    EXPECT_FALSE(run(FirebaseHost::ensure()));
    EXPECT_TRUE(CrashReports::shared().enabled());
}
