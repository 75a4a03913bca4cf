#pragma once

// The viewer over the stand-in: a signed-in window with the test clock, the service's requests
// since signing in, and the controls the viewer tests share.
#include "viewer/viewer_screen.h"

#include "platform/life_cycle.h"
#include "state/open_times.h"
#include "state/phones_area.h"
#include "state/preferences_area.h"
#include "state/sign_in_area.h"
#include "stream/gateway_connection.h"
#include "stream/webrtc_environment.h"
#include "stream/webrtc_session.h"
#include "theme/reduced_motion.h"
#include "widgets/navigator.h"
#include "widgets/press_scale.h"
#include "widgets/toast.h"

#include "support/driven_life_cycle.h"
#include "support/gateway_time.h"
#include "support/log_capture.h"
#include "support/scoped_window_fixture.h"
#include "support/stream_course.h"

#include <QJsonArray>
#include <QLayout>
#include <QTest>

#include <algorithm>

inline const QString work = QStringLiteral("ph-1001");    // online, stored at 1080 x 1920
inline const QString shop = QStringLiteral("ph-1002");    // offline, no stream size stored
inline const QString gaming = QStringLiteral("ph-1003");  // offline, stored at 600 x 1333
inline const QString lent = QStringLiteral("ph-2001");    // another account's, with a thumbnail

class ViewerScreenTest : public test::ScopedWindowTest {
protected:
    void SetUp() override {
        ScopedWindowTest::SetUp();
        ReducedMotion::overrideForTests(true);
        ViewerScreen::forgetGatewaysForTests();
        OpenTimes::shared().forgetForTests();
    }
    void TearDown() override {
        if (viewer) EXPECT_EQ(viewer->stream().strayMoves(), 0) << phaseNames();
        Toast::dismiss();
        delete navigator_.data();
        delete viewer.data();
        test::drainEvents();
        // Retired connections close once their time has come.
        clock.advance(WebRtcSession::openingLimit + WebRtcSession::retireAfter);
        EXPECT_TRUE(test::waitUntil([&] { return state.webRtc().retiring() == 0 && state.webRtc().closing() == 0; }));
        ReducedMotion::overrideForTests(std::nullopt);
        ScopedWindowTest::TearDown();
    }

    void signIn() {
        ASSERT_FALSE(test::run(state.signInArea().signIn(QStringLiteral("demo@orvane.example"), QStringLiteral("demo-password"))));
        ASSERT_TRUE(test::waitUntil([&] { return state.devicesLoaded() && state.phones().deviceOrNull(work); }));
        // The getting-started tour shows on a first open; these tests start past it.
        if (tourSeen) test::run(state.preferences().markViewerTourSeen());
        requestsBefore_ = int(standin().requests().size());
    }
    ViewerScreen& open(const QString& id = work) {
        viewer = new ViewerScreen(id);
        record();
        window.layout()->addWidget(viewer);
        window.resize(480, 900);
        window.show();
        EXPECT_TRUE(test::waitUntil([&] { return viewer->loading() || viewer->message() || viewer->demo(); }));
        return *viewer;
    }
    // The viewer on a navigator's page, where toasts show.
    ViewerScreen& openOnPage(const QString& id = work) {
        viewer = new ViewerScreen(id);
        record();
        navigator_ = new Navigator(viewer);
        window.layout()->addWidget(navigator_);
        window.resize(480, 900);
        window.show();
        EXPECT_TRUE(test::waitUntil([&] { return viewer->loading() || viewer->message(); }));
        return *viewer;
    }
    // Keeps every state the viewer's stream passes through, the reasons of the retries and
    // reconnects that came due, and how each of its links ended.
    void record() {
        states.clear();
        retriesDue.clear();
        reconnectsDue.clear();
        linkEnds.clear();
        const PhoneStream* stream = &viewer->stream();
        QObject::connect(stream, &PhoneStream::changed, viewer, [this] { states.append(viewer->stream().state()); });
        QObject::connect(stream, &PhoneStream::retryDue, viewer, [this](const QString& reason) { retriesDue.append(reason); });
        QObject::connect(stream, &PhoneStream::reconnectDue, viewer, [this](const QString& reason) { reconnectsDue.append(reason); });
        // The stream listens to a link until the next one opens; so does the test.
        QObject::connect(stream, &PhoneStream::linkOpened, viewer, [this, stream] {
            QObject::disconnect(linkEndHeard_);
            linkEndHeard_ = QObject::connect(stream->link(), &GatewayConnection::ended, viewer,
                                             [this](const GatewayEnd& end) { linkEnds.append(end); });
        });
    }
    // Whether any state since the viewer opened showed an automatic reconnect.
    bool everReconnecting() const {
        return std::ranges::any_of(states, [](const PhoneStream::State& seen) { return seen.reconnecting; });
    }
    // How many times the stream came into `phase` since the viewer opened.
    int entered(PhoneStream::Phase phase) const {
        int times = 0;
        PhoneStream::Phase before = PhoneStream::Phase::wake;
        for (const auto& seen : states) {
            if (seen.phase == phase && before != phase) ++times;
            before = seen.phase;
        }
        return times;
    }
    // The phases in the order they came, each once per stay.
    QList<PhoneStream::Phase> phases() const { return test::phasesOf(states); }
    QList<PhoneStream::Ticket> tickets() const { return test::ticketsOf(states); }
    std::string phaseNames() const { return test::phaseNamesOf(states); }
    void streaming() {
        ASSERT_TRUE(test::waitUntil([&] { return viewer->pictureShown(); }, std::chrono::seconds(30)))
            << log.lines().join('\n').toStdString();
    }

    // The service requests since signing in, as "METHOD path".
    QStringList requests() {
        QStringList list;
        const QJsonArray all = standin().requests();
        for (qsizetype i = requestsBefore_; i < all.size(); ++i) {
            const QJsonObject request = all[i].toObject();
            list.append(request.value("method").toString() + u' ' + request.value("path").toString());
        }
        return list;
    }
    // How many of them were `request`, "METHOD path".
    int count(const QString& request) {
        return standin().sentCount(request.section(u' ', 0, 0), request.section(u' ', 1), requestsBefore_);
    }
    static QString sessionsOf(const QString& id) { return QStringLiteral("POST /v1/devices/") + id + QStringLiteral("/sessions"); }
    static QString startOf(const QString& id) { return QStringLiteral("POST /v1/devices/") + id + QStringLiteral("/start"); }
    static QString ticketOf(const QString& session) { return QStringLiteral("POST /v1/sessions/") + session + QStringLiteral("/ticket"); }

    void answerSessions(const QJsonArray& answers) {
        standin().script(QStringLiteral("POST"), QStringLiteral("/v1/devices/ph-1001/sessions"), answers);
    }
    static QJsonObject refusal(int status, const char* code, const char* message) {
        return {{"status", status}, {"body", QJsonObject{{"error", QJsonObject{{"code", code}, {"message", message}}}}}};
    }
    static QJsonObject fakeSession(const QString& id, const QString& gateway, int delayMs = 0) {
        return {{"status", 200},
                {"delay_ms", delayMs},
                {"body", QJsonObject{{"session_id", id},
                                     {"device_id", "ph-1001"},
                                     {"gateway_url", gateway},
                                     {"ticket", "tk_secret_ticket"},
                                     {"ice_servers", QJsonArray()}}}};
    }
    void passTime(std::chrono::milliseconds total, std::chrono::milliseconds step = std::chrono::seconds(1)) {
        test::passGatewayTime(clock, [this] { return viewer ? viewer->stream().link() : nullptr; }, total, step);
    }
    QWidget* shownButton(const QString& label) {
        for (auto* button : viewer->findChildren<PressScale*>()) {
            if (button->isVisible() && button->faceText() == label) return button;
        }
        return nullptr;
    }
    void click(QWidget* button) { QTest::mouseClick(button, Qt::LeftButton, {}, button->rect().center()); }

    test::DrivenLifeCycle life;
    test::LogCapture log;
    QPointer<ViewerScreen> viewer;
    QList<PhoneStream::State> states;
    QStringList retriesDue;
    QStringList reconnectsDue;
    QList<GatewayEnd> linkEnds;
    QMetaObject::Connection linkEndHeard_;
    QPointer<Navigator> navigator_;
    int requestsBefore_ = 0;
    bool tourSeen = true;   // the tour's own tests start before it
};
