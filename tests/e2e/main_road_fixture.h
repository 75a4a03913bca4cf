#pragma once

#include "screen_reading.h"
#include "x_input.h"
#include "x_server_suite.h"
#include "x_window_watch.h"

#include "support/run_task.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QDirIterator>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QProcess>
#include <QTcpServer>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <memory>
#include <iostream>
#include <optional>
#include <map>
#include <set>

// The demo as a user meets it: the real program under an X server of its own, against the
// stand-in on the built-in service port, with a fresh home, driven by keys and clicks that
// go through the X server; what it shows is read back from the server.

namespace e2e {

using namespace std::chrono_literals;

inline const QString program = QStringLiteral(ORVANE_BINARY_DIR "/runner/orvane_cloud");
inline const QString standinBinary = QStringLiteral(ORVANE_BINARY_DIR "/tools/standin/standin");
constexpr quint16 servicePort = 8787;

// Bounds of each wait on a loaded machine: far above a normal run, inside the suite's timeout.
constexpr auto startBudget = 60s;
constexpr auto stepBudget = 30s;

// X keysyms.
constexpr quint32 keyH = 0x68;
constexpr quint32 keyM = 0x6d;


inline bool finished(QProcess& process, std::chrono::milliseconds limit) {
    return test::waitUntil([&] { return process.state() == QProcess::NotRunning; }, limit);
}

// Gone, or a zombie its new parent has not reaped yet.
inline bool processEnded(qint64 pid) {
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly)) return true;
    const QByteArray line = stat.readAll();
    const qsizetype state = line.lastIndexOf(") ") + 2;
    return state < 2 || state >= line.size() || line.at(state) == 'Z';
}

// The files under a folder, by path relative to it.
inline std::set<QString> filesUnder(const QString& folder) {
    std::set<QString> files;
    QDirIterator it(folder, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) files.insert(QDir(folder).relativeFilePath(it.next()));
    return files;
}

// The files under a folder with what each holds.
inline std::map<QString, QByteArray> contentsUnder(const QString& folder) {
    std::map<QString, QByteArray> contents;
    for (const QString& name : filesUnder(folder)) {
        QFile file(QDir(folder).filePath(name));
        contents[name] = file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }
    return contents;
}

// What holds the session and the local keys under a folder, with what each holds: the stored
// tokens, the device's id and any key file. An answer the program cannot read, or a lost
// service, must leave them as they were.
inline std::map<QString, QByteArray> sessionFilesUnder(const QString& folder) {
    std::map<QString, QByteArray> kept;
    for (auto& [name, contents] : contentsUnder(folder)) {
        const QString file = QFileInfo(name).fileName();
        if (file.contains(QLatin1String("token")) || file.contains(QLatin1String("session")) ||
            file.contains(QLatin1String("device_id")) || file.contains(QLatin1String("key"))) {
            kept.emplace(name, contents);
        }
    }
    return kept;
}

// Each file of `before` is still there with the same contents.
inline void expectKept(const std::map<QString, QByteArray>& before, const std::map<QString, QByteArray>& after) {
    for (const auto& [file, contents] : before) {
        const auto kept = after.find(file);
        if (kept == after.end()) {
            ADD_FAILURE() << file.toStdString() << " is gone";
        } else {
            EXPECT_EQ(kept->second, contents) << file.toStdString() << " changed";
        }
    }
}

class MainRoad : public XServerSuite {
protected:
    void SetUp() override {
        ASSERT_TRUE(problem.isEmpty()) << problem.toStdString();
        ASSERT_TRUE(home.isValid() && folder.isValid());
        watch = std::make_unique<XWindowWatch>(display);
        ASSERT_TRUE(watch->connected()) << "cannot connect to the X server at " << display.toStdString();
        input = std::make_unique<XInput>(display);
        ASSERT_TRUE(input->usable()) << "the X server at " << display.toStdString() << " has no XTest";
        // What the program says is kept, and still shown with the test's output.
        QObject::connect(&client, &QProcess::readyReadStandardError, [this] {
            const QByteArray said = client.readAllStandardError();
            clientLog += QString::fromUtf8(said);
            std::cerr << said.constData() << std::flush;
        });
        statePath = folder.filePath(QStringLiteral("standin-state.json"));
        ASSERT_NO_FATAL_FAILURE(startStandin());
    }

    void TearDown() override {
        endClient();
        closeStandin();
    }

    // Ends the program as a user does, by closing its main window, and waits for it and the
    // processes of the phone windows it had open to end; what outlives the bound is killed.
    void endClient() {
        if (client.state() == QProcess::NotRunning) return;
        const QList<qint64> phoneWindows = childrenOf(client.processId());
        if (!mainWindow || !watch->sendDeleteWindow(mainWindow->id)) client.terminate();
        const auto allEnded = [&] { return std::ranges::all_of(phoneWindows, processEnded); };
        const bool ended = finished(client, stepBudget) && test::waitUntil(allEnded, stepBudget);
        EXPECT_TRUE(ended) << "the program or a phone window outlived the main window";
        if (client.state() != QProcess::NotRunning) client.kill();
        for (const qint64 pid : phoneWindows) {
            if (!processEnded(pid)) ::kill(static_cast<pid_t>(pid), SIGKILL);
        }
        client.waitForFinished();
        EXPECT_EQ(client.exitStatus(), QProcess::NormalExit);
    }

    // The stand-in on the built-in port, with its control routes on the wall clock and its state
    // kept in the test's folder.
    void startStandin() {
        {
            QTcpServer probe;
            ASSERT_TRUE(probe.listen(QHostAddress::LocalHost, servicePort))
                << "port " << servicePort << " is taken: another stand-in or program holds it";
        }
        standin = std::make_unique<QProcess>();
        standin->setProcessChannelMode(QProcess::ForwardedErrorChannel);
        standin->start(standinBinary, {QStringLiteral("--port"), QString::number(servicePort), QStringLiteral("--seed"),
                                       QStringLiteral(DEMO_SEED), QStringLiteral("--control"), QStringLiteral("--wall-clock"),
                                       QStringLiteral("--state"), statePath, QStringLiteral("--exit-with-stdin")});
        ASSERT_TRUE(standin->waitForStarted());
        ASSERT_TRUE(test::waitUntil([&] { return standin->canReadLine() || standin->state() == QProcess::NotRunning; },
                                    startBudget));
        const QString line = QString::fromUtf8(standin->readLine()).trimmed();
        ASSERT_TRUE(line.startsWith(QStringLiteral("listening on"))) << "the stand-in did not start: " << line.toStdString();
    }

    void closeStandin() {
        if (!standin) return;
        standin->closeWriteChannel();
        if (!finished(*standin, 10s)) standin->kill();
        standin->waitForFinished();
        standin.reset();
    }

    void startClient() {
        auto env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
        env.insert(QStringLiteral("DISPLAY"), display);
        env.insert(QStringLiteral("HOME"), home.path());
        env.remove(QStringLiteral("XDG_DATA_HOME"));
        env.remove(QStringLiteral("XDG_CACHE_HOME"));
        env.remove(QStringLiteral("XDG_CONFIG_HOME"));
        env.insert(QStringLiteral("GST_REGISTRY"), sharedMediaRegistry);
        client.setProcessEnvironment(env);
        client.setProcessChannelMode(QProcess::ForwardedOutputChannel);
        mainWindow.reset();
        client.start(program, QStringList{});
        ASSERT_TRUE(client.waitForStarted());
    }

    // The first window that `pid`, or a process it started, maps.
    std::optional<MappedWindow> windowOf(qint64 pid, bool child) {
        std::optional<MappedWindow> window;
        test::waitUntil(
            [&] {
                if (child) {
                    for (const qint64 id : childrenOf(pid)) {
                        if (window) break;
                        window = watch->mappedBy(id);
                        if (window) windowProcess[window->id] = id;
                    }
                } else if (!window) {
                    window = watch->mappedBy(pid);
                }
                return window || client.state() == QProcess::NotRunning;
            },
            startBudget);
        if (window && !child) mainWindow = window;
        return window;
    }

    // The spare phone-window processes the program keeps waiting for the next phone: started
    // as such, and no phone window's yet.
    QList<qint64> waitingSpares() {
        QList<qint64> spares;
        for (const qint64 pid : childrenOf(client.processId())) {
            QFile commandLine(QStringLiteral("/proc/%1/cmdline").arg(pid));
            if (!commandLine.open(QIODevice::ReadOnly) || !commandLine.readAll().split('\0').contains("--spare")) continue;
            const bool window = std::ranges::any_of(windowProcess, [&](const auto& entry) { return entry.second == pid; });
            if (!window && !processEnded(pid)) spares.append(pid);
        }
        return spares;
    }

    // A request to the stand-in on the test's behalf: GET without a body.
    QJsonObject control(const QString& route, const std::optional<QJsonObject>& body = std::nullopt) {
        QNetworkRequest request(QUrl(QStringLiteral("http://127.0.0.1:%1/__standin/%2").arg(servicePort).arg(route)));
        request.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/json"));
        std::unique_ptr<QNetworkReply> reply(body ? network.post(request, QJsonDocument(*body).toJson())
                                                  : network.get(request));
        if (!test::waitUntil([&] { return reply->isFinished(); }, stepBudget)) return {};
        return QJsonDocument::fromJson(reply->readAll()).object();
    }

    // The service requests logged so far that match method and path (a prefix when it ends in "/").
    QJsonArray logged(const QString& method, const QString& path) {
        QJsonArray found;
        for (const QJsonValue& value : control(QStringLiteral("requests")).value("requests").toArray()) {
            const QJsonObject entry = value.toObject();
            const QString at = entry.value("path").toString();
            const bool pathMatches = path.endsWith(u'/') ? at.startsWith(path) : at == path;
            if (entry.value("method").toString() == method && pathMatches) found.append(entry);
        }
        return found;
    }

    bool answered(const QString& method, const QString& path, int status = 200) {
        return test::waitUntil(
            [&] {
                for (const QJsonValue& entry : logged(method, path)) {
                    if (entry.toObject().value("status").toInt() == status) return true;
                }
                return false;
            },
            stepBudget);
    }

    // The main window logs how each phone window's process ended: a crash or a sanitizer's
    // report shows as another code or a signal.
    bool phoneWindowExitedCleanly(const QString& phoneId = QStringLiteral("ph-1001"), int times = 1) {
        const QString ended = QStringLiteral("viewer window: %1 window exited with ").arg(phoneId);
        test::waitUntil([&] { return clientLog.count(ended) >= times; }, stepBudget);
        // Not by a signal, and no address fault reported on its way out. A sanitized build's
        // phone window ends with LeakSanitizer's code for the coroutine frames the ended loop
        // never resumes, so the code itself is checked only where no sanitizer runs.
        if (clientLog.count(ended) < times || clientLog.contains(QLatin1String("window exited with signal"))
            || clientLog.contains(QLatin1String("ERROR: AddressSanitizer")))
            return false;
#ifdef ORVANE_SANITIZED
        return true;
#else
        return clientLog.count(ended + u'0' + u'\n') >= times;
#endif
    }

    // Saved beside the test's files, for a look when a step fails.
    std::string shot(quint32 window, const QString& name) {
        const QString path = folder.filePath(name + QStringLiteral(".png"));
        input->pixelsOf(window).save(path);
        folder.setAutoRemove(false);
        return " (the window as it was: " + path.toStdString() + ")";
    }

    // Waits for the window to show something other than one flat colour.
    bool painted(quint32 window) {
        return test::waitUntil(
            [&] {
                const QImage image = input->pixelsOf(window);
                return !image.isNull() && !flat(image);
            },
            startBudget);
    }

    // Waits for the shell with the seed's phones in its pane: no sign-in button, and several
    // tiles side by side in the grid (the add tile, which comes first, and three phones at least).
    bool showsPhones(const MappedWindow& window) {
        return test::waitUntil(
            [&] {
                const QImage image = input->pixelsOf(window.id);
                return !image.isNull() && goldButton(image).isEmpty() && framedCards(image, image.rect()).size() >= 4;
            },
            stepBudget);
    }

    // Signed in, with the phone tile the pane's search left: its picture may be the phone's
    // last screen by now, as dark as the page, so the tile is found by its frame.
    bool showsTile(const MappedWindow& window) {
        return test::waitUntil(
            [&] {
                const QImage image = input->pixelsOf(window.id);
                return !image.isNull() && goldButton(image).isEmpty() && !framedCards(image, image.rect()).isEmpty();
            },
            stepBudget);
    }

    void signIn(const MappedWindow& window, QRect button) {
        const QString trouble = signInByKeyboard(*input, window.id, button, stepBudget);
        ASSERT_TRUE(trouble.isEmpty()) << trouble.toStdString() << shot(window.id, "tabs");
    }

    // The program started on a fresh home and signed in from its entry screen; its window.
    void startSignedIn(MappedWindow& window) {
        ASSERT_NO_FATAL_FAILURE(startClient());
        const auto shown = windowOf(client.processId(), false);
        ASSERT_TRUE(shown) << "the program mapped no window";
        // The form is up once its gold "Sign in" button shows.
        QRect button;
        ASSERT_TRUE(test::waitUntil([&] { return (button = goldButton(input->pixelsOf(shown->id))).height() > 20; }, startBudget))
            << "no sign-in form" << shot(shown->id, "entry");
        ASSERT_NO_FATAL_FAILURE(signIn(*shown, button));
        ASSERT_TRUE(answered(QStringLiteral("POST"), QStringLiteral("/v1/auth/login"))) << shot(shown->id, "sign-in");
        ASSERT_TRUE(answered(QStringLiteral("GET"), QStringLiteral("/v1/devices"))) << shot(shown->id, "shell");
        // The shell replaces the form.
        ASSERT_TRUE(test::waitUntil([&] { return goldButton(input->pixelsOf(shown->id)).isEmpty(); }, stepBudget))
            << shot(shown->id, "shell");
        window = *shown;
    }

    // Leaves "Work phone"'s tile alone in the pane, typed into the pane's search field. The
    // field is clicked once the pane shows its phones: before that the click may find another
    // control there, and the typed blank would open whatever that control opens.
    void findWorkPhone(const MappedWindow& window) {
        ASSERT_TRUE(showsPhones(window)) << "no phones in the pane" << shot(window.id, "pane");
        ASSERT_TRUE(input->click(input->placeOf(window.id)->topLeft() + QPoint(512, 54)));
        ASSERT_TRUE(input->type(QStringLiteral("Work phone")));
    }

    // Rests the pointer where none of `windows` is, so that nothing of the program shows a
    // hover (a tile's ring, a tooltip) while the test reads the screen.
    void parkPointer(std::initializer_list<quint32> windows) {
        const QRect screen = input->screen();
        ASSERT_FALSE(screen.isEmpty());
        const QPoint spots[] = {screen.bottomRight() - QPoint(4, 4), QPoint(screen.right() - 4, 4), QPoint(4, screen.bottom() - 4)};
        for (const QPoint spot : spots) {
            const bool clear = std::ranges::none_of(windows, [&](quint32 window) {
                const auto place = input->placeOf(window);
                return place && place->contains(spot);
            });
            if (clear) {
                ASSERT_TRUE(input->move(spot));
                return;
            }
        }
        FAIL() << "no spot on the screen is clear of the program's windows";
    }

    // A click on "Work phone"'s tile where it shows now: found again right before the click,
    // once two reads in a row agree (banners arriving above push it down), clicked in its
    // picture's upper part and then left, so that no hover ring opens over it.
    void clickWorkPhone(const MappedWindow& window) {
        std::optional<QRect> settled;
        QRect last;
        ASSERT_TRUE(test::waitUntil(
            [&] {
                if (settled) return true;
                const QRect tile = searchedTile(input->pixelsOf(window.id));
                if (!tile.isEmpty() && tile == last) settled = tile;
                last = tile;
                return settled.has_value();
            },
            stepBudget))
            << "no phone tile" << shot(window.id, "tile");
        const auto place = input->placeOf(window.id);
        ASSERT_TRUE(place) << "the main window is gone";
        ASSERT_TRUE(input->click(place->topLeft() + tileOpenSpot(*settled)));
        ASSERT_NO_FATAL_FAILURE(parkPointer({window.id}));
    }

    // A click on "Work phone"'s tile opens the phone in a window of its own, titled with its
    // name, that shows something; `sessions` stream sessions are opened by then.
    void openPhone(const MappedWindow& window, int sessions, MappedWindow& phone) {
        ASSERT_NO_FATAL_FAILURE(clickWorkPhone(window));
        const auto shown = windowOf(client.processId(), true);
        ASSERT_TRUE(shown) << "no phone window" << shot(window.id, "tile");
        EXPECT_EQ(shown->title, QStringLiteral("Work phone"));
        ASSERT_TRUE(test::waitUntil(
            [&] { return logged(QStringLiteral("POST"), QStringLiteral("/v1/devices/ph-1001/sessions")).size() >= sessions; },
            stepBudget));
        ASSERT_TRUE(painted(shown->id));
        phone = *shown;
    }

    // The getting-started tour that a first open shows over the picture, skipped as a user
    // would, with a click on its "Skip".
    void skipTour(const MappedWindow& phone) {
        ASSERT_NO_FATAL_FAILURE(clickTourSkip(phone));
        ASSERT_TRUE(test::waitUntil([&] { return goldButton(input->pixelsOf(phone.id), 40).isEmpty(); }, stepBudget))
            << "the tour stayed" << shot(phone.id, "tour");
    }
    // The click alone, where what the tour covered has gold buttons of its own.
    void clickTourSkip(const MappedWindow& phone) {
        std::optional<QPoint> skip;
        ASSERT_TRUE(test::waitUntil([&] { return (skip = tourSkip(input->pixelsOf(phone.id))).has_value(); }, stepBudget))
            << "no tour on the first open" << shot(phone.id, "tour");
        ASSERT_TRUE(input->click(input->placeOf(phone.id)->topLeft() + *skip));
    }

    // Waits for the phone window to show the test phone's picture with a recent stamp (drawn
    // after `after` when given); where the picture shows, and the stamp read.
    bool freshPicture(const MappedWindow& phone, QRect& picture, quint32& stamp, std::optional<quint32> after = std::nullopt) {
        return test::waitUntil(
            [&] {
                const QImage image = input->pixelsOf(phone.id);
                const auto found = phonePicture(image);
                if (!found) return false;
                picture = *found;
                stamp = stampShown(image, picture);
                return recentAge(stampAge(stamp)) && (!after || static_cast<qint32>(stamp - *after) > 0);
            },
            stepBudget);
    }

    // Signed in, "Work phone" opened in its window, the tour skipped and a fresh stamp shown.
    void streamWorkPhone(MappedWindow& window, MappedWindow& phone, QRect& picture, quint32& stamp) {
        ASSERT_NO_FATAL_FAILURE(startSignedIn(window));
        ASSERT_NO_FATAL_FAILURE(findWorkPhone(window));
        ASSERT_NO_FATAL_FAILURE(openPhone(window, 1, phone));
        ASSERT_NO_FATAL_FAILURE(skipTour(phone));
        ASSERT_TRUE(freshPicture(phone, picture, stamp)) << "no recent stamp in the picture" << shot(phone.id, "stamp");
    }

    // The gateway sockets the stand-in admitted since it started: {"session", "open"} each.
    QJsonArray gatewayConnections() { return control(QStringLiteral("gateway/connections")).value("connections").toArray(); }
    // Whether the gateway socket of stream session `sessionId` is closed (or was never opened).
    bool gatewayClosed(const QString& sessionId) {
        for (const QJsonValue& socket : gatewayConnections()) {
            if (socket.toObject().value("session").toString() == sessionId && socket.toObject().value("open").toBool(true)) return false;
        }
        return true;
    }

    // Closes the phone window as a user would; its process ends, and ends cleanly.
    void closePhoneWindow(const MappedWindow& phone) {
        ASSERT_TRUE(watch->sendDeleteWindow(phone.id));
        const auto process = windowProcess.find(phone.id);
        ASSERT_NE(process, windowProcess.end()) << "no process known for the phone window";
        // Reaped too: until then the main window counts the window as open.
        ASSERT_TRUE(test::waitUntil([&] { return !childrenOf(client.processId()).contains(process->second); }, stepBudget))
            << "the phone window's process outlived its window";
        EXPECT_TRUE(phoneWindowExitedCleanly()) << clientLog.toStdString();
    }

    // The open gateway socket's stream session, as the stand-in lists it; empty when none is open.
    QString openGatewaySession() {
        QString sessionId;
        test::waitUntil(
            [&] {
                for (const QJsonValue& socket : gatewayConnections()) {
                    if (socket.toObject().value("open").toBool()) sessionId = socket.toObject().value("session").toString();
                }
                return !sessionId.isEmpty();
            },
            stepBudget);
        return sessionId;
    }

    // The phone's last screen as the program's cache keeps it; empty when there is none.
    QByteArray lastScreenOf(const QString& phoneId) {
        for (const auto& [name, contents] : contentsUnder(home.path())) {
            if (name.endsWith(QStringLiteral("last_screens/") + phoneId)) return contents;
        }
        return {};
    }

    // When the program last wrote the phone's last screen; none while it has not.
    std::optional<QDateTime> lastScreenWrittenAt(const QString& phoneId) {
        for (const QString& name : filesUnder(home.path())) {
            if (name.endsWith(QStringLiteral("last_screens/") + phoneId)) return QFileInfo(QDir(home.path()).filePath(name)).lastModified();
        }
        return std::nullopt;
    }

    // The offers the phones were handed on the gateway since the stand-in started.
    QJsonArray gatewayOffers() { return control(QStringLiteral("gateway/inputs")).value("offers").toArray(); }

    // What reached the phone on its input channel since the stand-in started, as objects.
    QList<QJsonObject> phoneInputs() {
        QList<QJsonObject> found;
        for (const QJsonValue& text : control(QStringLiteral("gateway/inputs")).value("inputs").toArray()) {
            found.append(QJsonDocument::fromJson(text.toString().toUtf8()).object());
        }
        return found;
    }

    // Waits for the phone to have received `expected` as text messages, in order; what it got.
    QString typedReaches(const QString& expected) {
        QString typed;
        test::waitUntil(
            [&] {
                // Built apart and then kept: reading the stand-in runs the event loop, which may
                // call this condition again meanwhile.
                QString texts;
                for (const QJsonObject& sent : phoneInputs()) {
                    if (sent.value("type").toString() == u"text") texts += sent.value("text").toString();
                }
                typed = texts;
                return typed == expected;
            },
            stepBudget);
        return typed;
    }

    QTemporaryDir home;
    QTemporaryDir folder;
    QString statePath;
    std::unique_ptr<XWindowWatch> watch;
    std::unique_ptr<XInput> input;
    std::unique_ptr<QProcess> standin;
    QProcess client;
    std::optional<MappedWindow> mainWindow;
    std::map<quint32, qint64> windowProcess;   // each phone window's process, by window
    QString clientLog;
    QNetworkAccessManager network;
};

}  // namespace e2e
