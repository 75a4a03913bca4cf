#include "desktop/viewer_host.h"

#include "api/api_config.h"
#include "api/rozorodive_api.h"
#include "support/log_capture.h"
#include "support/run_task.h"
#include "storage/file_key_value_store.h"
#include "storage/local_store.h"
#include "support/standin_client_fixture.h"
#include "support/temp_app_data.h"
#include "support/test_clock.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

#include <csignal>
#include <sys/types.h>

// The host against a scripted child (tests/desktop/helpers/viewer_fake_child.cpp) that records
// every line it receives; the watchdog runs on the test clock.

namespace {

using namespace std::chrono_literals;
using test::run;
using test::waitUntil;

// Common ground for the host tests. The children of one test append to one record file, so
// received() mixes their lines in the order they were written. The failure callback of host()
// writes into this fixture, so a host must not outlive it; the tests keep theirs in a local
// variable.
class ViewerHostTest : public testing::Test {
protected:
    // An open needs an access token to hand over. This one turns up again as "token-1" in the open
    // lines the tests expect.
    ViewerHostTest() { api.adoptBorrowedSession(QStringLiteral("token-1")); }

    // The script and the record file lead the child's arguments; whatever the host adds comes
    // after them, which is why the child reads its further arguments from the fourth on.
    std::unique_ptr<ViewerHost> host(const QString& script) {
        auto made = std::make_unique<ViewerHost>(
            api, true, ViewerLaunch{QStringLiteral(VIEWER_FAKE_CHILD), {script, recordFile()}});
        // Phone and reason go into one string, so comparing the whole list also checks that
        // nothing else was reported.
        made->onFailure = [this](const QString& phoneId, const QString& reason) { failures << phoneId + QStringLiteral(": ") + reason; };
        return made;
    }
    QString recordFile() const { return folder.filePath(QStringLiteral("received.txt")); }
    // Every line the children received, in order.
    QStringList received() const {
        // The file is read afresh at each call. Until a child has created it the list is empty, so
        // a caller can poll for a count from the start. Skipping empty parts drops the piece after
        // the last line feed.
        QFile file(recordFile());
        if (!file.open(QIODevice::ReadOnly)) return {};
        return QString::fromUtf8(file.readAll()).split(u'\n', Qt::SkipEmptyParts);
    }
    // For log lines that depend on a child's output or exit, which reach the host some time later.
    // Lines written during a call that has already finished are checked with log.contains
    // directly.
    bool logged(const QString& text) {
        return waitUntil([&] { return log.contains(text); });
    }

    TestClock clock;
    test::LogCapture log;
    QTemporaryDir folder;
    RozorOdiveApi api;
    QStringList failures;
};

// The line that is not JSON leaves the child under the short limit. The test waits until the host
// has logged it before moving the clock; otherwise the window could be closed before the line was
// read, and nothing would be shown about how it counts.
TEST_F(ViewerHostTest, AChildThatNeverSpeaksIsClosedAfter45s) {
    auto viewers = host(QStringLiteral("garbage"));
    ASSERT_TRUE(run(viewers->open(QStringLiteral("ph-1"), QStringLiteral("Work phone"))));
    EXPECT_TRUE(log.contains(QStringLiteral("viewer window: started ")));
    // Not JSON: logged as it is, and not speaking.
    ASSERT_TRUE(logged(QStringLiteral("viewer[ph-1] this is not json")));
    // One millisecond short, at 44.999s, the window must still be there; the next millisecond
    // makes 45s and closes it.
    clock.advance(ViewerHost::silentLimit - 1ms);
    EXPECT_EQ(viewers->openDeviceIds(), QStringList{"ph-1"});
    clock.advance(1ms);
    EXPECT_TRUE(log.contains(QStringLiteral("viewer window: ph-1 said nothing for 45s (spoke=false); closing it")));
    // The report and the removal happen while the clock advances, so they are checked without
    // waiting. The exit line needs the process to end and is waited for.
    EXPECT_EQ(failures, QStringList{"ph-1: it never started"});
    EXPECT_TRUE(viewers->openDeviceIds().isEmpty());
    EXPECT_TRUE(logged(QStringLiteral("viewer window: ph-1 window exited with")));
}

// One valid "log" message moves the child from the 45s limit to the 150s one. The first advance
// goes to 149.999s, well past 45s, and must report nothing; the last millisecond brings the
// report, with a reason other than that of a child that never spoke.
TEST_F(ViewerHostTest, AChildThatSpokeAndHangsIsClosedAfter150s) {
    auto viewers = host(QStringLiteral("log"));
    ASSERT_TRUE(run(viewers->open(QStringLiteral("ph-1"), QStringLiteral("Work phone"))));
    ASSERT_TRUE(logged(QStringLiteral("viewer[ph-1] hello from the child")));
    clock.advance(ViewerHost::spokenLimit - 1ms);
    EXPECT_TRUE(failures.isEmpty());
    clock.advance(1ms);
    EXPECT_EQ(failures, QStringList{"ph-1: it started but never showed a picture"});
}

// Ready ends the watch: 10 minutes is 600s, four times the longer limit, and the window stays. The
// counter is connected before the open so that the change made by registering is counted too.
TEST_F(ViewerHostTest, AReadyChildIsKeptThoughSilentForTenMinutes) {
    auto viewers = host(QStringLiteral("ready"));
    int changes = 0;
    QObject::connect(viewers.get(), &ViewerHost::changed, [&] { ++changes; });
    ASSERT_TRUE(run(viewers->open(QStringLiteral("ph-1"), QStringLiteral("Work phone"))));
    ASSERT_TRUE(waitUntil([&] { return viewers->isReady(QStringLiteral("ph-1")); }));
    EXPECT_EQ(changes, 2);   // registered, ready
    clock.advance(10min);
    EXPECT_TRUE(failures.isEmpty());
    EXPECT_EQ(viewers->openDeviceIds(), QStringList{"ph-1"});
}

// The "log" script never says it is ready, so the phone is still starting at the second open.
// Being registered is enough for the host to send "focus" instead of starting another child.
TEST_F(ViewerHostTest, OpeningAStartingPhoneOnlyFocusesIt) {
    auto viewers = host(QStringLiteral("log"));
    ASSERT_TRUE(run(viewers->open(QStringLiteral("ph-1"), QStringLiteral("Work phone"))));
    ASSERT_TRUE(run(viewers->open(QStringLiteral("ph-1"), QStringLiteral("Work phone"))));
    ASSERT_TRUE(waitUntil([&] { return received().size() == 2; }));
    EXPECT_EQ(received().last(), "{\"type\":\"focus\"}");
    // One child, told to open once and then to come forward.
    EXPECT_EQ(received().filter(QStringLiteral("\"type\":\"open\"")).size(), 1);
    EXPECT_FALSE(viewers->isReady(QStringLiteral("ph-1")));
}

// The cascade number is the count of registered windows with the new one included, not a running
// total. Here ph-1 gets 1 and ph-2 gets 2; ph-1 then leaves, one window remains, and ph-3 gets 2
// again.
TEST_F(ViewerHostTest, CascadeCountsTheRegisteredWindows) {
    auto viewers = host(QStringLiteral("exit-on-focus"));
    ASSERT_TRUE(run(viewers->open(QStringLiteral("ph-1"), QStringLiteral("One"))));
    ASSERT_TRUE(run(viewers->open(QStringLiteral("ph-2"), QStringLiteral("Two"))));
    ASSERT_TRUE(waitUntil([&] { return received().size() == 2; }));
    // Focus ends the first child; once it is gone, the next window is the second again.
    ASSERT_TRUE(run(viewers->open(QStringLiteral("ph-1"), QStringLiteral("One"))));
    // The host learns of the exit through its event loop. Opening ph-3 before that would still
    // count ph-1 and give 3.
    ASSERT_TRUE(waitUntil([&] { return viewers->openDeviceIds() == QStringList{"ph-2"}; }));
    ASSERT_TRUE(run(viewers->open(QStringLiteral("ph-3"), QStringLiteral("Three"))));
    // Four lines: three opens and the one focus.
    ASSERT_TRUE(waitUntil([&] { return received().size() == 4; }));
    const QString base = ApiConfig::baseUrl();
    const QStringList opens = received().filter(QStringLiteral("\"type\":\"open\""));
    ASSERT_EQ(opens.size(), 3);
    // The line is compared whole, so the order of its keys is fixed as well. It has no theme, as
    // none was broadcast.
    EXPECT_EQ(opens.filter(QStringLiteral("\"deviceId\":\"ph-1\"")).first(),
              QStringLiteral("{\"type\":\"open\",\"deviceId\":\"ph-1\",\"baseUrl\":\"%1\",\"accessToken\":\"token-1\",\"cascade\":1}").arg(base));
    EXPECT_TRUE(opens.filter(QStringLiteral("\"deviceId\":\"ph-2\"")).first().endsWith(QStringLiteral("\"cascade\":2}")));
    EXPECT_TRUE(opens.filter(QStringLiteral("\"deviceId\":\"ph-3\"")).first().endsWith(QStringLiteral("\"cascade\":2}")));
}

// A broadcast does two things: it reaches the window already open as a line of its own, and it is
// remembered for later opens. So ph-1's open line has no theme and ph-2's has one, placed between
// the token and the cascade number.
TEST_F(ViewerHostTest, ThemeGoesIntoOpenOnlyAfterABroadcast) {
    auto viewers = host(QStringLiteral("ready"));
    ASSERT_TRUE(run(viewers->open(QStringLiteral("ph-1"), QStringLiteral("One"))));
    viewers->broadcastTheme(QStringLiteral("light"));
    ASSERT_TRUE(run(viewers->open(QStringLiteral("ph-2"), QStringLiteral("Two"))));
    // The open of ph-1, the theme and the open of ph-2. Two processes write to the file, so the
    // checks look lines up by content and not by position.
    ASSERT_TRUE(waitUntil([&] { return received().size() == 3; }));
    const QStringList lines = received();
    EXPECT_FALSE(lines.filter(QStringLiteral("\"deviceId\":\"ph-1\"")).first().contains(QStringLiteral("theme")));
    EXPECT_TRUE(lines.contains(QStringLiteral("{\"type\":\"theme\",\"theme\":\"light\"}")));
    EXPECT_TRUE(lines.filter(QStringLiteral("\"deviceId\":\"ph-2\"")).first().contains(
        QStringLiteral("\"accessToken\":\"token-1\",\"theme\":\"light\",\"cascade\":2}")));
}

// This client has no session, unlike the fixture's. The open gives false and leaves no phone
// registered, although the child program itself could be started.
TEST_F(ViewerHostTest, WithoutATokenNothingStarts) {
    RozorOdiveApi signedOut;
    ViewerHost viewers(signedOut, true, ViewerLaunch{QStringLiteral(VIEWER_FAKE_CHILD), {QStringLiteral("ready"), recordFile()}});
    EXPECT_FALSE(run(viewers.open(QStringLiteral("ph-1"), QStringLiteral("One"))));
    EXPECT_TRUE(log.contains(QStringLiteral("viewer window: no access token to hand over")));
    EXPECT_TRUE(viewers.openDeviceIds().isEmpty());
}

// Two different refusals: the first host is told that windows are not supported and has a program
// that would run; the second is supported but its program does not exist. A failed start must not
// leave the phone registered, or a later open would try to focus a window that is not there.
TEST_F(ViewerHostTest, UnsupportedOrUnstartableOpensNothing) {
    ViewerHost unsupported(api, false, ViewerLaunch{QStringLiteral(VIEWER_FAKE_CHILD), {QStringLiteral("ready"), recordFile()}});
    EXPECT_FALSE(run(unsupported.open(QStringLiteral("ph-1"), QStringLiteral("One"))));
    ViewerHost missing(api, true, ViewerLaunch{folder.filePath(QStringLiteral("no-such-program")), {}});
    EXPECT_FALSE(run(missing.open(QStringLiteral("ph-1"), QStringLiteral("One"))));
    EXPECT_TRUE(log.contains(QStringLiteral("viewer window: could not start a second process: ")));
    EXPECT_TRUE(missing.openDeviceIds().isEmpty());
}

// The phones are forgotten at once, while the processes end later; that is why the list is checked
// directly and the exits are waited for.
TEST_F(ViewerHostTest, CloseAllEndsEveryWindow) {
    auto viewers = host(QStringLiteral("ready"));
    ASSERT_TRUE(run(viewers->open(QStringLiteral("ph-1"), QStringLiteral("One"))));
    ASSERT_TRUE(run(viewers->open(QStringLiteral("ph-2"), QStringLiteral("Two"))));
    viewers->closeAll();
    EXPECT_TRUE(viewers->openDeviceIds().isEmpty());
    EXPECT_TRUE(logged(QStringLiteral("viewer window: ph-1 window exited with")));
    EXPECT_TRUE(logged(QStringLiteral("viewer window: ph-2 window exited with")));
    // Closing again finds nothing to end.
    viewers->closeAll();
}

// A failure the child reports itself takes effect without any move of the clock. With no reason in
// the message the host supplies its own text, which the second case checks.
TEST_F(ViewerHostTest, AFailedChildIsKilledForgottenAndReported) {
    struct Case {
        const char* script;
        const char* reason;
    };
    const Case cases[] = {
        {"failed", "the phone fell over"},
        {"failed-bare", "it could not start"},
    };
    // Each round has a host of its own but shares the log and the failure list. Both are cleared
    // between rounds, or the first round's exit line would satisfy the wait of the second.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.script);
        failures.clear();
        auto viewers = host(QString::fromLatin1(c.script));
        ASSERT_TRUE(run(viewers->open(QStringLiteral("ph-1"), QStringLiteral("Work phone"))));
        ASSERT_TRUE(waitUntil([&] { return !failures.isEmpty(); }));
        EXPECT_EQ(failures, QStringList{QStringLiteral("ph-1: ") + QString::fromLatin1(c.reason)});
        EXPECT_TRUE(log.contains(QStringLiteral("viewer window: ph-1 failed: ") + QString::fromLatin1(c.reason)));
        EXPECT_TRUE(viewers->openDeviceIds().isEmpty());
        // The child waits for its input to end: only the kill ends it, which the log tells
        // from an exit of its own.
        ASSERT_TRUE(logged(QStringLiteral("viewer window: ph-1 window exited with")));
        EXPECT_TRUE(log.contains(QStringLiteral("viewer window: ph-1 window exited with signal 9")));
        // No watchdog outlives it.
        clock.advance(ViewerHost::spokenLimit);
        // A watchdog left running would have fired within these 150s and added a second entry.
        EXPECT_EQ(failures.size(), 1);
        log.clear();
    }
}

// The last words have no line feed, so a reader that waits for whole lines would lose them. The
// host must log what is left over from both outputs, and do so before the exit line, which the
// test therefore waits for first.
TEST_F(ViewerHostTest, ACrashingChildsUnendedLastLinesAreLogged) {
    auto viewers = host(QStringLiteral("crash"));
    ASSERT_TRUE(run(viewers->open(QStringLiteral("ph-1"), QStringLiteral("Work phone"))));
    ASSERT_TRUE(logged(QStringLiteral("viewer window: ph-1 window exited with 3")));
    const QStringList lines = log.lines();
    // Gives the place of the first log line that contains the text, or -1 when there is none. The
    // checks against 0 are needed beside those for order, since -1 would also count as before the
    // exit.
    const auto at = [&](const QString& text) { return lines.indexOf(lines.filter(text).value(0)); };
    EXPECT_GE(at(QStringLiteral("viewer[ph-1] about to fall")), 0);
    const qsizetype words = at(QStringLiteral("viewer[ph-1] last words"));
    const qsizetype breath = at(QStringLiteral("viewer[ph-1] stderr: dying breath"));
    const qsizetype exit = at(QStringLiteral("viewer window: ph-1 window exited with 3"));
    EXPECT_GE(words, 0);
    EXPECT_GE(breath, 0);
    EXPECT_LT(words, exit);
    EXPECT_LT(breath, exit);
    EXPECT_TRUE(viewers->openDeviceIds().isEmpty());
}

// An empty line is still logged, with nothing after the prefix, but it leaves the child under the
// 45s limit.
TEST_F(ViewerHostTest, ABlankLineIsLoggedAndIsNoSpeaking) {
    auto viewers = host(QStringLiteral("blank"));
    ASSERT_TRUE(run(viewers->open(QStringLiteral("ph-1"), QStringLiteral("Work phone"))));
    ASSERT_TRUE(logged(QStringLiteral("viewer[ph-1] ")));
    // The wait above is met by any line containing the prefix; this asks for a line that is the
    // bare prefix and nothing more.
    EXPECT_TRUE(log.lines().contains(QStringLiteral("viewer[ph-1] ")));
    clock.advance(ViewerHost::silentLimit);
    EXPECT_EQ(failures, QStringList{"ph-1: it never started"});
}

// Output on standard error needs no JSON to count as speaking, unlike plain text on standard
// output. At 45s nothing is reported yet.
TEST_F(ViewerHostTest, AStandardErrorLineCountsAsSpeaking) {
    auto viewers = host(QStringLiteral("stderr"));
    ASSERT_TRUE(run(viewers->open(QStringLiteral("ph-1"), QStringLiteral("Work phone"))));
    ASSERT_TRUE(logged(QStringLiteral("viewer[ph-1] stderr: a complaint")));
    clock.advance(ViewerHost::silentLimit);
    EXPECT_TRUE(failures.isEmpty());
    // The remaining 150s - 45s = 105s bring the clock to the longer limit exactly.
    clock.advance(ViewerHost::spokenLimit - ViewerHost::silentLimit);
    EXPECT_EQ(failures, QStringList{"ph-1: it started but never showed a picture"});
    EXPECT_TRUE(log.contains(QStringLiteral("viewer window: ph-1 said nothing for 150s (spoke=true); closing it")));
}

// Covers the gap between a child's end and the moment the host hears of it. closeAll then meets a
// registered phone whose process is gone, and must drop it without reporting a failure or a kill.
TEST_F(ViewerHostTest, CloseAllOnAnExitedChildOnlyForgetsIt) {
    auto viewers = host(QStringLiteral("exit-on-usr1"));
    ASSERT_TRUE(run(viewers->open(QStringLiteral("ph-1"), QStringLiteral("Work phone"))));
    const QString started = log.lines().filter(QStringLiteral("viewer window: started ")).value(0);
    // Split at spaces, "viewer window: started 4711" has the number in field 3, counted from 0.
    const pid_t pid = started.section(u' ', 3, 3).toInt();
    // Text that is not a number turns into 0, and kill with 0 would signal this test's whole
    // process group, so the test stops here first.
    ASSERT_GT(pid, 0);
    ASSERT_TRUE(waitUntil([&] { return viewers->isReady(QStringLiteral("ph-1")); }));   // its signal handler is in place
    ASSERT_EQ(::kill(pid, SIGUSR1), 0);
    // Until this process's event loop runs, the child stays registered though it has ended
    // (a zombie, or reaped already): closeAll meets a child that has exited.
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    bool ended = false;
    // Polls without waitUntil on purpose: handling events here would let the host notice the exit
    // and forget the phone before closeAll is called. The count of tries keeps the loop from
    // running forever.
    for (int tries = 0; tries < 1'000'000 && !ended; ++tries) {
        // In /proc the state letter follows the program name in brackets, and Z marks a zombie. A
        // file that cannot be opened means the process has already been reaped.
        ended = !stat.open(QIODevice::ReadOnly) || stat.readAll().contains(") Z ");
        stat.close();
    }
    ASSERT_TRUE(ended);
    // Confirms the situation the test is about: the process has ended and the host still lists it.
    ASSERT_EQ(viewers->openDeviceIds(), QStringList{"ph-1"});
    viewers->closeAll();
    EXPECT_TRUE(viewers->openDeviceIds().isEmpty());
    // Its own exit code: nothing ended it.
    ASSERT_TRUE(logged(QStringLiteral("viewer window: ph-1 window exited with")));
    EXPECT_TRUE(log.contains(QStringLiteral("viewer window: ph-1 window exited with 0")));
    EXPECT_TRUE(failures.isEmpty());
}

// The spare phone-window process: each child a real process of the scripted child, which
// records its arguments and everything it receives in a file of its own.
class ViewerHostSpare : public ViewerHostTest {
protected:
    // The store is installed once per test program, by the first test of this class, because the
    // static is initialised a single time. The appData member is built anew for each test, and
    // before this body runs, so the temporary folder is in place when the store is installed.
    ViewerHostSpare() {
        // Local settings go to the test's own folder (TempAppData), as the program's go to its.
        static const bool storeInstalled = [] {
            LocalStore::use(std::make_unique<FileKeyValueStore>());
            return true;
        }();
        Q_UNUSED(storeInstalled);
    }

    // The "{pid}" in the file name gives each child its own record, from which started() tells who
    // was started, how, and what it was sent.
    std::unique_ptr<ViewerHost> spareHost() {
        return std::make_unique<ViewerHost>(
            api, true, ViewerLaunch{QStringLiteral(VIEWER_FAKE_CHILD), {QStringLiteral("ready-on-open"), folder.filePath(QStringLiteral("{pid}.txt"))}});
    }
    // Sets the mark that a phone window was opened at some time before. Without it keepSpare
    // starts nothing, so the tests that want a spare from the outset call this first.
    void openedBefore() { run(LocalStore::write(ViewerHost::openedBeforeKey, QStringLiteral("true"))); }

    // One child as its record file shows it: the number from the file name, the first line as its
    // arguments, the rest as what it received.
    struct Started {
        qint64 pid = 0;
        QString arguments;    // as the child was started, after its script and record
        QStringList received;
    };
    // Every child started so far.
    QList<Started> started() const {
        // Built from the files in the folder, so children that have ended stay in the list;
        // waiting() has to ask separately whether they still run.
        QList<Started> all;
        const QDir dir(folder.path());
        for (const QString& name : dir.entryList({QStringLiteral("*.txt")}, QDir::Files)) {
            bool numbered = false;
            // Cuts off ".txt", so "4711.txt" gives 4711. A name that is not a number is skipped.
            const qint64 pid = name.chopped(4).toLongLong(&numbered);
            QFile file(dir.filePath(name));
            if (!numbered || !file.open(QIODevice::ReadOnly)) continue;
            QStringList lines = QString::fromUtf8(file.readAll()).split(u'\n', Qt::SkipEmptyParts);
            // A child creates its file a moment before writing its arguments; until they are there
            // it does not count as started.
            if (lines.isEmpty()) continue;
            // Values in braces are evaluated from left to right, so the arguments are taken off
            // the list before the rest of it is stored as the received lines.
            all.append({pid, lines.takeFirst(), lines});
        }
        return all;
    }
    // A zombie still has its entry in /proc, so finding the file is not enough: the state must not
    // be Z.
    static bool alive(qint64 pid) {
        QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
        return stat.open(QIODevice::ReadOnly) && !stat.readAll().contains(") Z ");
    }
    // The spares that run and wait for a phone.
    QList<qint64> waiting() const {
        QList<qint64> pids;
        for (const Started& child : started()) {
            // All three conditions are needed: a window started for its phone has other arguments,
            // a spare already handed over has an open line, and a killed spare leaves its file
            // behind.
            if (child.arguments == u"args: --viewer --spare" && child.received.filter(QStringLiteral("\"type\":\"open\"")).isEmpty() &&
                alive(child.pid))
                pids.append(child.pid);
        }
        return pids;
    }
    // For an unknown number the result is an empty record with pid 0, so polls on the received
    // lines simply go on.
    Started child(qint64 pid) const {
        for (const Started& child : started()) {
            if (child.pid == pid) return child;
        }
        return {};
    }
    // The host's processes that have not ended, spares included.
    static qsizetype running(const ViewerHost& host) {
        // The processes are found as the host's child objects. Their state changes when Qt handles
        // the exit, so after a kill a caller has to let events run before the count falls.
        const QList<QProcess*> processes = host.findChildren<QProcess*>();
        return std::count_if(processes.begin(), processes.end(), [](const QProcess* p) { return p->state() != QProcess::NotRunning; });
    }
    // The one spare, once it was started and waits.
    qint64 spareStarted(ViewerHost& host) {
        // Moves the clock by the full delay itself, then waits in real time for the process to
        // appear. The result is 0 if there is never exactly one waiting spare, which is why
        // callers test for a number above 0.
        clock.advance(ViewerHost::spareDelay);
        qint64 pid = 0;
        if (!waitUntil([&] {
                const QList<qint64> now = waiting();
                pid = now.size() == 1 ? now.first() : 0;
                return pid != 0;
            }))
            return 0;
        // The open windows and the spare: with ph-1 open, 1 + 1 = 2 processes. A leftover or a
        // second spare makes this fail.
        EXPECT_EQ(running(host), qsizetype(host.openDeviceIds().size() + 1));
        return pid;
    }
    QString openLine(const QString& phoneId, int cascade, const QString& tail = {}) const {
        // The first two values are put in together, so a percent sign in one cannot be taken for a
        // place of the other. The tail lands before the closing brace: with a title the line ends
        // in "cascade":1,"title":"Work phone"}.
        return QStringLiteral("{\"type\":\"open\",\"deviceId\":\"%1\",\"baseUrl\":\"%2\",\"accessToken\":\"token-1\",\"cascade\":%3%4}")
            .arg(phoneId, ApiConfig::baseUrl())
            .arg(cascade)
            .arg(tail);
    }

    test::TempAppData appData;
};

// Checks both edges of the delay: nothing runs one millisecond before it, one spare runs after it,
// and neither a second keepSpare nor ten more delays add another.
TEST_F(ViewerHostSpare, StartsOnceTheMainWindowSettledOneAtMost) {
    openedBefore();
    auto viewers = spareHost();
    run(viewers->keepSpare());
    // The work at hand goes first.
    clock.advance(ViewerHost::spareDelay - 1ms);
    EXPECT_EQ(running(*viewers), 0);
    const qint64 spare = spareStarted(*viewers);
    ASSERT_GT(spare, 0);
    // Settling again, or waiting longer, starts no second one.
    run(viewers->keepSpare());
    clock.advance(10 * ViewerHost::spareDelay);
    // Handles what is pending, so that a second process started by the clock would be seen by the
    // count.
    test::drainEvents();
    EXPECT_EQ(running(*viewers), 1);
    EXPECT_EQ(waiting(), QList<qint64>{spare});
}

// Without the mark of an earlier window, even ten delays bring no spare. The first open then
// starts its own process, with the title among its arguments, and writes the mark; the spare
// follows once that window is ready, with no further keepSpare.
TEST_F(ViewerHostSpare, NoneBeforeTheFirstWindowThenOneOnceItIsUp) {
    auto viewers = spareHost();
    run(viewers->keepSpare());
    clock.advance(10 * ViewerHost::spareDelay);
    test::drainEvents();
    EXPECT_EQ(running(*viewers), 0);

    // The first window ever opens as it always has, and is remembered.
    ASSERT_TRUE(run(viewers->open(QStringLiteral("ph-1"), QStringLiteral("Work phone"))));
    ASSERT_TRUE(waitUntil([&] { return viewers->isReady(QStringLiteral("ph-1")); }));
    ASSERT_EQ(started().size(), 1);
    EXPECT_EQ(started().first().arguments, QStringLiteral("args: --viewer --title Work phone"));
    // The host writes the mark on its own time, so the test polls for it.
    EXPECT_TRUE(waitUntil([&] { return run(LocalStore::read(ViewerHost::openedBeforeKey)).has_value(); }));
    EXPECT_GT(spareStarted(*viewers), 0);
}

TEST_F(ViewerHostSpare, TheNextOpenTakesTheSpareAndAnotherFollowsOnceItsWindowIsUp) {
    openedBefore();
    auto viewers = spareHost();
    run(viewers->keepSpare());
    const qint64 spare = spareStarted(*viewers);
    ASSERT_GT(spare, 0);

    ASSERT_TRUE(run(viewers->open(QStringLiteral("ph-1"), QStringLiteral("Work phone"))));
    // No process started for it: the spare is the window, its title in the handoff.
    EXPECT_EQ(running(*viewers), 1);
    EXPECT_EQ(viewers->openDeviceIds(), QStringList{"ph-1"});
    ASSERT_TRUE(waitUntil([&] { return viewers->isReady(QStringLiteral("ph-1")); }));
    // The spare was started without knowing its phone, so the title travels in the open line; this
    // is the whole of what the process has received.
    EXPECT_EQ(child(spare).received, QStringList{openLine(QStringLiteral("ph-1"), 1, QStringLiteral(",\"title\":\"Work phone\""))});
    // No new spare yet: the clock has not moved since the handoff, and the next one also waits for
    // its delay.
    EXPECT_TRUE(waiting().isEmpty());

    const qint64 next = spareStarted(*viewers);
    EXPECT_GT(next, 0);
    EXPECT_NE(next, spare);
    // The window goes on as any other: focused when opened again.
    ASSERT_TRUE(run(viewers->open(QStringLiteral("ph-1"), QStringLiteral("Work phone"))));
    ASSERT_TRUE(waitUntil([&] { return child(spare).received.size() == 2; }));
    EXPECT_EQ(child(spare).received.last(), QStringLiteral("{\"type\":\"focus\"}"));
    EXPECT_EQ(waiting(), QList<qint64>{next});
}

// However a handed spare's window goes before it is up, the next spare follows.
TEST_F(ViewerHostSpare, AnotherFollowsAHandedSpareThatNeverCameUp) {
    struct Case {
        const char* name;
        QString phoneId;
        std::function<void(ViewerHost&, qint64 pid)> end;
    };
    // Three ways to lose the window: the child reports a failure by itself, it stays silent until
    // the 45s are over, or its process is terminated from outside.
    const Case cases[] = {
        {"failed", QStringLiteral("ph-fails"), [](ViewerHost&, qint64) {}},
        {"silent", QStringLiteral("ph-silent"), [this](ViewerHost&, qint64) { clock.advance(ViewerHost::silentLimit); }},
        {"closed", QStringLiteral("ph-silent"), [](ViewerHost&, qint64 pid) { ::kill(static_cast<pid_t>(pid), SIGTERM); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        openedBefore();
        auto viewers = spareHost();
        run(viewers->keepSpare());
        const qint64 spare = spareStarted(*viewers);
        ASSERT_GT(spare, 0);
        ASSERT_TRUE(run(viewers->open(c.phoneId, QStringLiteral("Work phone"))));
        // Waits until the spare has its open line, so that what ends next is a process already
        // handed to the phone and not an idle spare.
        ASSERT_TRUE(waitUntil([&] { return !child(spare).received.isEmpty(); }));
        c.end(*viewers, spare);
        ASSERT_TRUE(waitUntil([&] { return viewers->openDeviceIds().isEmpty(); }));
        EXPECT_FALSE(viewers->isReady(c.phoneId));
        const qint64 next = spareStarted(*viewers);
        EXPECT_GT(next, 0);
        EXPECT_NE(next, spare);
        // The rounds share one folder. A spare of this round that still ran would make two waiting
        // ones in the next, and spareStarted would then give 0.
        viewers.reset();
        ASSERT_TRUE(waitUntil([&] { return waiting().isEmpty(); }));
    }
}

// What a spare wrote before its "taken" is not its window speaking: the silent limit holds.
TEST_F(ViewerHostSpare, WhatASpareWroteBeforeItsHandoffIsNotItsWindowSpeaking) {
    openedBefore();
    auto viewers = spareHost();
    run(viewers->keepSpare());
    const qint64 spare = spareStarted(*viewers);
    ASSERT_GT(spare, 0);
    ASSERT_TRUE(run(viewers->open(QStringLiteral("ph-silent"), QStringLiteral("Work phone"))));
    // The line is logged under "spare" and not under the phone, since it came before "taken". The
    // wait makes sure the host has read it before the clock moves.
    ASSERT_TRUE(logged(QStringLiteral("viewer[spare] still waiting")));
    clock.advance(ViewerHost::silentLimit - 1ms);
    test::drainEvents();
    EXPECT_EQ(viewers->openDeviceIds(), QStringList{"ph-silent"});
    // Had the earlier line counted as speaking, the limit would be 150s and the window would still
    // be open at 45s.
    clock.advance(1ms);
    EXPECT_TRUE(waitUntil([&] { return viewers->openDeviceIds().isEmpty(); }));
}

// The clock is not moved after keepSpare, so the spare is still only planned when the open comes.
// The window gets a process of its own, with the title as an argument and none in the open line.
TEST_F(ViewerHostSpare, AnOpenWithNoSpareWaitingStartsAWindowAsBefore) {
    openedBefore();
    auto viewers = spareHost();
    run(viewers->keepSpare());
    ASSERT_TRUE(run(viewers->open(QStringLiteral("ph-1"), QStringLiteral("Work phone"))));
    ASSERT_TRUE(waitUntil([&] { return viewers->isReady(QStringLiteral("ph-1")); }));
    ASSERT_EQ(started().size(), 1);
    EXPECT_EQ(started().first().arguments, QStringLiteral("args: --viewer --title Work phone"));
    EXPECT_EQ(started().first().received, QStringList{openLine(QStringLiteral("ph-1"), 1)});
}

// Both ways of ending must stop the running spare and also any plan for a new one, which is why
// ten more delays follow with the count still at 0.
TEST_F(ViewerHostSpare, EndsWithCloseAllAndWithTheHost) {
    struct Case {
        const char* name;
        void (ViewerHost::*end)();
    };
    for (const Case& c : {Case{"closeAll", &ViewerHost::closeAll}, Case{"dispose", &ViewerHost::dispose}}) {
        SCOPED_TRACE(c.name);
        openedBefore();
        auto viewers = spareHost();
        run(viewers->keepSpare());
        const qint64 spare = spareStarted(*viewers);
        ASSERT_GT(spare, 0);
        ((*viewers).*c.end)();
        EXPECT_TRUE(waitUntil([&] { return !alive(spare) && running(*viewers) == 0; }));
        clock.advance(10 * ViewerHost::spareDelay);
        test::drainEvents();
        EXPECT_EQ(running(*viewers), 0);
    }
}

// closeAll stops the keeping of spares but does not rule it out for good: a new keepSpare starts
// one again. The old process must be gone first, or the count in spareStarted would not fit.
TEST_F(ViewerHostSpare, AfterASignOutTheNextSettlingStartsOneAgain) {
    openedBefore();
    auto viewers = spareHost();
    run(viewers->keepSpare());
    const qint64 spare = spareStarted(*viewers);
    ASSERT_GT(spare, 0);
    viewers->closeAll();
    ASSERT_TRUE(waitUntil([&] { return !alive(spare); }));
    run(viewers->keepSpare());
    const qint64 next = spareStarted(*viewers);
    EXPECT_GT(next, 0);
    EXPECT_NE(next, spare);
}

// A spare that dies is replaced at once, with no delay, but its replacement is not. The bound
// keeps a program that dies at every start from being started over and over. An open resets it.
TEST_F(ViewerHostSpare, ASpareThatDiesIsStartedAgainOnceAtMost) {
    openedBefore();
    auto viewers = spareHost();
    run(viewers->keepSpare());
    const qint64 first = spareStarted(*viewers);
    ASSERT_GT(first, 0);
    ASSERT_EQ(::kill(static_cast<pid_t>(first), SIGKILL), 0);
    // At once, without waiting for the clock.
    // Read once a round: a spare may appear between two reads.
    qint64 second = 0;
    ASSERT_TRUE(waitUntil([&] {
        const QList<qint64> now = waiting();
        second = now.size() == 1 ? now.first() : 0;
        return second != 0 && second != first;
    }));
    ASSERT_EQ(::kill(static_cast<pid_t>(second), SIGKILL), 0);
    // The wait ends when the host has handled the second death; the ten delays after it show that
    // no later start was planned either.
    ASSERT_TRUE(waitUntil([&] { return running(*viewers) == 0; }));
    clock.advance(10 * ViewerHost::spareDelay);
    test::drainEvents();
    EXPECT_EQ(running(*viewers), 0);

    // The next open counts afresh: once its window is up, a spare follows.
    ASSERT_TRUE(run(viewers->open(QStringLiteral("ph-1"), QStringLiteral("Work phone"))));
    ASSERT_TRUE(waitUntil([&] { return viewers->isReady(QStringLiteral("ph-1")); }));
    EXPECT_GT(spareStarted(*viewers), 0);
}

// One and the same reference answers false, true and false again, so the setting takes effect on
// an existing instance. The last call also leaves it as the test found it.
TEST(ViewerHostInstance, FollowsTheStartUpSettingWhenAsked) {
    RozorOdiveApi::setInstance(std::make_unique<RozorOdiveApi>());
    ViewerHost& viewers = ViewerHost::instance();
    EXPECT_FALSE(viewers.supported());
    ViewerHost::setWindowsSupported(true);
    EXPECT_TRUE(viewers.supported());
    ViewerHost::setWindowsSupported(false);
    EXPECT_FALSE(viewers.supported());
}

// Comparing whole environments shows that no entry is dropped, changed or added on the way to the
// child.
TEST(ViewerHostEnvironment, PassesTheEnvironmentOnWhole) {
    QProcessEnvironment environment;
    for (const char* name : {"DISPLAY", "QT_QPA_PLATFORM", "HOME", "XDG_RUNTIME_DIR", "XDG_DATA_HOME", "QT_SCALE_FACTOR", "PATH"}) {
        environment.insert(QString::fromLatin1(name), QStringLiteral("value"));
    }
    EXPECT_EQ(ViewerHost::childEnvironment(environment), environment);
}

// Token requests answered with the main window's client against the stand-in.
class ViewerHostTokens : public test::StandinClientTest {
protected:
    void SetUp() override {
        test::StandinClientTest::SetUp();
        run(api.login(QStringLiteral("demo@orvane.example"), QStringLiteral("demo-password")));
    }
    // Keeps the answers to token requests alone. Open lines also carry an access token, but their
    // type differs.
    QStringList tokenAnswers() const {
        QFile file(folder.filePath(QStringLiteral("received.txt")));
        if (!file.open(QIODevice::ReadOnly)) return {};
        return QString::fromUtf8(file.readAll()).split(u'\n', Qt::SkipEmptyParts).filter(QStringLiteral("\"type\":\"token\""));
    }

    QTemporaryDir folder;
    RozorOdiveApi api;
};

// The answer is made at the time of each request: the session's token first, and null after the
// sign-out, which leaves the window open. The same theme sent twice still reaches the child twice,
// and so serves to make it ask again.
TEST_F(ViewerHostTokens, AnswersWithTheCurrentTokenAndNullOnceSignedOut) {
    ViewerHost viewers(api, true,
                       ViewerLaunch{QStringLiteral(VIEWER_FAKE_CHILD), {QStringLiteral("token"), folder.filePath(QStringLiteral("received.txt"))}});
    ASSERT_TRUE(test::run(viewers.open(QStringLiteral("ph-1001"), QStringLiteral("Work phone"))));
    ASSERT_TRUE(test::waitUntil([&] { return viewers.isReady(QStringLiteral("ph-1001")); }));
    // The child asks for a token whenever it hears of a theme.
    viewers.broadcastTheme(QStringLiteral("dark"));
    ASSERT_TRUE(test::waitUntil([&] { return tokenAnswers().size() == 1; }));
    EXPECT_EQ(tokenAnswers().first(),
              QStringLiteral("{\"type\":\"token\",\"accessToken\":\"%1\"}").arg(api.authTokens()->accessToken));

    test::run(api.signOut());
    viewers.broadcastTheme(QStringLiteral("dark"));
    ASSERT_TRUE(test::waitUntil([&] { return tokenAnswers().size() == 2; }));
    EXPECT_EQ(tokenAnswers().last(), "{\"type\":\"token\",\"accessToken\":null}");
}

// The two requests arrive in one piece, so the second is read while the first is still being
// worked on. Neither may be dropped or merged: two equal answers are expected.
TEST_F(ViewerHostTokens, OverlappingRequestsAreEachAnswered) {
    ViewerHost viewers(api, true,
                       ViewerLaunch{QStringLiteral(VIEWER_FAKE_CHILD), {QStringLiteral("token-twice"), folder.filePath(QStringLiteral("received.txt"))}});
    ASSERT_TRUE(test::run(viewers.open(QStringLiteral("ph-1001"), QStringLiteral("Work phone"))));
    ASSERT_TRUE(test::waitUntil([&] { return viewers.isReady(QStringLiteral("ph-1001")); }));
    viewers.broadcastTheme(QStringLiteral("dark"));
    ASSERT_TRUE(test::waitUntil([&] { return tokenAnswers().size() == 2; }));
    const QString answer = QStringLiteral("{\"type\":\"token\",\"accessToken\":\"%1\"}").arg(api.authTokens()->accessToken);
    EXPECT_EQ(tokenAnswers(), QStringList({answer, answer}));
}

// An answer belongs to the child that asked, not to its phone. When another child has taken over
// the phone before the answer is ready, the first one gets null and no token.
TEST_F(ViewerHostTokens, AReplacedChildIsAnsweredWithNull) {
    const QString received = folder.filePath(QStringLiteral("received.txt"));
    ViewerHost viewers(api, true, ViewerLaunch{QStringLiteral(VIEWER_FAKE_CHILD), {QStringLiteral("stubborn"), received}});
    ASSERT_TRUE(test::run(viewers.open(QStringLiteral("ph-1001"), QStringLiteral("Work phone"))));
    ASSERT_TRUE(test::waitUntil([&] { return viewers.isReady(QStringLiteral("ph-1001")); }));
    // The account call that comes before the answer is slow: the child is replaced meanwhile.
    standin().script(QStringLiteral("GET"), QStringLiteral("/v1/account"), QJsonArray{QJsonObject{{"status", 500}, {"delay_ms", 3000}}});
    viewers.broadcastTheme(QStringLiteral("dark"));
    // Goes on once the account call is on its way, so the replacement falls inside its 3s delay.
    ASSERT_TRUE(test::waitUntil([&] {
        return standin().sentCount({}, QStringLiteral("/v1/account")) > 0;

    }));
    // The first child outlives its terminate; a second one takes its phone.
    viewers.closeAll();
    ASSERT_TRUE(test::run(viewers.open(QStringLiteral("ph-1001"), QStringLiteral("Work phone"))));
    // The limit of 10s leaves room for the 3s delay. The second child does not ask for a token, as
    // it is sent no "theme" line, so the one answer in the shared record is the first child's.
    ASSERT_TRUE(test::waitUntil([&] { return tokenAnswers().size() == 1; }, 10s));
    EXPECT_EQ(tokenAnswers().first(), "{\"type\":\"token\",\"accessToken\":null}");
}

}  // namespace
