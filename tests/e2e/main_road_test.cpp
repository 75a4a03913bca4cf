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

namespace {

using namespace std::chrono_literals;

const QString program = QStringLiteral(ORVANE_BINARY_DIR "/runner/orvane_cloud");
const QString standinBinary = QStringLiteral(ORVANE_BINARY_DIR "/tools/standin/standin");
constexpr quint16 servicePort = 8787;

// Bounds of each wait on a loaded machine: far above a normal run, inside the suite's timeout.
constexpr auto startBudget = 60s;
constexpr auto stepBudget = 30s;

// X keysyms.
constexpr quint32 keyH = 0x68;
constexpr quint32 keyM = 0x6d;


bool finished(QProcess& process, std::chrono::milliseconds limit) {
    return test::waitUntil([&] { return process.state() == QProcess::NotRunning; }, limit);
}

// Gone, or a zombie its new parent has not reaped yet.
bool processEnded(qint64 pid) {
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly)) return true;
    const QByteArray line = stat.readAll();
    const qsizetype state = line.lastIndexOf(") ") + 2;
    return state < 2 || state >= line.size() || line.at(state) == 'Z';
}

// The files under a folder, by path relative to it.
std::set<QString> filesUnder(const QString& folder) {
    std::set<QString> files;
    QDirIterator it(folder, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) files.insert(QDir(folder).relativeFilePath(it.next()));
    return files;
}

// The files under a folder with what each holds.
std::map<QString, QByteArray> contentsUnder(const QString& folder) {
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
std::map<QString, QByteArray> sessionFilesUnder(const QString& folder) {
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
void expectKept(const std::map<QString, QByteArray>& before, const std::map<QString, QByteArray>& after) {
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
                        if (!window) window = watch->mappedBy(id);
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
                if (image.isNull()) return false;
                const QRgb first = image.pixel(0, 0);
                for (int y = 0; y < image.height(); y += 8) {
                    for (int x = 0; x < image.width(); x += 8) {
                        if (image.pixel(x, y) != first) return true;
                    }
                }
                return false;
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

    // Leaves "Work phone"'s tile alone in the pane, typed into the pane's search field.
    void findWorkPhone(const MappedWindow& window) {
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
        std::optional<QPoint> skip;
        ASSERT_TRUE(test::waitUntil([&] { return (skip = tourSkip(input->pixelsOf(phone.id))).has_value(); }, stepBudget))
            << "no tour on the first open" << shot(phone.id, "tour");
        ASSERT_TRUE(input->click(input->placeOf(phone.id)->topLeft() + *skip));
        ASSERT_TRUE(test::waitUntil([&] { return goldButton(input->pixelsOf(phone.id), 40).isEmpty(); }, stepBudget))
            << "the tour stayed" << shot(phone.id, "tour");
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
                const qint32 age = stampAge(stamp);
                return age >= 0 && age < 10000 && (!after || static_cast<qint32>(stamp - *after) > 0);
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
        ASSERT_TRUE(test::waitUntil([&] { return childrenOf(client.processId()).isEmpty(); }, stepBudget))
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

    // What reached the phone on its input channel since the stand-in started, as objects.
    QList<QJsonObject> phoneInputs() {
        QList<QJsonObject> found;
        for (const QJsonValue& text : control(QStringLiteral("gateway/inputs")).value("inputs").toArray()) {
            found.append(QJsonDocument::fromJson(text.toString().toUtf8()).object());
        }
        return found;
    }

    QTemporaryDir home;
    QTemporaryDir folder;
    QString statePath;
    std::unique_ptr<XWindowWatch> watch;
    std::unique_ptr<XInput> input;
    std::unique_ptr<QProcess> standin;
    QProcess client;
    std::optional<MappedWindow> mainWindow;
    QString clientLog;
    QNetworkAccessManager network;
};

// A new user's first run: the entry screen, then the form filled by keyboard, reaching the shell
// with the seed's phones listed; the stored session outlives closing the window and a restart
// of the service.
TEST_F(MainRoad, SignsInByKeyboardAndStaysSignedInAcrossAServiceRestart) {
    MappedWindow window;
    ASSERT_NO_FATAL_FAILURE(startSignedIn(window));
    ASSERT_TRUE(client.state() == QProcess::Running);
    EXPECT_TRUE(showsPhones(window)) << "no phones in the pane" << shot(window.id, "pane");

    ASSERT_TRUE(watch->sendDeleteWindow(window.id));
    ASSERT_TRUE(finished(client, startBudget)) << "the program did not end with its window";
    EXPECT_EQ(client.exitStatus(), QProcess::NormalExit);
    // Nothing signed the user out on the way: the session is still the stand-in's.
    EXPECT_TRUE(logged(QStringLiteral("POST"), QStringLiteral("/v1/auth/logout")).isEmpty());

    // The service stops and starts again on its state; the program, started again on the same
    // home, goes straight to the shell on its stored session.
    closeStandin();
    ASSERT_NO_FATAL_FAILURE(startStandin());
    ASSERT_NO_FATAL_FAILURE(startClient());
    const auto again = windowOf(client.processId(), false);
    ASSERT_TRUE(again) << "the program mapped no window the second time";
    ASSERT_TRUE(answered(QStringLiteral("GET"), QStringLiteral("/v1/devices"))) << shot(again->id, "stored-session");
    EXPECT_TRUE(logged(QStringLiteral("POST"), QStringLiteral("/v1/auth/login")).isEmpty());
    EXPECT_TRUE(logged(QStringLiteral("GET"), QStringLiteral("/v1/devices")).size() >= 1);
    // The shell is drawn, with its phones, and no sign-in form on the way.
    EXPECT_TRUE(painted(again->id)) << shot(again->id, "stored-session");
    EXPECT_TRUE(showsPhones(*again)) << "no phones in the pane" << shot(again->id, "stored-session");
}

// Opening "Work phone" from the pane in a phone window of its own: it shows the test phone's live
// picture, closing the window ends the stream session, and opening it again streams again.
TEST_F(MainRoad, OpensWorkPhoneInAWindowOfItsOwn) {
    MappedWindow window;
    ASSERT_NO_FATAL_FAILURE(startSignedIn(window));
    ASSERT_NO_FATAL_FAILURE(findWorkPhone(window));
    MappedWindow phone;
    ASSERT_NO_FATAL_FAILURE(openPhone(window, 1, phone));
    // The test phone's live picture, with a recent stamp.
    ASSERT_NO_FATAL_FAILURE(skipTour(phone));
    QRect picture;
    quint32 stamp = 0;
    ASSERT_TRUE(freshPicture(phone, picture, stamp)) << "no recent stamp in the picture" << shot(phone.id, "phone");

    // The gateway socket the window streams on, as the stand-in sees it.
    QString sessionId;
    ASSERT_TRUE(test::waitUntil(
        [&] {
            for (const QJsonValue& socket : gatewayConnections()) {
                if (socket.toObject().value("open").toBool()) sessionId = socket.toObject().value("session").toString();
            }
            return !sessionId.isEmpty();
        },
        stepBudget))
        << "no gateway socket open";

    // Closing the window keeps the phone's last screen first, then closes that socket and ends
    // its stream session, and its process with it.
    const QDateTime closing = QDateTime::currentDateTime();
    ASSERT_NO_FATAL_FAILURE(closePhoneWindow(phone));
    // What the new window shows must be drawn after this: the last screen kept on closing
    // carries an earlier stamp, and shows while the new window connects.
    const quint32 closedAt = monotonicNow();
    const auto kept = lastScreenWrittenAt(QStringLiteral("ph-1001"));
    EXPECT_TRUE(kept && *kept >= closing) << "no last screen kept on closing";
    EXPECT_TRUE(test::waitUntil([&] { return gatewayClosed(sessionId); }, stepBudget))
        << "the gateway socket stayed open: " << QJsonDocument(gatewayConnections()).toJson().toStdString();
    EXPECT_TRUE(test::waitUntil(
        [&] { return !logged(QStringLiteral("DELETE"), QStringLiteral("/v1/sessions/") + sessionId).isEmpty(); }, stepBudget));

    // Opening it again streams again, in a new window.
    MappedWindow again;
    ASSERT_NO_FATAL_FAILURE(openPhone(window, 2, again));
    EXPECT_TRUE(freshPicture(again, picture, stamp, closedAt)) << "no fresh stamp after opening again" << shot(again.id, "phone-again");
    ASSERT_NO_FATAL_FAILURE(closePhoneWindow(again));
    EXPECT_TRUE(phoneWindowExitedCleanly(QStringLiteral("ph-1001"), 2)) << clientLog.toStdString();
}

// The phone window as a user works in it. A suite of its own, so that each suite's run stays well
// inside its time limit on a loaded machine.
class PhoneWindow : public MainRoad {};

// The live picture carries the test phone's recent clock; the sound control shows; a click, a
// command key and typed text reach the phone as its input messages.
TEST_F(PhoneWindow, ShowsThePhonesClockAndSendsItClicksKeysAndText) {
    MappedWindow window;
    MappedWindow phone;
    QRect picture;
    quint32 stamp = 0;
    ASSERT_NO_FATAL_FAILURE(streamWorkPhone(window, phone, picture, stamp));
    // The phone's tone is decoded, with or without a sound device to play it on (CI has none),
    // and the stream goes on.
    const QString soundDecoded = QStringLiteral("viewer[ph-1001] webrtc: first sound decoded");
    EXPECT_TRUE(test::waitUntil([&] { return clientLog.contains(soundDecoded); }, stepBudget)) << clientLog.toStdString();
    quint32 later = 0;
    EXPECT_TRUE(freshPicture(phone, picture, later, stamp)) << "the stamps do not move on" << shot(phone.id, "stamp");
    EXPECT_EQ(clientLog.count(soundDecoded), 1) << clientLog.toStdString();
    EXPECT_FALSE(clientLog.contains(QLatin1String("viewer[reconnect]"))) << clientLog.toStdString();

    // The sound control sits in the rail beside the picture only while sound plays: Ctrl+M
    // turns it to "Sound off" and back. The pointer rests away from the rail, whose icons show
    // tooltips under it.
    ASSERT_NO_FATAL_FAILURE(parkPointer({window.id, phone.id}));
    input->focus(phone.id);
    const QSize size = input->pixelsOf(phone.id).size();
    const QRect rail(picture.right() + 1, 0, size.width() - picture.right() - 1, size.height());
    // Taken once what the pointer's leaving set going has ended: two reads in a row agree.
    QImage soundOn;
    bool steady = false;
    ASSERT_TRUE(test::waitUntil(
        [&] {
            if (steady) return true;
            const QImage now = input->pixelsOf(phone.id).copy(rail);
            steady = !now.isNull() && now.size() == soundOn.size() && !differs(now, soundOn, 4);
            if (!steady) soundOn = now;
            return steady;
        },
        stepBudget))
        << "the rail does not settle" << shot(phone.id, "sound");
    ASSERT_TRUE(input->key(keyM, true));
    QImage soundOff;
    EXPECT_TRUE(test::waitUntil([&] { return differs(soundOff = input->pixelsOf(phone.id).copy(rail), soundOn, 4); }, stepBudget))
        << "no sound control answered Ctrl+M" << shot(phone.id, "sound");
    ASSERT_TRUE(input->key(keyM, true));
    EXPECT_TRUE(test::waitUntil([&] { return !differs(input->pixelsOf(phone.id).copy(rail), soundOn, 4); }, stepBudget))
        << "the sound did not come back on" << shot(phone.id, "sound");

    // A click on the picture is a touch there, in fractions of the picture.
    const QPointF fraction(0.3, 0.6);
    const QPoint at = input->placeOf(phone.id)->topLeft() + picture.topLeft() +
                      QPoint(qRound(fraction.x() * picture.width()), qRound(fraction.y() * picture.height()));
    ASSERT_TRUE(input->click(at));
    const auto touched = [&](const QString& type) {
        for (const QJsonObject& sent : phoneInputs()) {
            if (sent.value("type").toString() == type && std::abs(sent.value("x").toDouble() - fraction.x()) <= 0.02 &&
                std::abs(sent.value("y").toDouble() - fraction.y()) <= 0.02) {
                return true;
            }
        }
        return false;
    };
    EXPECT_TRUE(test::waitUntil([&] { return touched(QStringLiteral("touch_down")); }, stepBudget));
    EXPECT_TRUE(test::waitUntil([&] { return touched(QStringLiteral("touch_up")); }, stepBudget));

    // Ctrl+H is the phone's home key.
    input->focus(phone.id);
    ASSERT_TRUE(input->key(keyH, true));
    EXPECT_TRUE(test::waitUntil(
        [&] {
            for (const QJsonObject& sent : phoneInputs()) {
                if (sent.value("type").toString() == u"key" && sent.value("key").toString() == u"home") return true;
            }
            return false;
        },
        stepBudget));

    // Typed text arrives as text messages, in order.
    ASSERT_TRUE(input->type(QStringLiteral("hello")));
    QString typed;
    EXPECT_TRUE(test::waitUntil(
        [&] {
            // Built apart and then kept: reading the stand-in runs the event loop, which may
            // call this condition again meanwhile.
            QString texts;
            for (const QJsonObject& sent : phoneInputs()) {
                if (sent.value("type").toString() == u"text") texts += sent.value("text").toString();
            }
            typed = texts;
            return typed == u"hello";
        },
        stepBudget))
        << "typed: " << typed.toStdString();

    // Closed while it streams, its process ends as a process should.
    ASSERT_NO_FATAL_FAILURE(closePhoneWindow(phone));
}


// A phone window closed while it negotiates. A suite of its own, for the same reason.
class ClosedWhileNegotiating : public MainRoad {};

// Closed while its offer waits for the phone's answer: its stream session is ended at the
// service, its gateway socket closed, and its process ends as a process should.
TEST_F(ClosedWhileNegotiating, EndsItsSessionAndItsProcess) {
    MappedWindow window;
    ASSERT_NO_FATAL_FAILURE(startSignedIn(window));
    // The test phone leaves offers unanswered, so the window stays negotiating.
    ASSERT_EQ(control(QStringLiteral("gateway/phone"), QJsonObject{{"answer", false}}).value("answer"), QJsonValue(false));
    ASSERT_NO_FATAL_FAILURE(findWorkPhone(window));
    const qsizetype said = clientLog.size();
    ASSERT_NO_FATAL_FAILURE(clickWorkPhone(window));
    const auto phone = windowOf(client.processId(), true);
    ASSERT_TRUE(phone) << "no phone window" << shot(window.id, "tile");
    ASSERT_TRUE(test::waitUntil([&] { return clientLog.mid(said).contains(QStringLiteral("offer handed to the gateway")); }, stepBudget))
        << clientLog.mid(said).toStdString();
    QString sessionId;
    ASSERT_TRUE(test::waitUntil(
        [&] {
            for (const QJsonValue& socket : gatewayConnections()) {
                if (socket.toObject().value("open").toBool()) sessionId = socket.toObject().value("session").toString();
            }
            return !sessionId.isEmpty();
        },
        stepBudget))
        << "no gateway socket open";

    ASSERT_NO_FATAL_FAILURE(closePhoneWindow(*phone));
    EXPECT_TRUE(test::waitUntil(
        [&] { return !logged(QStringLiteral("DELETE"), QStringLiteral("/v1/sessions/") + sessionId).isEmpty(); }, stepBudget))
        << clientLog.mid(said).toStdString();
    EXPECT_TRUE(test::waitUntil([&] { return gatewayClosed(sessionId); }, stepBudget))
        << "the gateway socket stayed open: " << QJsonDocument(gatewayConnections()).toJson().toStdString();
    // It never got as far as a picture.
    EXPECT_FALSE(clientLog.mid(said).contains(QStringLiteral("viewer[open]: picture after")));
}

// The service lost while a phone streams. A suite of its own, for the same reason.
class ServiceLoss : public MainRoad {};

// Killed outright and started again on its port and state: the phone window reconnects and shows
// fresh pictures, the main window stays signed in with its phones, and nothing stored is lost.
TEST_F(ServiceLoss, PhoneWindowReconnectsWhenTheServiceComesBack) {
    MappedWindow window;
    MappedWindow phone;
    QRect picture;
    quint32 stamp = 0;
    ASSERT_NO_FATAL_FAILURE(streamWorkPhone(window, phone, picture, stamp));
    // The phone window keeps the phone's last screen while it streams (once the picture's shape
    // settled, and then now and then).
    EXPECT_TRUE(test::waitUntil([&] { return !lastScreenOf(QStringLiteral("ph-1001")).isEmpty(); }, stepBudget))
        << "no last screen kept while streaming";
    // The session, the local keys and the settings the program keeps in its home.
    const std::set<QString> stored = filesUnder(home.path());
    const std::map<QString, QByteArray> sessionFiles = sessionFilesUnder(home.path());
    ASSERT_FALSE(sessionFiles.empty());

    const quint32 killedAt = monotonicNow();
    const qsizetype said = clientLog.size();
    standin->kill();
    standin->waitForFinished();
    standin.reset();
    // The phone window noticed: it dials again, and its "Reconnecting" card shows where the
    // picture was.
    EXPECT_TRUE(test::waitUntil([&] { return clientLog.mid(said).contains(QStringLiteral("viewer[reconnect]")); },
                                stepBudget))
        << clientLog.mid(said).toStdString();
    EXPECT_TRUE(test::waitUntil([&] { return showsCard(input->pixelsOf(phone.id)); }, stepBudget))
        << "no Reconnecting card" << shot(phone.id, "reconnecting");
    ASSERT_NO_FATAL_FAILURE(startStandin());
    quint32 fresh = 0;
    EXPECT_TRUE(freshPicture(phone, picture, fresh, killedAt)) << "no picture drawn after the restart" << shot(phone.id, "fresh");

    // The main window is still signed in, with its phones: seen once the phone window, which
    // covers part of it, is closed.
    EXPECT_TRUE(logged(QStringLiteral("POST"), QStringLiteral("/v1/auth/login")).isEmpty());
    ASSERT_NO_FATAL_FAILURE(closePhoneWindow(phone));
    EXPECT_TRUE(showsTile(window)) << shot(window.id, "main-after");
    const std::set<QString> after = filesUnder(home.path());
    for (const QString& file : stored) EXPECT_TRUE(after.contains(file)) << file.toStdString() << " is gone";
    // The session and the keys as they were, and the phone's last screen still kept.
    expectKept(sessionFiles, sessionFilesUnder(home.path()));
    EXPECT_FALSE(lastScreenOf(QStringLiteral("ph-1001")).isEmpty()) << "the last screen is gone";
}

// Answers the program cannot read, through the real program. A suite of its own, for the same
// reason.
class MalformedAnswers : public MainRoad {
protected:
    // The sign-in attempts the form gave up on so far, as the program logs them.
    qsizetype signInFailures() const {
        qsizetype count = 0;
        for (const QString& line : clientLog.split(u'\n')) {
            if (line.startsWith(QLatin1String("sign-in: ")) && line.contains(QLatin1String(" failed (")) &&
                !line.contains(QLatin1String("first load"))) {
                ++count;
            }
        }
        return count;
    }
};

// A sign-in answered 200 with a body that is not JSON, then with a token that is no text: each
// ends on the form with its message, nothing is stored, and a later good answer signs in.
TEST_F(MalformedAnswers, UnreadableSignInAnswersLeaveTheFormReady) {
    ASSERT_NO_FATAL_FAILURE(startClient());
    const auto window = windowOf(client.processId(), false);
    ASSERT_TRUE(window) << "the program mapped no window";
    QRect first;
    ASSERT_TRUE(test::waitUntil([&] { return (first = goldButton(input->pixelsOf(window->id))).height() > 20; }, startBudget))
        << "no sign-in form" << shot(window->id, "entry");
    const std::set<QString> stored = filesUnder(home.path());
    struct Case {
        const char* name;
        QJsonObject answer;
    };
    const Case cases[] = {
        {"not JSON", QJsonObject{{"raw", "<html>signed in</html>"}, {"content_type", "text/html"}}},
        {"token not a text", QJsonObject{{"body", QJsonObject{{"access_token", 7}, {"refresh_token", "r"}, {"expires_in", 900}}}}},
    };
    // The middle of the button, on the screen: the gold found under it may reach further down.
    const auto pressAt = [&](QRect button) {
        return input->placeOf(window->id)->topLeft() + QPoint(button.center().x(), button.top() + first.height() / 2);
    };
    QRect button = first;
    qsizetype attempts = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(control(QStringLiteral("script"),
                          QJsonObject{{"method", "POST"}, {"path", "/v1/auth/login"}, {"answers", QJsonArray{c.answer}}})
                      .value("queued"),
                  QJsonValue(1));
        ++attempts;
        if (attempts == 1) {
            ASSERT_NO_FATAL_FAILURE(signIn(*window, button));
        } else {
            // The fields keep what was typed: the button is pressed again.
            ASSERT_TRUE(input->click(pressAt(button)));
        }
        ASSERT_TRUE(test::waitUntil([&] { return signInFailures() >= attempts; }, stepBudget))
            << clientLog.toStdString() << shot(window->id, "failed");
        // The form stays, with its message shown above the button, and the program goes on.
        ASSERT_TRUE(test::waitUntil(
            [&] { return (button = goldButton(input->pixelsOf(window->id))).height() > 20 && button.top() > first.top(); },
            stepBudget))
            << "no message on the form" << shot(window->id, "message");
        EXPECT_EQ(client.state(), QProcess::Running);
        EXPECT_EQ(logged(QStringLiteral("POST"), QStringLiteral("/v1/auth/login")).size(), attempts);
        EXPECT_TRUE(logged(QStringLiteral("GET"), QStringLiteral("/v1/devices")).isEmpty());
        // No session was stored from it.
        for (const auto& [file, contents] : sessionFilesUnder(home.path())) {
            EXPECT_FALSE(QFileInfo(file).fileName().startsWith(QLatin1String("auth_tokens"))) << file.toStdString() << " was stored";
        }
    }

    // A good answer now signs in.
    ASSERT_TRUE(input->click(pressAt(button)));
    ASSERT_TRUE(answered(QStringLiteral("GET"), QStringLiteral("/v1/devices"))) << shot(window->id, "shell");
    EXPECT_TRUE(test::waitUntil([&] { return goldButton(input->pixelsOf(window->id)).isEmpty(); }, stepBudget))
        << shot(window->id, "shell");
    EXPECT_EQ(signInFailures(), 2);
    const std::set<QString> after = filesUnder(home.path());
    for (const QString& file : stored) EXPECT_TRUE(after.contains(file)) << file.toStdString() << " is gone";
}

// Started on a stored session, a phone list with an element that is no object: the pane's failed
// state, whose "Try again" then lists the phones; the program runs signed in throughout, and the
// stored session is kept as it was.
TEST_F(MalformedAnswers, AnUnreadablePhoneListKeepsTheStoredSession) {
    MappedWindow window;
    ASSERT_NO_FATAL_FAILURE(startSignedIn(window));
    ASSERT_TRUE(watch->sendDeleteWindow(window.id));
    ASSERT_TRUE(finished(client, startBudget)) << "the program did not end with its window";
    const std::set<QString> stored = filesUnder(home.path());
    const std::map<QString, QByteArray> sessionFiles = sessionFilesUnder(home.path());
    ASSERT_FALSE(sessionFiles.empty());

    const QJsonArray answers{
        QJsonObject{{"body", QJsonObject{{"devices", QJsonArray{QJsonObject{{"id", "ph-x"}, {"name", "X"}}, "a text"}}}}}};
    ASSERT_EQ(control(QStringLiteral("script"), QJsonObject{{"method", "GET"}, {"path", "/v1/devices"}, {"answers", answers}})
                  .value("queued"),
              QJsonValue(1));
    // The stand-in's log still holds the first run's loads: each wait below wants a new one.
    const auto loads = [&] { return logged(QStringLiteral("GET"), QStringLiteral("/v1/devices")).size(); };
    const qsizetype firstRun = loads();
    const qsizetype said = clientLog.size();
    ASSERT_NO_FATAL_FAILURE(startClient());
    const auto again = windowOf(client.processId(), false);
    ASSERT_TRUE(again) << "the program mapped no window the second time";
    ASSERT_TRUE(test::waitUntil([&] { return loads() > firstRun; }, stepBudget)) << shot(again->id, "stored-session");
    EXPECT_TRUE(test::waitUntil([&] { return clientLog.mid(said).contains(QLatin1String("first load failed")); }, stepBudget))
        << clientLog.mid(said).toStdString();

    // The pane's failed state: its "Try again" under the message, in the middle of the pane below
    // the banners, found once two reads in a row agree; no phone tile beside it.
    std::optional<QRect> retry;
    QRect last;
    QImage shown;
    ASSERT_TRUE(test::waitUntil(
        [&] {
            if (retry) return true;
            shown = input->pixelsOf(again->id);
            const QRect link = goldLink(shown, QRect(shown.width() / 2, shown.height() / 2, shown.width() / 5, shown.height() / 2));
            if (!link.isEmpty() && link == last) retry = link;
            last = link;
            return retry.has_value();
        },
        stepBudget))
        << "no failed state with its retry" << shot(again->id, "failed-list");
    EXPECT_TRUE(goldButton(shown).isEmpty()) << shot(again->id, "failed-list");
    EXPECT_LE(framedCards(shown, shown.rect()).size(), 1) << "phone tiles beside the failed state" << shot(again->id, "failed-list");
    EXPECT_EQ(client.state(), QProcess::Running);
    EXPECT_TRUE(logged(QStringLiteral("POST"), QStringLiteral("/v1/auth/login")).size() == 1);

    // The window still answers: "Try again" loads the session's lists again, from the account on
    // (which the pane's own polling, a few seconds later, does not ask for), and the phones show,
    // this time as the stand-in keeps them.
    const auto accountLoads = [&] { return logged(QStringLiteral("GET"), QStringLiteral("/v1/account")).size(); };
    const qsizetype accountsBefore = accountLoads();
    const qsizetype failedRun = loads();
    ASSERT_TRUE(input->click(input->placeOf(again->id)->topLeft() + retry->center()));
    ASSERT_NO_FATAL_FAILURE(parkPointer({again->id}));
    EXPECT_TRUE(test::waitUntil([&] { return accountLoads() > accountsBefore; }, stepBudget))
        << "\"Try again\" loaded nothing" << shot(again->id, "retried");
    EXPECT_TRUE(test::waitUntil([&] { return loads() > failedRun; }, stepBudget)) << shot(again->id, "retried");
    EXPECT_TRUE(showsPhones(*again)) << "no phones after trying again" << shot(again->id, "retried");
    EXPECT_TRUE(logged(QStringLiteral("POST"), QStringLiteral("/v1/auth/login")).size() == 1);

    // Nothing stored is lost; what holds the session is as it was.
    const std::set<QString> after = filesUnder(home.path());
    for (const QString& file : stored) EXPECT_TRUE(after.contains(file)) << file.toStdString() << " is gone";
    expectKept(sessionFiles, sessionFilesUnder(home.path()));
}

// A stream session answered without its ticket: the phone window shows its problem card and
// lives on, and the main window stays signed in.
TEST_F(MalformedAnswers, ASessionWithoutATicketShowsTheProblemCard) {
    MappedWindow window;
    ASSERT_NO_FATAL_FAILURE(startSignedIn(window));
    const std::set<QString> stored = filesUnder(home.path());
    const std::map<QString, QByteArray> sessionFiles = sessionFilesUnder(home.path());
    const QJsonObject session{{"session_id", "ss-unreadable"},
                              {"device_id", "ph-1001"},
                              {"gateway_url", "ws://127.0.0.1:1"},
                              {"ticket_expires_at", "2099-01-01T00:00:00Z"},
                              {"ice_servers", QJsonArray()}};
    ASSERT_EQ(control(QStringLiteral("script"), QJsonObject{{"method", "POST"},
                                                           {"path", "/v1/devices/ph-1001/sessions"},
                                                           {"answers", QJsonArray{QJsonObject{{"body", session}}}}})
                  .value("queued"),
              QJsonValue(1));
    ASSERT_NO_FATAL_FAILURE(findWorkPhone(window));
    const qsizetype said = clientLog.size();
    ASSERT_NO_FATAL_FAILURE(clickWorkPhone(window));
    const auto phone = windowOf(client.processId(), true);
    ASSERT_TRUE(phone) << "no phone window" << shot(window.id, "tile");
    ASSERT_TRUE(answered(QStringLiteral("POST"), QStringLiteral("/v1/devices/ph-1001/sessions")));
    EXPECT_TRUE(test::waitUntil([&] { return clientLog.mid(said).contains(QLatin1String("\"ticket\" is not a text")); }, stepBudget))
        << clientLog.mid(said).toStdString();
    EXPECT_TRUE(test::waitUntil([&] { return showsCard(input->pixelsOf(phone->id)); }, stepBudget))
        << "no problem card" << shot(phone->id, "problem") << clientLog.mid(said).toStdString();
    // The window's process lives on, and the main window is still signed in.
    EXPECT_FALSE(childrenOf(client.processId()).isEmpty());
    EXPECT_EQ(client.state(), QProcess::Running);
    EXPECT_FALSE(clientLog.mid(said).contains(QStringLiteral("viewer[open]: picture after")));
    EXPECT_TRUE(goldButton(input->pixelsOf(window.id)).isEmpty()) << shot(window.id, "main-after");

    ASSERT_NO_FATAL_FAILURE(closePhoneWindow(*phone));
    const std::set<QString> after = filesUnder(home.path());
    for (const QString& file : stored) EXPECT_TRUE(after.contains(file)) << file.toStdString() << " is gone";
    expectKept(sessionFiles, sessionFilesUnder(home.path()));
}

// While a phone streams: a ticket re-issue answered 500 with a page, gateway frames and realtime
// frames that are not JSON. The re-issue is retried quietly, the frames are passed over or
// cost a reconnect of the realtime channel only, the stream goes on and takes input, and the
// stored session stays as it was.
TEST_F(MalformedAnswers, AStreamLivesThroughUnreadableTicketsAndFrames) {
    MappedWindow window;
    MappedWindow phone;
    QRect picture;
    quint32 stamp = 0;
    ASSERT_NO_FATAL_FAILURE(streamWorkPhone(window, phone, picture, stamp));
    const std::set<QString> stored = filesUnder(home.path());
    const std::map<QString, QByteArray> sessionFiles = sessionFilesUnder(home.path());
    ASSERT_FALSE(sessionFiles.empty());
    const QString sessionId = openGatewaySession();
    ASSERT_FALSE(sessionId.isEmpty()) << "no gateway socket open";
    const qsizetype said = clientLog.size();
    const auto bothRun = [&] { return client.state() == QProcess::Running && !childrenOf(client.processId()).isEmpty(); };

    // The window re-issues its ticket every 45 s while it streams: the next one gets a server's
    // error page. It is waited for last, so the cases below run meanwhile.
    const QString ticketPath = QStringLiteral("/v1/sessions/%1/ticket").arg(sessionId);
    const QJsonObject errorPage{{"status", 500}, {"raw", "<html><body>Internal error</body></html>"}, {"content_type", "text/html"}};
    ASSERT_EQ(control(QStringLiteral("script"), QJsonObject{{"method", "POST"}, {"path", ticketPath}, {"answers", QJsonArray{errorPage}}})
                  .value("queued"),
              QJsonValue(1));

    {
        SCOPED_TRACE("gateway frames that are not JSON");
        for (const char* raw : {"not json at all", "{\"type\":", "[1,2]", "\"text\""}) {
            EXPECT_EQ(control(QStringLiteral("gateway/send"), QJsonObject{{"session", sessionId}, {"raw", raw}}).value("delivered"),
                      QJsonValue(1))
                << raw;
        }
        const quint32 sentAt = monotonicNow();
        quint32 fresh = 0;
        EXPECT_TRUE(freshPicture(phone, picture, fresh, sentAt)) << "no picture after the frames" << shot(phone.id, "frames");
        EXPECT_FALSE(showsCard(input->pixelsOf(phone.id))) << shot(phone.id, "frames");
        // Input still reaches the phone.
        const QPoint at = input->placeOf(phone.id)->topLeft() + picture.center();
        ASSERT_TRUE(input->click(at));
        input->focus(phone.id);
        ASSERT_TRUE(input->type(QStringLiteral("still")));
        QString typed;
        EXPECT_TRUE(test::waitUntil(
            [&] {
                QString texts;
                for (const QJsonObject& sent : phoneInputs()) {
                    if (sent.value("type").toString() == u"text") texts += sent.value("text").toString();
                }
                typed = texts;
                return typed == u"still";
            },
            stepBudget))
            << "typed: " << typed.toStdString();
        EXPECT_TRUE(bothRun());
    }

    {
        SCOPED_TRACE("realtime frames that are not JSON");
        const qsizetype loads = logged(QStringLiteral("GET"), QStringLiteral("/v1/devices")).size();
        // The main window's channel is signed in at the stand-in once a frame the program passes
        // over reaches it. Only then is the unreadable one sent, once: a wait may ask its
        // condition more than once.
        const QJsonObject harmless{{"frames", QJsonArray{QJsonObject{{"text", "[]"}}}}};
        const auto reachesChannel = [&] { return control(QStringLiteral("realtime/raw"), harmless).value("delivered").toInt() == 1; };
        ASSERT_TRUE(test::waitUntil(reachesChannel, stepBudget));
        const QJsonObject garbage{{"frames", QJsonArray{QJsonObject{{"text", "not json at all"}}}}};
        ASSERT_EQ(control(QStringLiteral("realtime/raw"), garbage).value("delivered").toInt(), 1);
        EXPECT_TRUE(test::waitUntil([&] { return clientLog.mid(said).contains(QLatin1String("realtime: a frame could not be read")); },
                                    stepBudget))
            << clientLog.mid(said).toStdString();
        // The socket is closed before the program says when it dials again.
        EXPECT_TRUE(test::waitUntil([&] { return clientLog.mid(said).contains(QLatin1String("realtime: reconnecting in")); },
                                    stepBudget))
            << clientLog.mid(said).toStdString();
        // It comes back: the stand-in signs the new socket in, and the phones are loaded again
        // on it.
        EXPECT_TRUE(test::waitUntil(reachesChannel, stepBudget));
        EXPECT_TRUE(test::waitUntil([&] { return logged(QStringLiteral("GET"), QStringLiteral("/v1/devices")).size() > loads; },
                                    stepBudget));
        EXPECT_EQ(clientLog.mid(said).count(QLatin1String("realtime: a frame could not be read")), 1) << clientLog.mid(said).toStdString();
        EXPECT_TRUE(bothRun());
    }

    {
        SCOPED_TRACE("a ticket re-issue answered with an error page");
        // The one wait of the suite that follows the 45 s re-issue period.
        EXPECT_TRUE(test::waitUntil([&] { return clientLog.mid(said).contains(QLatin1String("viewer[ticket]: re-issue failed (500")); },
                                    90s))
            << clientLog.mid(said).toStdString();
        EXPECT_TRUE(answered(QStringLiteral("POST"), ticketPath, 500));
        const quint32 failedAt = monotonicNow();
        quint32 fresh = 0;
        EXPECT_TRUE(freshPicture(phone, picture, fresh, failedAt)) << "no picture after the re-issue" << shot(phone.id, "reissue");
        EXPECT_FALSE(showsCard(input->pixelsOf(phone.id))) << shot(phone.id, "reissue");
        // Quiet: the same stream session goes on.
        EXPECT_EQ(logged(QStringLiteral("POST"), QStringLiteral("/v1/devices/ph-1001/sessions")).size(), 1);
        EXPECT_FALSE(clientLog.mid(said).contains(QLatin1String("viewer[reconnect]"))) << clientLog.mid(said).toStdString();
        EXPECT_TRUE(bothRun());
    }

    // The main window is still signed in, with its phones, once the phone window is closed.
    ASSERT_NO_FATAL_FAILURE(closePhoneWindow(phone));
    EXPECT_TRUE(showsTile(window)) << shot(window.id, "main-after");
    EXPECT_EQ(client.state(), QProcess::Running);
    const std::set<QString> after = filesUnder(home.path());
    for (const QString& file : stored) EXPECT_TRUE(after.contains(file)) << file.toStdString() << " is gone";
    expectKept(sessionFiles, sessionFilesUnder(home.path()));
}

}  // namespace
