#include "support/run_task.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QSize>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <xcb/xcb.h>

#include <cstring>
#include <memory>
#include <optional>

// The program itself, started as a user starts it: under an X server of its own (Xvfb), with a
// temporary home, the application library beside it and its boot log in the data folder.

namespace {

const QString program = QStringLiteral(ORVANE_BINARY_DIR "/runner/orvane_cloud");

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
    // One registry for every run: building it anew in each fresh home takes seconds.
    env.insert(QStringLiteral("GST_REGISTRY"), QStringLiteral(ORVANE_BINARY_DIR "/tests/gst-registry.bin"));
    return env;
}

struct WindowInfo {
    quint32 id = 0;
    QSize size;
    bool viewable = false;
};

// What xwininfo says about the window of that name, if there is one.
std::optional<WindowInfo> findWindow(const QString& display, const QString& name) {
    QProcess info;
    info.start(QStringLiteral("xwininfo"), {QStringLiteral("-display"), display, QStringLiteral("-name"), name});
    if (!info.waitForFinished(10000) || info.exitCode() != 0) return std::nullopt;
    const QString out = QString::fromUtf8(info.readAllStandardOutput());
    const auto number = [&](const QString& pattern) {
        return QRegularExpression(pattern).match(out).captured(1);
    };
    WindowInfo window;
    window.id = number(QStringLiteral("Window id: (0x[0-9a-f]+)")).toUInt(nullptr, 16);
    window.size = QSize(number(QStringLiteral("Width: (\\d+)")).toInt(),
                        number(QStringLiteral("Height: (\\d+)")).toInt());
    window.viewable = out.contains(QStringLiteral("Map State: IsViewable"));
    return window;
}

// Asks the window to close as a window manager does: WM_DELETE_WINDOW in a WM_PROTOCOLS message.
bool sendDeleteWindow(const QString& display, quint32 window) {
    xcb_connection_t* connection = xcb_connect(display.toLatin1().constData(), nullptr);
    if (!connection || xcb_connection_has_error(connection)) {
        if (connection) xcb_disconnect(connection);
        return false;
    }
    const auto atom = [&](const char* name) -> xcb_atom_t {
        auto* reply = xcb_intern_atom_reply(
            connection, xcb_intern_atom(connection, 0, static_cast<uint16_t>(std::strlen(name)), name), nullptr);
        const xcb_atom_t value = reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
        free(reply);
        return value;
    };
    xcb_client_message_event_t event{};
    event.response_type = XCB_CLIENT_MESSAGE;
    event.format = 32;
    event.window = window;
    event.type = atom("WM_PROTOCOLS");
    event.data.data32[0] = atom("WM_DELETE_WINDOW");
    event.data.data32[1] = XCB_CURRENT_TIME;
    xcb_send_event(connection, 0, window, XCB_EVENT_MASK_NO_EVENT, reinterpret_cast<const char*>(&event));
    const bool sent = xcb_flush(connection) > 0;
    xcb_disconnect(connection);
    return sent;
}

class RunnerProcess : public testing::Test {
protected:
    // One X server with a 1920 x 1080 screen for the whole suite.
    static void SetUpTestSuite() {
        const QString binary = QStandardPaths::findExecutable(QStringLiteral("Xvfb"));
        if (binary.isEmpty()) return;
        server = new QProcess;
        server->start(binary, {QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-screen"),
                               QStringLiteral("0"), QStringLiteral("1920x1080x24"), QStringLiteral("-nolisten"),
                               QStringLiteral("tcp")});
        QByteArray number;
        test::waitUntil([&] {
            number += server->readAllStandardOutput();
            return number.contains('\n') || server->state() == QProcess::NotRunning;
        });
        if (number.trimmed().isEmpty()) return;
        display = QStringLiteral(":") + QString::fromLatin1(number.trimmed());
    }

    static void TearDownTestSuite() {
        if (server) {
            server->terminate();
            server->waitForFinished(10000);
        }
        delete server;
        server = nullptr;
        display.clear();
    }

    void SetUp() override {
        if (!display.isEmpty()) return;
        // CI must run these; only a developer's machine without Xvfb may skip them.
        if (qEnvironmentVariableIsSet("CI")) FAIL() << "Xvfb is missing (scripts/setup installs it)";
        GTEST_SKIP() << "Xvfb is missing";
    }

    void TearDown() override {
        if (runner.state() != QProcess::NotRunning) {
            runner.kill();
            runner.waitForFinished(10000);
        }
    }

    void start(const std::optional<QString>& homePath, const QStringList& arguments = {}) {
        runner.setProcessEnvironment(environmentFor(display, homePath));
        runner.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        runner.start(program, arguments);
        ASSERT_TRUE(runner.waitForStarted());
    }

    // The window once it is mapped.
    std::optional<WindowInfo> shownWindow() {
        std::optional<WindowInfo> window;
        QElapsedTimer sinceLastLook;
        test::waitUntil([&] {
            if (runner.state() == QProcess::NotRunning) return true;
            if (sinceLastLook.isValid() && sinceLastLook.elapsed() < 50) return false;
            sinceLastLook.start();
            window = findWindow(display, QStringLiteral("Orvane Cloud"));
            return window && window->viewable;
        });
        return window && window->viewable ? window : std::nullopt;
    }

    int exitCode() {
        EXPECT_TRUE(test::waitUntil([&] { return runner.state() == QProcess::NotRunning; }));
        EXPECT_EQ(runner.exitStatus(), QProcess::NormalExit);
        return runner.exitCode();
    }

    static inline QProcess* server = nullptr;
    static inline QString display;
    QTemporaryDir home;
    QProcess runner;
};

}  // namespace

TEST_F(RunnerProcess, ShowsItsWindowLogsItsStartAndExitsWhenClosed) {
    start(home.path(), {QStringLiteral("--title"), QStringLiteral("Pixel 7")});
    const auto window = shownWindow();
    ASSERT_TRUE(window) << "no window titled Orvane Cloud";
    EXPECT_EQ(window->size, QSize(1360, 900));

    const QStringList lines = bootLines(home.path());
    EXPECT_EQ(nativeTexts(lines),
              (QStringList{"wWinMain entered: --title Pixel 7 ", "creating the view controller",
                           "view controller created; registering plugins", "plugins registered",
                           "child content attached", "window created, entering message loop",
                           "first frame; showing the window"}));
    const QString pid = QString::number(runner.processId());
    EXPECT_TRUE(lines.first().contains(QStringLiteral("[native/") + pid + u']'));
    // The application's own line sits between the runner's, under the same process.
    EXPECT_EQ(lines.filter(QStringLiteral("[app/") + pid + QStringLiteral("] application entry reached")).size(), 1);

    ASSERT_TRUE(sendDeleteWindow(display, window->id));
    EXPECT_EQ(exitCode(), 0);
}

TEST_F(RunnerProcess, WithoutADataFolderStillOpens) {
    start(std::nullopt);
    const auto window = shownWindow();
    ASSERT_TRUE(window);
    ASSERT_TRUE(sendDeleteWindow(display, window->id));
    EXPECT_EQ(exitCode(), 0);
}

// Needs no X server: the window is never shown.
TEST(RunnerProgram, EndsWithOneWhenTheApplicationLibraryIsMissing) {
    QTemporaryDir folder;
    const QString alone = folder.path() + QStringLiteral("/bin/orvane_cloud");
    ASSERT_TRUE(QDir().mkpath(folder.path() + QStringLiteral("/bin")));
    ASSERT_TRUE(QFile::copy(program, alone));
    QProcess runner;
    runner.setProcessEnvironment(environmentFor({}, folder.path()));
    runner.start(alone, {QStringLiteral("--viewer")});
    ASSERT_TRUE(runner.waitForStarted());
    ASSERT_TRUE(test::waitUntil([&] { return runner.state() == QProcess::NotRunning; }));
    EXPECT_EQ(runner.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(runner.exitCode(), 1);
    EXPECT_EQ(nativeTexts(bootLines(folder.path())),
              (QStringList{"wWinMain entered: --viewer ", "creating the view controller",
                           "view controller has no engine or no view", "window.Create failed"}));
}
