#include "screen_reading.h"
#include "x_input.h"
#include "x_server_suite.h"
#include "x_window_watch.h"

#include "support/run_task.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QProcess>
#include <QTcpServer>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <optional>

#include <csignal>
#include <unistd.h>

// The README's run command as a user starts it on a machine with a display: the stand-in and the
// program come up together, and closing the program's window ends both.

namespace {

using namespace std::chrono_literals;

const QString runScript = QStringLiteral(RUN_SCRIPT);
const QString builtProgram = QFileInfo(QStringLiteral(ORVANE_BINARY_DIR "/runner/orvane_cloud")).canonicalFilePath();
const QString builtStandin = QFileInfo(QStringLiteral(ORVANE_BINARY_DIR "/tools/standin/standin")).canonicalFilePath();
constexpr quint16 builtInPort = 8787;

// Bounds on a loaded machine, far above a normal run.
constexpr auto comeUpBudget = 60s;
constexpr auto endBudget = 30s;

// The program a process runs; empty once it is gone.
QString programOf(qint64 pid) { return QFileInfo(QStringLiteral("/proc/%1/exe").arg(pid)).symLinkTarget(); }

// A process that ended: gone, or a zombie that nobody reaped (a container's first process may
// never reap the orphans it inherits).
bool ended(qint64 pid) {
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly)) return true;
    const QByteArray text = stat.readAll();
    // "pid (name) state …": the name may hold spaces and parentheses.
    const qsizetype close = text.lastIndexOf(')');
    return close < 0 || text.mid(close + 2, 1) == "Z";
}

// The descendants of `pid` that run `path`.
QList<qint64> running(qint64 pid, const QString& path) {
    QList<qint64> found;
    QList<qint64> pending = childrenOf(pid);
    while (!pending.isEmpty()) {
        const qint64 next = pending.takeFirst();
        if (programOf(next) == path) found.append(next);
        pending.append(childrenOf(next));
    }
    return found;
}

class RunScript : public XServerSuite {
protected:
    void SetUp() override {
        ASSERT_TRUE(problem.isEmpty()) << problem.toStdString();
        ASSERT_TRUE(home.isValid() && folder.isValid());
        ASSERT_FALSE(builtProgram.isEmpty() || builtStandin.isEmpty()) << "the program and the stand-in are not built";
        watch = std::make_unique<XWindowWatch>(display);
        ASSERT_TRUE(watch->connected()) << "cannot connect to the X server at " << display.toStdString();
        input = std::make_unique<XInput>(display);
        QTcpServer probe;
        ASSERT_TRUE(probe.listen(QHostAddress::LocalHost, builtInPort))
            << "port " << builtInPort << " is taken: another stand-in or program holds it";
    }

    // Whatever is left of a failed run: the script and its programs are a process group of their
    // own while the script runs; programs that outlived it are ended one by one.
    void TearDown() override {
        if (script.state() != QProcess::NotRunning) {
            ::kill(-static_cast<pid_t>(script.processId()), SIGKILL);
            script.waitForFinished();
        }
        for (const qint64 pid : {standinPid, clientPid}) {
            if (pid > 0 && !ended(pid)) ::kill(static_cast<pid_t>(pid), SIGKILL);
        }
    }

    // The script as a user on this display starts it, on the programs already built.
    void startScript() {
        auto env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
        env.insert(QStringLiteral("DISPLAY"), display);
        env.remove(QStringLiteral("WAYLAND_DISPLAY"));
        env.insert(QStringLiteral("HOME"), home.path());
        env.remove(QStringLiteral("XDG_DATA_HOME"));
        env.remove(QStringLiteral("XDG_CACHE_HOME"));
        env.remove(QStringLiteral("XDG_CONFIG_HOME"));
        env.insert(QStringLiteral("GST_REGISTRY"), sharedMediaRegistry);
        env.insert(QStringLiteral("ORVANE_BUILD_DIR"), QStringLiteral(ORVANE_BINARY_DIR));
        // Its state kept out of the build folder; its requests logged for the test to read, with
        // its clock on the wall clock as in a user's run (the control routes would hold it still).
        env.insert(QStringLiteral("ORVANE_STANDIN_ARGS"),
                   QStringLiteral("--control --wall-clock --state ") + folder.filePath(QStringLiteral("standin-state.json")));
        script.setProcessEnvironment(env);
        script.setProcessChannelMode(QProcess::MergedChannels);
        script.setChildProcessModifier([] { ::setpgid(0, 0); });
        script.start(runScript, {QStringLiteral("--no-build")});
        ASSERT_TRUE(script.waitForStarted());
    }

    std::string said() { return (scriptOutput += QString::fromUtf8(script.readAll())).toStdString(); }

    // The service requests the stand-in logged so far.
    QJsonArray requests() {
        QNetworkRequest request(QUrl(QStringLiteral("http://127.0.0.1:%1/__standin/requests").arg(builtInPort)));
        std::unique_ptr<QNetworkReply> reply(network.get(request));
        if (!test::waitUntil([&] { return reply->isFinished(); }, endBudget)) return {};
        return QJsonDocument::fromJson(reply->readAll()).object().value("requests").toArray();
    }

    QTemporaryDir home;
    QTemporaryDir folder;
    std::unique_ptr<XWindowWatch> watch;
    std::unique_ptr<XInput> input;
    QProcess script;
    qint64 standinPid = 0;
    qint64 clientPid = 0;
    QString scriptOutput;
    QNetworkAccessManager network;
};

TEST_F(RunScript, BringsUpTheStandinAndTheProgramAndClosingTheWindowEndsBoth) {
    ASSERT_NO_FATAL_FAILURE(startScript());

    // Both programs run, the stand-in first: the script starts the program once it listens.
    ASSERT_TRUE(test::waitUntil(
        [&] {
            const auto standins = running(script.processId(), builtStandin);
            const auto programs = running(script.processId(), builtProgram);
            if (!standins.isEmpty()) standinPid = standins.first();
            if (!programs.isEmpty()) clientPid = programs.first();
            return (standinPid && clientPid) || script.state() == QProcess::NotRunning;
        },
        comeUpBudget))
        << said();
    ASSERT_TRUE(standinPid && clientPid) << "the script did not start both programs: " << said();

    // The program's window shows its entry screen, and the program talks to this stand-in.
    std::optional<MappedWindow> window;
    // Kept once seen: the watch hands each window out once.
    ASSERT_TRUE(test::waitUntil(
        [&] {
            if (!window) window = watch->mappedBy(clientPid);
            return window || ended(clientPid);
        },
        comeUpBudget));
    ASSERT_TRUE(window) << "the program mapped no window: " << said();
    EXPECT_TRUE(test::waitUntil([&] { return goldButton(input->pixelsOf(window->id)).height() > 20; }, comeUpBudget))
        << "no sign-in form";
    EXPECT_TRUE(test::waitUntil([&] { return !requests().isEmpty(); }, comeUpBudget)) << "the program asked the stand-in nothing";
    EXPECT_TRUE(said().find("listening on http://127.0.0.1:8787") != std::string::npos) << said();

    // Closing the window through the X server, as a window manager does, ends the program, then
    // the script and the stand-in with it.
    ASSERT_TRUE(watch->sendDeleteWindow(window->id));
    EXPECT_TRUE(test::waitUntil([&] { return ended(clientPid); }, endBudget)) << "the program outlived its window";
    ASSERT_TRUE(test::waitUntil([&] { return script.state() == QProcess::NotRunning; }, endBudget))
        << "the script outlived the program: " << said();
    EXPECT_EQ(script.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(script.exitCode(), 0) << said();
    EXPECT_TRUE(test::waitUntil([&] { return ended(standinPid); }, endBudget)) << "the stand-in outlived the script";
}

}  // namespace
