#include "main_road_fixture.h"

namespace {

using namespace e2e;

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

    // A phone was opened on this home before: once its window was up, a spare process was
    // started for the next one, and waits without a window.
    qint64 spare = 0;
    ASSERT_TRUE(test::waitUntil([&] { return waitingSpares().size() == 1 && (spare = waitingSpares().first()) > 0; }, stepBudget))
        << "no spare process waits" << clientLog.toStdString();
    EXPECT_FALSE(watch->mappedBy(spare)) << "the spare showed a window before it had a phone";

    // Opening it again streams again, in a new window: the spare's, titled as any.
    MappedWindow again;
    ASSERT_NO_FATAL_FAILURE(openPhone(window, 2, again));
    EXPECT_EQ(windowProcess[again.id], spare);
    EXPECT_TRUE(freshPicture(again, picture, stamp, closedAt)) << "no fresh stamp after opening again" << shot(again.id, "phone-again");
    // Another spare follows, for the open after; it ends with the main window (TearDown).
    EXPECT_TRUE(test::waitUntil([&] { return waitingSpares().size() == 1 && waitingSpares().first() != spare; }, stepBudget))
        << "no spare after the first was used";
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
    // The connection dot above the controls may change colour with the measured latency at any
    // time; the sound control's band of the rail is taller than the dot's.
    constexpr int dotHeight = 10;  // the dot is 8 rows high, an icon 12
    ASSERT_TRUE(input->key(keyM, true));
    QRect control;
    ASSERT_TRUE(test::waitUntil(
        [&] { return !(control = changedBands(input->pixelsOf(phone.id).copy(rail), soundOn, dotHeight)).isEmpty(); }, stepBudget))
        << "no sound control answered Ctrl+M" << shot(phone.id, "sound");
    // Back on, the sound control looks as it did.
    ASSERT_TRUE(input->key(keyM, true));
    EXPECT_TRUE(test::waitUntil([&] { return !differs(input->pixelsOf(phone.id).copy(rail).copy(control), soundOn.copy(control), 4); }, stepBudget))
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
    const QString typed = typedReaches(QStringLiteral("hello"));
    EXPECT_EQ(typed, QStringLiteral("hello"));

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
    ASSERT_TRUE(test::waitUntil([&] { return !gatewayOffers().isEmpty(); }, stepBudget)) << clientLog.mid(said).toStdString();
    const QString sessionId = openGatewaySession();
    ASSERT_FALSE(sessionId.isEmpty()) << "no gateway socket open";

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

}  // namespace
