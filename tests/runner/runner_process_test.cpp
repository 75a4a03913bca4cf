#include "x_server.h"
#include "x_window_watch.h"

#include "api/api_config.h"
#include "api/rozorodive_api.h"
#include "desktop/link_line.h"
#include "desktop/viewer_handoff.h"
#include "desktop/viewer_host.h"
#include "desktop/viewer_window.h"
#include "support/log_capture.h"
#include "support/pixels.h"
#include "support/run_task.h"
#include "support/standin_fixture.h"

#include <QDateTime>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QSize>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <optional>

#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

// The program itself, started as a user starts it: under an X server of its own (Xvfb), with a
// temporary home, the application library beside it and its boot log in the data folder.

namespace {

const QString program = QStringLiteral(ORVANE_BINARY_DIR "/runner/orvane_cloud");
// One registry for every run: building it anew in each fresh home takes seconds.
const QString registry = QStringLiteral(ORVANE_BINARY_DIR "/tests/gst-registry.bin");

QStringList bootLines(const QString& home) {
    QFile file(home + QStringLiteral("/.local/share/RozorOdive/rozorodive-boot.log"));
    if (!file.open(QIODevice::ReadOnly)) return {};
    return QString::fromUtf8(file.readAll()).split(u'\n', Qt::SkipEmptyParts);
}

// The native lines' texts, in order.
QStringList nativeTexts(const QStringList& lines) {
    static const QRegularExpression native(QStringLiteral("^\\d\\d:\\d\\d:\\d\\d\\.\\d\\d\\d \\[native/\\d+\\] (.*)$"));
    QStringList texts;
    for (const auto& line : lines) {
        if (const auto match = native.match(line); match.hasMatch()) texts << match.captured(1);
    }
    return texts;
}

QProcessEnvironment environmentFor(const QString& display, const std::optional<QString>& home) {
    auto env = QProcessEnvironment::systemEnvironment();
    const bool offscreen = display.isEmpty();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), offscreen ? QStringLiteral("offscreen") : QStringLiteral("xcb"));
    if (!display.isEmpty()) env.insert(QStringLiteral("DISPLAY"), display);
    env.remove(QStringLiteral("XDG_DATA_HOME"));
    env.remove(QStringLiteral("XDG_CACHE_HOME"));
    env.remove(QStringLiteral("XDG_CONFIG_HOME"));
    if (home) {
        env.insert(QStringLiteral("HOME"), *home);
    } else {
        env.remove(QStringLiteral("HOME"));
    }
    env.insert(QStringLiteral("GST_REGISTRY"), registry);
    return env;
}

// Starting and ending a whole GUI process is slow on a loaded machine; this is the bound of
// each, far above a normal start of a second or two but inside the suite's own timeout.
constexpr std::chrono::seconds processBudget{240};

bool finishes(QProcess& process, std::chrono::milliseconds limit = processBudget) {
    return test::waitUntil([&] { return process.state() == QProcess::NotRunning; }, limit);
}

class RunnerProcess : public testing::Test {
protected:
    // One X server with a 1920 x 1080 screen for the whole suite, and GStreamer's registry built
    // before the first program needs it.
    static void SetUpTestSuite() {
        server = new XvfbServer;
        problem = server->start(processBudget);
        if (problem.isEmpty()) problem = warmMediaRegistry(QStringLiteral(WARM_MEDIA_REGISTRY), registry, processBudget);
        display = server->display();
    }

    static void TearDownTestSuite() {
        delete server;
        server = nullptr;
        display.clear();
        problem.clear();
    }

    void SetUp() override {
        if (problem.isEmpty()) {
            watch = std::make_unique<XWindowWatch>(display);
            ASSERT_TRUE(watch->connected()) << "cannot connect to the X server at " << display.toStdString();
            return;
        }
        // CI must run these; only a developer's machine without Xvfb may skip them.
        if (server->missing() && !qEnvironmentVariableIsSet("CI")) GTEST_SKIP() << problem.toStdString();
        FAIL() << problem.toStdString();
    }

    void TearDown() override {
        if (runner.state() != QProcess::NotRunning) {
            runner.kill();
            runner.waitForFinished();
        }
    }

    void start(const std::optional<QString>& homePath, const QStringList& arguments = {}) {
        runner.setProcessEnvironment(environmentFor(display, homePath));
        runner.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        runner.start(program, arguments);
        ASSERT_TRUE(runner.waitForStarted());
    }

    // The runner's own window once it is mapped.
    std::optional<MappedWindow> shownWindow() {
        std::optional<MappedWindow> window;
        const qint64 pid = runner.processId();
        test::waitUntil(
            [&] {
                if (!window) window = watch->mappedBy(pid);
                return window || runner.state() == QProcess::NotRunning;
            },
            processBudget);
        return window;
    }

    int exitCode() {
        EXPECT_TRUE(finishes(runner));
        EXPECT_EQ(runner.exitStatus(), QProcess::NormalExit);
        return runner.exitCode();
    }

    static inline XvfbServer* server = nullptr;
    static inline QString display;
    static inline QString problem;
    std::unique_ptr<XWindowWatch> watch;
    QTemporaryDir home;
    QProcess runner;
};

}  // namespace

TEST_F(RunnerProcess, ShowsItsWindowLogsItsStartAndExitsWhenClosed) {
    start(home.path(), {QStringLiteral("--title"), QStringLiteral("Pixel 7")});
    const auto window = shownWindow();
    ASSERT_TRUE(window) << "the program mapped no window";
    EXPECT_EQ(window->title, "Orvane Cloud");
    EXPECT_EQ(window->size, QSize(1360, 900));
    // The program's icon, from the smallest size a title bar takes to the largest a dock shows.
    QList<QSize> iconSizes;
    bool drawn = false;
    for (const QImage& icon : watch->iconsOf(window->id)) {
        iconSizes << icon.size();
        drawn = drawn || !blank(icon);
    }
    EXPECT_TRUE(iconSizes.contains(QSize(16, 16)) && iconSizes.contains(QSize(256, 256))) << iconSizes.size();
    EXPECT_TRUE(drawn) << "the window's icon is blank";

    const QStringList lines = bootLines(home.path());
    EXPECT_EQ(nativeTexts(lines),
              (QStringList{"wWinMain entered: --title Pixel 7 ", "creating the view controller",
                           "view controller created; registering plugins", "plugins registered",
                           // The application's start goes on after its entry returned.
                           "window created, entering message loop", "child content attached",
                           "first frame; showing the window"}));
    const QString pid = QString::number(runner.processId());
    EXPECT_TRUE(lines.first().contains(QStringLiteral("[native/") + pid + u']'));
    // The application's own line sits between the runner's, under the same process.
    EXPECT_EQ(lines.filter(QStringLiteral("[app/") + pid + QStringLiteral("] application entry reached")).size(), 1);

    ASSERT_TRUE(watch->sendDeleteWindow(window->id));
    EXPECT_EQ(exitCode(), 0);
}

TEST_F(RunnerProcess, WithoutADataFolderStillOpens) {
    start(std::nullopt);
    const auto window = shownWindow();
    ASSERT_TRUE(window);
    ASSERT_TRUE(watch->sendDeleteWindow(window->id));
    EXPECT_EQ(exitCode(), 0);
}

namespace {

// The variables a phone window inherits from this process, set for one test.
class ScopedEnvironment {
public:
    void set(const char* name, const QByteArray& value) {
        remember(name);
        qputenv(name, value);
    }
    void unset(const char* name) {
        remember(name);
        qunsetenv(name);
    }
    ~ScopedEnvironment() {
        for (const auto& [name, value] : saved_) {
            if (value) {
                qputenv(name.constData(), *value);
            } else {
                qunsetenv(name.constData());
            }
        }
    }

private:
    void remember(const char* name) {
        saved_.append({name, qEnvironmentVariableIsSet(name) ? std::optional(qgetenv(name)) : std::nullopt});
    }
    QList<std::pair<QByteArray, std::optional<QByteArray>>> saved_;
};

}  // namespace

// A phone window as the main window starts it: the real program with "--viewer", driven by a
// host in this process over its standard input and output, against the stand-in.
class PhoneWindowProcess : public RunnerProcess {
protected:
    void SetUp() override {
        RunnerProcess::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        auto& standin = test::Standin::shared();
        ASSERT_TRUE(standin.ensureRunning());
        standin.reset();
        ApiConfig::setBaseUrlOverride(standin.url().toString());
        test::run(api.login(QStringLiteral("demo@orvane.example"), QStringLiteral("demo-password")));
        // The host passes this process's environment on whole.
        environment.set("QT_QPA_PLATFORM", "xcb");
        environment.set("DISPLAY", display.toUtf8());
        environment.set("HOME", home.path().toUtf8());
        for (const char* name : {"XDG_DATA_HOME", "XDG_CACHE_HOME", "XDG_CONFIG_HOME"}) environment.unset(name);
    }
    void TearDown() override {
        ApiConfig::setBaseUrlOverride({});
        RunnerProcess::TearDown();
    }

    // Opens "Work phone" in a window of its own and waits until it shows; its process.
    QProcess* openWorkPhone() {
        EXPECT_TRUE(test::run(host.open(QStringLiteral("ph-1001"), QStringLiteral("Work phone"))));
        test::waitUntil([&] { return host.isReady(QStringLiteral("ph-1001")) || host.openDeviceIds().isEmpty(); },
                        processBudget);
        EXPECT_TRUE(host.isReady(QStringLiteral("ph-1001"))) << log.lines().join(u'\n').toStdString();
        return host.isReady(QStringLiteral("ph-1001")) ? host.findChild<QProcess*>() : nullptr;
    }
    bool exitedWithZero() {
        return test::waitUntil([&] { return log.contains(QStringLiteral("viewer window: ph-1001 window exited with 0")); },
                               processBudget);
    }

    RozorOdiveApi api;
    ScopedEnvironment environment;
    test::LogCapture log;
    ViewerHost host{api, true, ViewerLaunch{program, {}}};
};

TEST_F(PhoneWindowProcess, BootsOverTheLinkAndEndsWithItsInput) {
    QProcess* child = openWorkPhone();
    ASSERT_TRUE(child);
    const QStringList boot = log.lines().filter(QStringLiteral("viewer[ph-1001] viewer boot: "));
    EXPECT_EQ(boot, (QStringList{"viewer[ph-1001] viewer boot: waiting for the handoff",
                                 "viewer[ph-1001] viewer boot: handoff for ph-1001 via " + ApiConfig::baseUrl(),
                                 "viewer[ph-1001] viewer boot: adopting the borrowed session",
                                 "viewer[ph-1001] viewer boot: loading the account",
                                 "viewer[ph-1001] viewer boot: account loaded",
                                 "viewer[ph-1001] viewer boot: showing Work phone"}));
    EXPECT_TRUE(log.contains(QStringLiteral("viewer[ph-1001] --- started, pid ")));
    const qsizetype up = log.lines().indexOf(QStringLiteral("viewer window: ph-1001 is up"));
    EXPECT_GT(up, log.lines().indexOf(boot.last()));

    // The main window's end of the input closes: the window ends by itself, with 0.
    const QString pid = QString::number(child->processId());
    child->closeWriteChannel();
    EXPECT_TRUE(exitedWithZero());
    EXPECT_TRUE(host.openDeviceIds().isEmpty());

    const QStringList lines = bootLines(home.path()).filter(QStringLiteral("/") + pid + u']');
    EXPECT_EQ(lines.filter(QStringLiteral("[native/") + pid + QStringLiteral("] wWinMain entered: --viewer --title Work phone ")).size(), 1)
        << lines.join(u'\n').toStdString();
    EXPECT_EQ(lines.filter(QStringLiteral("[viewer/") + pid + QStringLiteral("] application entry reached")).size(), 1);
    EXPECT_TRUE(lines.filter(api.authTokens()->accessToken).isEmpty());
}

// The main window gone while the phone streams: the phone window ends its stream session, keeps
// the phone's last screen when it can within its share of the bound, and ends with 0, all before
// it is gone.
TEST_F(PhoneWindowProcess, EndsItsSessionAndKeepsItsLastScreenWhenItsInputEnds) {
    QProcess* child = openWorkPhone();
    ASSERT_TRUE(child);
    ASSERT_TRUE(test::waitUntil([&] { return log.contains(QStringLiteral("viewer[open]: picture after")); }, processBudget))
        << log.lines().join(u'\n').toStdString();
    auto& standin = test::Standin::shared();
    QString sessionId;
    ASSERT_TRUE(test::waitUntil(
        [&] {
            for (const QJsonValue& socket : standin.control(QStringLiteral("gateway/connections"), std::nullopt).value("connections").toArray()) {
                if (socket.toObject().value("open").toBool()) sessionId = socket.toObject().value("session").toString();
            }
            return !sessionId.isEmpty();
        },
        processBudget))
        << "no gateway socket open";
    const auto sessionDeleted = [&] {
        return standin.sentCount(QStringLiteral("DELETE"), QStringLiteral("/v1/sessions/") + sessionId) > 0;

    };
    const QString pid = QString::number(child->processId());
    const QDateTime closing = QDateTime::currentDateTime();
    child->closeWriteChannel();
    // The host forgets the process (and its QProcess goes) once it ended.
    ASSERT_TRUE(exitedWithZero()) << log.lines().join(u'\n').toStdString();
    // By the ended input's road, not the slower one of a close: that road alone leaves its line
    // in the boot log, its record of what it did: it kept the last screen, then closed the
    // session, each within the share of the bound it was given. How long each took on this
    // machine is not checked here; the window's own test holds the times on its test clock.
    const QStringList viewerLines = bootLines(home.path()).filter(QStringLiteral("[viewer/") + pid + u']');
    const QStringList ended = viewerLines.filter(ViewerWindow::endedAtOnceText);
    ASSERT_EQ(ended.size(), 1) << viewerLines.join(u'\n').toStdString();
    static const QRegularExpression record(QStringLiteral("\\] ") + QRegularExpression::escape(ViewerWindow::endedAtOnceText) +
                                           QStringLiteral(": (.+) \\(given (\\d+) ms\\), (.+) \\(given (\\d+) ms\\)$"));
    const auto steps = record.match(ended.first());
    ASSERT_TRUE(steps.hasMatch()) << ended.first().toStdString();
    // Whether the picture was written within its share depends on this machine's load; the
    // record must say which, and the files must agree with it.
    const bool keptInTime = steps.captured(1) == u"kept the last screen";
    EXPECT_TRUE(keptInTime || steps.captured(1) == u"the last screen not kept") << ended.first().toStdString();
    EXPECT_EQ(steps.captured(2).toLongLong(), ViewerWindow::endedInputKeepLimit.count());
    EXPECT_EQ(steps.captured(3), "closed the session");
    EXPECT_GE(steps.captured(4).toLongLong(), (ViewerWindow::endedInputLimit - ViewerWindow::endedInputKeepLimit).count());
    EXPECT_LE(steps.captured(4).toLongLong(), ViewerWindow::endedInputLimit.count());
    // Read the moment it is gone: it waited for both.
    EXPECT_TRUE(sessionDeleted()) << log.lines().join(u'\n').toStdString();
    std::optional<QDateTime> kept;
    QDirIterator files(home.path(), QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (files.hasNext()) {
        const QString path = files.next();
        if (path.endsWith(QStringLiteral("last_screens/ph-1001"))) kept = QFileInfo(path).lastModified();
    }
    if (keptInTime) EXPECT_TRUE(kept && *kept >= closing) << "no last screen kept on the way out";
}

TEST_F(PhoneWindowProcess, ClosingItsWindowEndsItWithZero) {
    QProcess* child = openWorkPhone();
    ASSERT_TRUE(child);
    std::optional<MappedWindow> window;
    ASSERT_TRUE(test::waitUntil([&] { return (window = watch->mappedBy(child->processId())).has_value(); }, processBudget));
    EXPECT_EQ(window->title, "Work phone");
    const QString pid = QString::number(child->processId());
    ASSERT_TRUE(watch->sendDeleteWindow(window->id));
    EXPECT_TRUE(exitedWithZero());
    EXPECT_TRUE(bootLines(home.path()).filter(QStringLiteral("[viewer/") + pid + u']').filter(ViewerWindow::endedAtOnceText).isEmpty());
}

TEST_F(PhoneWindowProcess, AGoneReaderOfItsOutputDoesNotEndIt) {
    // Its standard output is a pipe of the test's own, whose reading end the test can close
    // (QProcess keeps its pipes open to the end).
    int output[2];
    // Close-on-exec: no other process started meanwhile may keep the writing end open.
    ASSERT_EQ(::pipe2(output, O_CLOEXEC), 0);
    QProcess child;
    child.setProgram(program);
    child.setArguments({QStringLiteral("--viewer"), QStringLiteral("--title"), QStringLiteral("Work phone")});
    child.setChildProcessModifier([writeEnd = output[1]] {
        ::dup2(writeEnd, STDOUT_FILENO);
        // Not inherited from this process, which ignores the signal: a main window may not.
        ::signal(SIGPIPE, SIG_DFL);
    });
    child.start();
    ::close(output[1]);
    ASSERT_TRUE(test::waitUntil([&] { return child.state() == QProcess::Running; }, processBudget));
    QByteArray said;
    char buffer[4096];
    while (!said.contains("viewer boot: waiting for the handoff")) {
        pollfd ready{output[0], POLLIN, 0};
        ASSERT_EQ(::poll(&ready, 1, int(std::chrono::milliseconds(processBudget).count())), 1) << said.toStdString();
        const ssize_t got = ::read(output[0], buffer, sizeof buffer);
        ASSERT_GT(got, 0) << said.toStdString();
        said.append(buffer, got);
    }
    // The main window's end goes; the boot's next log line meets a pipe without a reader.
    ::close(output[0]);
    ViewerHandoff handoff{QStringLiteral("ph-1001"), ApiConfig::baseUrl(), api.authTokens()->accessToken, std::nullopt, 0, std::nullopt};
    auto& standin = test::Standin::shared();
    const qsizetype before = standin.requests().size();
    child.write(LinkLine::encode(handoff.toMembers()));
    // Its loads come after that line: it lived through the write.
    ASSERT_TRUE(test::waitUntil([&] { return standin.requests().size() > before || child.state() != QProcess::Running; },
                                processBudget));
    EXPECT_EQ(child.state(), QProcess::Running);
    child.closeWriteChannel();
    ASSERT_TRUE(finishes(child));
    EXPECT_EQ(child.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(child.exitCode(), 0);
}

// A copy of the program in a folder of its own, with a stand-in application library or none.
// Needs no X server: it runs offscreen.
class RunnerProgram : public testing::Test {
protected:
    struct Run {
        int exitCode = -1;
        QStringList bootTexts;
        QString errors;
    };

    Run run(const QString& library, const QStringList& arguments) {
        const QString bin = folder.path() + QStringLiteral("/bin");
        EXPECT_TRUE(QDir().mkpath(bin + QStringLiteral("/data")));
        EXPECT_TRUE(QFile::copy(program, bin + QStringLiteral("/orvane_cloud")));
        if (!library.isEmpty()) {
            EXPECT_TRUE(QFile::copy(library, bin + QStringLiteral("/data/libapp.so")));
        }
        QProcess runner;
        runner.setProcessEnvironment(environmentFor({}, folder.path()));
        runner.start(bin + QStringLiteral("/orvane_cloud"), arguments);
        if (!runner.waitForStarted()) {
            ADD_FAILURE() << "the program did not start";
            return {};
        }
        if (!finishes(runner)) {
            ADD_FAILURE() << "the program did not end in time";
            runner.kill();
            runner.waitForFinished();
            return {};
        }
        EXPECT_EQ(runner.exitStatus(), QProcess::NormalExit);
        return {runner.exitCode(), nativeTexts(bootLines(folder.path())),
                QString::fromLocal8Bit(runner.readAllStandardError())};
    }

    QTemporaryDir folder;
};

TEST_F(RunnerProgram, EndsWithOneWhenTheApplicationLibraryIsMissing) {
    const auto ran = run({}, {QStringLiteral("--viewer")});
    EXPECT_EQ(ran.exitCode, 1);
    EXPECT_EQ(ran.bootTexts, (QStringList{"wWinMain entered: --viewer ", "creating the view controller",
                                          "view controller has no engine or no view", "window.Create failed"}));
    EXPECT_TRUE(ran.errors.contains(QStringLiteral("cannot load the application library"))) << ran.errors.toStdString();
}

TEST_F(RunnerProgram, EndsWithOneWhenTheLibraryHasNoEntry) {
    const auto ran = run(QStringLiteral(APP_WITHOUT_ENTRY), {});
    EXPECT_EQ(ran.exitCode, 1);
    EXPECT_EQ(ran.bootTexts, (QStringList{"wWinMain entered: ", "creating the view controller",
                                          "view controller has no engine or no view", "window.Create failed"}));
    EXPECT_TRUE(ran.errors.contains(QStringLiteral("has no entry orvane_app_entry"))) << ran.errors.toStdString();
}

TEST_F(RunnerProgram, TheChannelsCloseEndsItWithZero) {
    const auto ran = run(QStringLiteral(APP_CLOSING_ITSELF), {});
    EXPECT_EQ(ran.exitCode, 0);
    ASSERT_FALSE(ran.bootTexts.isEmpty());
    EXPECT_EQ(ran.bootTexts.last(), "first frame; showing the window");
}
