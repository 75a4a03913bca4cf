#include "main_road_fixture.h"

#include <QElapsedTimer>

namespace {

using namespace e2e;
using namespace std::chrono_literals;

constexpr std::chrono::milliseconds settleSpan = 150ms;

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
        // The button is clicked where it rests: a message pushes it down, a wrapped one may take
        // a second layout, and the screen read right after the failure may still show the last
        // message; a place that held still over a few frames is the form's layout now.
        QRect last;
        QElapsedTimer still;
        ASSERT_TRUE(test::waitUntil(
            [&] {
                const QRect now = goldButton(input->pixelsOf(window->id));
                if (now.height() <= 20 || now.top() <= first.top() || now != last) {
                    last = now;
                    still.start();
                    return false;
                }
                if (still.elapsed() < settleSpan.count()) return false;
                button = now;
                return true;
            },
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
    // The first open's tour lies over the whole window, the card under it dimmed: skipped first.
    ASSERT_NO_FATAL_FAILURE(clickTourSkip(*phone));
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
        EXPECT_EQ(typedReaches(QStringLiteral("still")), QStringLiteral("still"));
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
        // The one wait of the suite that follows the 45 s re-issue period: until the stand-in
        // has answered the re-issue with its error page.
        const auto errorPageAnswered = [&] {
            for (const QJsonValue& entry : logged(QStringLiteral("POST"), ticketPath)) {
                if (entry.toObject().value("status").toInt() == 500) return true;
            }
            return false;
        };
        EXPECT_TRUE(test::waitUntil(errorPageAnswered, 90s)) << clientLog.mid(said).toStdString();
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
