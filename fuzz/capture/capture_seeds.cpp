// Captures the fuzz targets' seeds from what the stand-in really sends: the client's own
// code talks to it, and what reached the client is written in each target's input format.
// Run by hand when the stand-in or a format changes:
//   ORVANE_SEED_DIR=fuzz/corpus build/fuzz/capture/fuzz_seed_capture
// Without ORVANE_SEED_DIR every capture is skipped.

#include "fuzz_support.h"

#include "webrtc_fixture.h"

#include "api/rozorodive_api.h"
#include "state/app_state.h"
#include "state/phones_area.h"
#include "state/sign_in_area.h"
#include "stream/app_socket.h"
#include "stream/realtime_socket_channel.h"
#include "support/standin_client_fixture.h"
#include "support/temp_app_data.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QTest>
#include <QtEndian>

#include <gtest/gtest.h>

using namespace std::chrono_literals;
using namespace stream_test;

namespace {

// Empty when the variable is unset, which is what both fixtures' SetUp test for to skip.
QString seedDir() { return qEnvironmentVariable("ORVANE_SEED_DIR"); }

// The assertions return from this function only: after a failed write the test is marked failed,
// but the calling test goes on to its next line. Truncating keeps the tail of a longer, older seed
// out of a shorter new one.
void writeSeed(const QString& target, const QString& name, const QByteArray& bytes) {
    const QString folder = seedDir() + u'/' + target;
    ASSERT_TRUE(QDir().mkpath(folder));
    QFile file(folder + u'/' + name);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(bytes);
}

// The line break stands between frames and not after the last, which fuzz::lines reads back as one
// message per frame.
QByteArray joined(const QStringList& frames) { return frames.join(u'\n').toUtf8(); }

// Compact output has no raw line break, so a value fills exactly one line of a joined seed. A
// value that is neither array nor object comes out as an empty object, because toObject() falls
// back to one.
QByteArray compact(const QJsonValue& value) {
    return value.isArray() ? QJsonDocument(value.toArray()).toJson(QJsonDocument::Compact)
                           : QJsonDocument(value.toObject()).toJson(QJsonDocument::Compact);
}

// A connector that opens the real socket and keeps every text frame the client receives on it.
GatewayConnection::Connector tapping(QStringList& frames) {
    return [&frames](QString url) -> QCoro::Task<std::unique_ptr<AppSocket>> {
        std::unique_ptr<AppSocket> socket = co_await AppSocket::connect(url);
        // Connected before the socket is handed on, with no suspension in between, so the client
        // cannot act on the socket before its frames are kept. The socket is also the context
        // object, which ends the connection with it.
        QObject::connect(socket.get(), &AppSocket::textReceived, socket.get(), [&frames](const QString& text) { frames.append(text); });
        co_return socket;
    };
}

// The frames whose "type" is `type`.
QStringList ofType(const QStringList& frames, const QString& type) {
    // Order of arrival is kept, so first() on the result is the earliest such frame. A frame that
    // is not a JSON object reads as an empty type and matches none of the types asked for here.
    QStringList found;
    for (const QString& frame : frames) {
        if (QJsonDocument::fromJson(frame.toUtf8()).object().value(QLatin1String("type")).toString() == type) found.append(frame);
    }
    return found;
}

class Capture : public WebRtcOnStandin {
protected:
    void SetUp() override {
        // Skipping returns before the base SetUp runs, and GoogleTest then leaves the test body
        // out as well.
        if (seedDir().isEmpty()) GTEST_SKIP() << "ORVANE_SEED_DIR is not set";
        WebRtcOnStandin::SetUp();
    }
};

// A video session and the gateway's answers to the client's requests.
TEST_F(Capture, GatewayFramesAndStatistics) {
    QStringList frames;
    Attempt& a = attempt();
    // The tap has to be in place before open(), or the session's first frames would go by
    // unrecorded.
    a.connection.connector = tapping(frames);
    auto started = open(a);
    ASSERT_TRUE(test::waitUntil([&] { return started->done && a.videoReady > 0 && a.audioReady; }, 30s));

    // Readings of the statistics two seconds apart, as the viewer's tick takes them.
    // Also only the reports the timing reads, so that a mutation lands on a figure more often.
    static const QStringList read{"inbound-rtp", "candidate-pair", "transport", "local-candidate", "remote-candidate"};
    QStringList readings;
    QStringList readReports;
    // Each round adds one line to both lists, so the joined seeds hold four readings in time
    // order. The wait runs the event loop, which lets the session go on and its counters move
    // between readings.
    for (int i = 0; i < 4; ++i) {
        const QList<QJsonObject> reports = test::run(a.session.statsReports());
        QJsonArray list;
        QJsonArray readList;
        for (const QJsonObject& report : reports) {
            list.append(report);
            if (read.contains(report.value(QLatin1String("type")).toString())) readList.append(report);
        }
        readings.append(QString::fromUtf8(compact(list)));
        readReports.append(QString::fromUtf8(compact(readList)));
        QTest::qWait(2000);
    }
    writeSeed(QStringLiteral("stats"), QStringLiteral("standin_video_session.txt"), joined(readings));
    writeSeed(QStringLiteral("stats"), QStringLiteral("standin_first_reading.txt"), readings.first().toUtf8());
    writeSeed(QStringLiteral("stats"), QStringLiteral("standin_read_reports.txt"), joined(readReports));

    a.connection.requestClipboard();
    a.connection.setKeyboardSync();
    standin().control(QStringLiteral("gateway/clipboard"), QJsonObject{{"failures", 1}});
    a.connection.requestClipboard();
    standin().control(QStringLiteral("gateway/clipboard"), QJsonObject{{"keyboardSync", false}});
    a.connection.setKeyboardSync();
    // The counts are exact: a second "clipboard" or "error" frame would keep this from holding and
    // fail the test at the time limit, instead of saving a session that went differently.
    ASSERT_TRUE(test::waitUntil([&] {
        return ofType(frames, "clipboard").size() == 1 && ofType(frames, "error").size() == 1 && ofType(frames, "unknown_type").size() == 1 &&
               !ofType(frames, "pong").isEmpty();
    }));

    writeSeed(QStringLiteral("gateway"), QStringLiteral("standin_video_session.txt"), joined(frames));
    for (const char* type : {"answer", "ice", "pong", "clipboard", "error", "keyboard_sync_ok", "unknown_type"}) {
        // Only the earliest frame of a type is saved, so of several "ice" frames one becomes
        // standin_ice.txt. The emptiness check has to come before first(), which needs a non-empty
        // list.
        const QStringList found = ofType(frames, QString::fromLatin1(type));
        ASSERT_FALSE(found.isEmpty()) << type;
        writeSeed(QStringLiteral("gateway"), QStringLiteral("standin_%1.txt").arg(QLatin1String(type)), found.first().toUtf8());
    }
}

// A phone that sends its screen as PNG frames on the "frames" channel, cut as the stand-in's
// test phone cuts them: 16 KiB of payload per chunk after the 12-byte header.
TEST_F(Capture, FramesChannel) {
    standin().control("gateway/phone", QJsonObject{{"media", "png"}, {"frames", 2}});
    Attempt& a = attempt();
    auto started = open(a);
    // The client has already put these frames together, so the chunks are rebuilt below from whole
    // pictures. Two is the number ordered from the phone above.
    ASSERT_TRUE(test::waitUntil([&] { return a.frames.size() == 2; }, 30s));
    constexpr qsizetype chunkPayload = 16 * 1024;
    QList<QByteArray> chunks;
    quint32 id = 0;
    for (const QByteArray& png : std::as_const(a.frames)) {
        ++id;
        // Division rounded up: a 40000-byte picture gives (40000 + 16383) / 16384 = 3 chunks, with
        // payloads of 16384, 16384 and 7232 bytes. A picture of exactly 16384 bytes gives one,
        // with no empty chunk after it.
        const auto count = quint16((png.size() + chunkPayload - 1) / chunkPayload);
        for (quint16 index = 0; index < count; ++index) {
            QByteArray chunk(12, '\0');
            auto* header = reinterpret_cast<uchar*>(chunk.data());
            // Header layout, big-endian: frame id in bytes 0 to 3, chunk index in 4 and 5, chunk
            // count in 6 and 7, size of the whole picture in 8 to 11. Ids start at 1 because the
            // counter is raised first, while indexes start at 0.
            qToBigEndian<quint32>(id, header);
            qToBigEndian<quint16>(index, header + 4);
            qToBigEndian<quint16>(count, header + 6);
            qToBigEndian<quint32>(quint32(png.size()), header + 8);
            // mid() stops at the end of the picture, which makes the last chunk as short as what
            // is left.
            chunk.append(png.mid(index * chunkPayload, chunkPayload));
            chunks.append(chunk);
        }
    }
    // The largest chunk is 12 + 16384 = 16396 bytes, well under the 65535 that a record's 16-bit
    // length can hold. A bigger chunkPayload must stay below that limit, or recordsOf() would cut
    // the chunks.
    writeSeed(QStringLiteral("channels"), QStringLiteral("standin_png_frames.bin"), fuzz::recordsOf(chunks));
    writeSeed(QStringLiteral("channels"), QStringLiteral("standin_png_first_chunk.bin"), fuzz::recordsOf({chunks.first()}));
}

class CaptureState : public test::StandinClientTest {
protected:
    void SetUp() override {
        if (seedDir().isEmpty()) GTEST_SKIP() << "ORVANE_SEED_DIR is not set";
        StandinClientTest::SetUp();
    }
    void TearDown() override {
        // Events are drained while the base fixture is still up, before its own TearDown.
        test::drainEvents();
        StandinClientTest::TearDown();
    }
    // Waits in the event loop for the answer and returns its object, or an empty one when the
    // answer is not a JSON object. The HTTP status is not looked at, so callers check the fields
    // they need. A GET ignores `body`.
    QJsonObject call(const QByteArray& method, const QString& path, const QString& token, const QJsonObject& body = {}) {
        QNetworkRequest request(standin().url().resolved(QUrl(path)));
        request.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/json"));
        if (!token.isEmpty()) request.setRawHeader("authorization", "Bearer " + token.toLatin1());
        std::unique_ptr<QNetworkReply> reply(network_.sendCustomRequest(request, method, method == "GET" ? QByteArray() : compact(body)));
        // EXPECT, because GoogleTest's ASSERT macros can only be used in functions that return
        // void.
        EXPECT_TRUE(test::waitUntil([&] { return reply->isFinished(); }));
        return QJsonDocument::fromJson(reply->readAll()).object();
    }

    test::TempAppData appData;
    QNetworkAccessManager network_;
};

// The demo account's realtime channel while its phones stop, start, report their metrics, are
// set up, fail their set-up and change hands, with the phones' details as the service gives them.
TEST_F(CaptureState, RealtimeEventsAndLinks) {
    QStringList frames;
    RozorOdiveApi api;
    AppState state(api);
    // Set before the sign-in, so that the channel opened for the account is a tapped one.
    state.setRealtimeChannelMaker([&frames](RealtimeChannel::Handlers handlers) {
        auto channel = std::make_unique<RealtimeSocketChannel>(std::move(handlers), Clock::current());
        channel->connector = tapping(frames);
        return channel;
    });
    // signIn() answers with something that tests true when it failed, hence ASSERT_FALSE.
    ASSERT_FALSE(test::run(state.signInArea().signIn(QStringLiteral("demo@orvane.example"), QStringLiteral("demo-password"))));
    ASSERT_TRUE(test::waitUntil([&] { return state.devicesLoaded() && standin().realtimeListeners() > 0; }));
    const QString token = api.authTokens()->accessToken;

    QJsonArray details;
    for (const RozorOdive& phone : state.phones().devices()) details.append(call("GET", "/v1/devices/" + phone.id, token));
    // All the details become one array on one line, which is put first in each realtime seed,
    // ahead of the frames.
    const QString phones = QString::fromUtf8(compact(details));

    call("POST", "/v1/devices/ph-1001/stop", token);
    standin().advance(10s);
    call("POST", "/v1/devices/ph-1001/start", token);
    standin().advance(10s);
    standin().control("phone_state", QJsonObject{{"id", "ph-1002"}, {"state", "provisioning"}, {"progress", 10}});
    standin().control("provision_hold", QJsonObject{{"id", "ph-1002"}, {"progress", 40}});
    standin().control("provision_hold", QJsonObject{{"id", "ph-1002"}, {"hold", false}});
    standin().advance(60s);
    standin().control("provision_fail", QJsonObject{{"id", "ph-1003"}, {"removed", false}});
    standin().control("hand_over", QJsonObject{{"id", "ph-1003"}, {"to", "other@orvane.example"}});
    ASSERT_TRUE(test::waitUntil([&] {
        return !ofType(frames, "device.state").isEmpty() && !ofType(frames, "device.progress").isEmpty() &&
               !ofType(frames, "device.metrics").isEmpty() && ofType(frames, "notification").size() >= 2;
    })) << frames.join(u'\n').toStdString();

    writeSeed(QStringLiteral("realtime"), QStringLiteral("standin_demo_account.txt"), joined(QStringList{phones} + frames));
    for (const char* type : {"auth.ok", "device.state", "device.progress", "device.metrics", "notification"}) {
        const QStringList found = ofType(frames, QString::fromLatin1(type));
        ASSERT_FALSE(found.isEmpty()) << type;
        // Two lines each: the phones' details, then a single event.
        writeSeed(QStringLiteral("realtime"), QStringLiteral("standin_%1.txt").arg(QLatin1String(type)), joined({phones, found.first()}));
    }

    // Links the service hands out: a share's invitation and a sign-in to approve from a phone.
    const QJsonObject share = call("POST", "/v1/devices/ph-1001/shares", token, {{"email", "other@orvane.example"}});
    // Takes the link from inside "share" when it is there, otherwise from the top level: an answer
    // of {"invite_url": "B"} has no "share", so the inner lookup finds nothing and its default,
    // "B", is used.
    const QString invite = share.value("share").toObject().value("invite_url").toString(share.value("invite_url").toString());
    ASSERT_FALSE(invite.isEmpty()) << compact(share).toStdString();
    writeSeed(QStringLiteral("links"), QStringLiteral("standin_invite.txt"), invite.toUtf8());
    // The empty token makes call() leave out the authorization header: this request comes from a
    // client not signed in yet.
    const QJsonObject signIn = call("POST", "/v1/auth/device/start", QString(), {{"client", QJsonObject{{"name", "Orvane Cloud"}}}});
    const QString approve = signIn.value("verification_url").toString();
    ASSERT_FALSE(approve.isEmpty());
    writeSeed(QStringLiteral("links"), QStringLiteral("standin_sign_in.txt"), approve.toUtf8());

    // The release answer as the update check reads it, with an installer published.
    QNetworkRequest release(standin().url().resolved(QUrl(QStringLiteral("/v1/app/release?platform=windows"))));
    // Published before the request is sent by get() below; building the request above sends
    // nothing.
    standin().control("release", QJsonObject{{"release", QJsonObject{{"min_version", "1.10.0"},
                                                                      {"latest_version", "1.13.2"},
                                                                      {"url", "https://download.orvane.example/OrvaneCloud-Setup-1.13.2.exe"},
                                                                      {"sha256", QString(64, u'a')},
                                                                      {"size", 73400320},
                                                                      {"message", "A faster viewer"}}}});
    std::unique_ptr<QNetworkReply> reply(network_.get(release));
    ASSERT_TRUE(test::waitUntil([&] { return reply->isFinished(); }));
    // Three lines: the answer, then two version numbers. With the release above, 1.12.73 lies
    // between min_version and latest_version, and 1.13.2 equals latest_version. Trimming leaves
    // just one line break after the answer.
    writeSeed(QStringLiteral("release"), QStringLiteral("standin_release.txt"), reply->readAll().trimmed() + "\n1.12.73\n1.13.2");
}

}  // namespace
