/*
 * Checks how a GStreamer WebRTC stats reply is turned into JSON reports with standard camelCase
 * names. The input is built by hand, so no peer connection is needed; WebRtcStats::reports
 * converts it and byId lets a test look up a report by its id. One test passes no tap and expects
 * the decoder's figures to be missing, the next runs a short H.264 pipeline and expects them on
 * the first video stream alone, and the last covers the name conversion by itself. The define must
 * come before the GStreamer WebRTC header, which otherwise warns that its API is unstable.
 */
#define GST_USE_UNSTABLE_API
#include "stream/stats_index.h"
#include "stream/video_tap.h"
#include "stream/webrtc_session.h"
#include "stream/webrtc_stats.h"

#include <QHash>
#include <gtest/gtest.h>

#include <gst/gst.h>
#include <gst/webrtc/webrtc.h>

#include <memory>

namespace {

using Structure = std::unique_ptr<GstStructure, decltype(&gst_structure_free)>;

// Starts a report with the three fields that all reports here share. The argument list is
// variadic, so each value must have the width its GType names, and a nullptr has to end the list.
Structure stat(const char* id, GstWebRTCStatsType type) {
    return Structure(gst_structure_new("application/x-webrtc-stats", "id", G_TYPE_STRING, id, "type", GST_TYPE_WEBRTC_STATS_TYPE, type,
                                       "timestamp", G_TYPE_DOUBLE, 1234.5, nullptr),
                     gst_structure_free);
}

// The key is read from the report's own id, so the two cannot differ. Setting a nested structure
// copies it: the caller still owns its report, and fields set on it after this call would not
// reach the reply.
void add(GstStructure* reply, const Structure& report) {
    gst_structure_set(reply, gst_structure_get_string(report.get(), "id"), GST_TYPE_STRUCTURE, report.get(), nullptr);
}

// A "get-stats" reply in webrtcbin's form: one structure per report, keyed by its id, with the
// kebab-case names and the integer widths the element uses. Its codec reports carry their clock
// rates here, which the element writes only when it knows the pad's caps.
Structure getStatsReply() {
    Structure reply(gst_structure_new_empty("application/x-webrtc-stats"), gst_structure_free);
    add(reply.get(), stat("peer-connection-stats", GST_WEBRTC_STATS_PEER_CONNECTION));

    auto videoCodec = stat("codec-stats-video", GST_WEBRTC_STATS_CODEC);
    gst_structure_set(videoCodec.get(), "payload-type", G_TYPE_UINT, 96u, "clock-rate", G_TYPE_UINT, 90000u, "ssrc", G_TYPE_UINT,
                      3000000000u, nullptr);
    add(reply.get(), videoCodec);
    auto audioCodec = stat("codec-stats-audio", GST_WEBRTC_STATS_CODEC);
    gst_structure_set(audioCodec.get(), "payload-type", G_TYPE_UINT, 111u, "clock-rate", G_TYPE_UINT, 48000u, "channels", G_TYPE_UINT, 2u,
                      nullptr);
    add(reply.get(), audioCodec);

    auto audio = stat("rtp-inbound-stream-stats_1", GST_WEBRTC_STATS_INBOUND_RTP);
    // The 64-bit casts are needed because a bare 500 would be passed as an int while GLib reads a
    // 64-bit argument.
    gst_structure_set(audio.get(), "ssrc", G_TYPE_UINT, 1111u, "codec-id", G_TYPE_STRING, "codec-stats-audio", "packets-received",
                      G_TYPE_UINT64, guint64(500), "packets-lost", G_TYPE_INT64, gint64(0), "jitter", G_TYPE_DOUBLE, 0.004, nullptr);
    add(reply.get(), audio);

    // Nested into the video report below, so that the first test can show it is left out of the
    // result.
    Structure jitterBuffer(gst_structure_new("application/x-rtp-jitterbuffer-stats", "num-pushed", G_TYPE_UINT64, guint64(9), nullptr),
                           gst_structure_free);
    auto video = stat("rtp-inbound-stream-stats_2", GST_WEBRTC_STATS_INBOUND_RTP);
    // The numbers sit at the edges of their types: the ssrc exceeds 2147483647, the signed 32-bit
    // maximum, bytes-received exceeds even the unsigned one, and nack-count equals it. The loss
    // count is negative, which RTP allows when duplicates make more packets arrive than were
    // expected.
    gst_structure_set(video.get(), "ssrc", G_TYPE_UINT, 3000000000u, "codec-id", G_TYPE_STRING, "codec-stats-video", "transport-id",
                      G_TYPE_STRING, "transport-stats_1", "packets-received", G_TYPE_UINT64, guint64(7000), "bytes-received",
                      G_TYPE_UINT64, guint64(6000000000), "packets-lost", G_TYPE_INT64, gint64(-2), "jitter", G_TYPE_DOUBLE, 0.0125,
                      "fir-count", G_TYPE_UINT, 0u, "pli-count", G_TYPE_UINT, 3u, "nack-count", G_TYPE_UINT, 4294967295u,
                      "gst-rtpjitterbuffer-stats", GST_TYPE_STRUCTURE, jitterBuffer.get(), nullptr);
    add(reply.get(), video);
    // A second video stream (a later transceiver) gets no decoder figures: they are of one branch.
    auto secondVideo = stat("rtp-inbound-stream-stats_3", GST_WEBRTC_STATS_INBOUND_RTP);
    // Shares its codec report with the first video stream, so choosing a stream by codec alone
    // would match both.
    gst_structure_set(secondVideo.get(), "ssrc", G_TYPE_UINT, 2222u, "codec-id", G_TYPE_STRING, "codec-stats-video", nullptr);
    add(reply.get(), secondVideo);

    auto remote = stat("rtp-remote-outbound-stream-stats_2", GST_WEBRTC_STATS_REMOTE_OUTBOUND_RTP);
    // The local-id ties this report to the inbound video report, and the first test checks that
    // the link survives.
    gst_structure_set(remote.get(), "local-id", G_TYPE_STRING, "rtp-inbound-stream-stats_2", "remote-timestamp", G_TYPE_DOUBLE, 99.0,
                      nullptr);
    add(reply.get(), remote);

    auto local = stat("ice-candidate-local", GST_WEBRTC_STATS_LOCAL_CANDIDATE);
    gst_structure_set(local.get(), "address", G_TYPE_STRING, "127.0.0.1", "port", G_TYPE_UINT, 40000u, "candidate-type", G_TYPE_STRING,
                      "host", "protocol", G_TYPE_STRING, "udp", "priority", G_TYPE_UINT, 2015363327u, nullptr);
    add(reply.get(), local);
    auto pair = stat("ice-candidate-pair", GST_WEBRTC_STATS_CANDIDATE_PAIR);
    // The round-trip time goes in as a 32-bit float. 0.25 is exact in binary, so widening it to a
    // double changes nothing and the test can compare it directly.
    gst_structure_set(pair.get(), "local-candidate-id", G_TYPE_STRING, "ice-candidate-local", "remote-candidate-id", G_TYPE_STRING,
                      "ice-candidate-remote", "nominated", G_TYPE_BOOLEAN, TRUE, "current-round-trip-time", G_TYPE_FLOAT, 0.25f, nullptr);
    add(reply.get(), pair);
    auto transport = stat("transport-stats_1", GST_WEBRTC_STATS_TRANSPORT);
    // Completes a chain of ids: the transport names the pair, and the pair names the local
    // candidate.
    gst_structure_set(transport.get(), "selected-candidate-pair-id", G_TYPE_STRING, "ice-candidate-pair", nullptr);
    add(reply.get(), transport);
    return reply;
}

// A tap that has seen `frames` pictures decoded by a real H.264 decoder.
std::shared_ptr<VideoTap> decodedTap(int frames) {
    GError* error = nullptr;
    // The raw pictures are encoded and decoded again so that a real decoder does the work. The
    // zerolatency tuning keeps the encoder from holding frames back, and sync=false lets the sink
    // take them as fast as they come instead of at 30 per second.
    const QByteArray description =
        QByteArray("videotestsrc num-buffers=") + QByteArray::number(frames) +
        " ! video/x-raw,width=64,height=64,framerate=30/1 ! x264enc tune=zerolatency ! h264parse ! avdec_h264 name=decoder ! "
        "videoconvert ! video/x-raw,format=BGRx ! appsink name=sink sync=false";
    GstElement* pipeline = gst_parse_launch(description.constData(), &error);
    if (!pipeline) {
        // The ASSERT macros need a function that returns void, so the failure is recorded here and
        // the null result tells the caller to stop.
        ADD_FAILURE() << (error ? error->message : "no pipeline");
        g_clear_error(&error);
        return nullptr;
    }
    // Both lookups return a new reference, which is dropped once the tap is installed.
    GstElement* decoder = gst_bin_get_by_name(GST_BIN(pipeline), "decoder");
    GstElement* sink = gst_bin_get_by_name(GST_BIN(pipeline), "sink");
    // The tap goes in before the pipeline plays, or the first frames could pass it uncounted.
    auto tap = VideoTap::install(decoder, sink);
    gst_object_unref(decoder);
    gst_object_unref(sink);
    gst_element_set_state(pipeline, GST_STATE_PLAYING);
    GstBus* bus = gst_element_get_bus(pipeline);
    // The pipeline posts end-of-stream only after its sink has received it, so by then the frames
    // have gone through the decoder. A null message means that 30 seconds passed; the check then
    // fails, but the cleanup below still runs.
    GstMessage* end = gst_bus_timed_pop_filtered(bus, 30 * GST_SECOND, GstMessageType(GST_MESSAGE_EOS | GST_MESSAGE_ERROR));
    EXPECT_TRUE(end && GST_MESSAGE_TYPE(end) == GST_MESSAGE_EOS);
    if (end) gst_message_unref(end);
    gst_object_unref(bus);
    // An element must be back in the NULL state before its last reference goes. The tap is shared
    // and lives on after the pipeline.
    gst_element_set_state(pipeline, GST_STATE_NULL);
    gst_object_unref(pipeline);
    return tap;
}

class WebRtcStatsAdapter : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        // GStreamer is initialised once for the suite, and not again if something else in the same
        // process has already done so.
        if (!gst_is_initialized()) gst_init(nullptr, nullptr);
    }
};

TEST_F(WebRtcStatsAdapter, EveryReportKeepsItsValuesUnderStandardNames) {
    const Structure reply = getStatsReply();
    // The empty second argument means that there is no video tap to take decoder figures from.
    const auto reports = WebRtcStats::reports(reply.get(), {});
    // One for each add call in getStatsReply; a report dropped or split in conversion shows up
    // here.
    ASSERT_EQ(reports.size(), 10);
    const auto index = byId(reports);

    const QJsonObject video = index.value("rtp-inbound-stream-stats_2");
    EXPECT_EQ(video.value("type").toString(), "inbound-rtp");
    // No report in the reply has a kind field, so the adapter has to work it out.
    EXPECT_EQ(video.value("kind").toString(), "video");
    EXPECT_DOUBLE_EQ(video.value("timestamp").toDouble(), 1234.5);
    EXPECT_EQ(video.value("codecId").toString(), "codec-stats-video");
    EXPECT_EQ(video.value("transportId").toString(), "transport-stats_1");
    // Unsigned and 64-bit counters keep their values past the signed 32-bit range.
    EXPECT_DOUBLE_EQ(video.value("ssrc").toDouble(), 3000000000.0);
    // JSON numbers are doubles, which hold whole numbers exactly up to 2^53, so 6000000000 can be
    // compared without loss.
    EXPECT_DOUBLE_EQ(video.value("bytesReceived").toDouble(), 6000000000.0);
    EXPECT_DOUBLE_EQ(video.value("nackCount").toDouble(), 4294967295.0);
    EXPECT_DOUBLE_EQ(video.value("packetsReceived").toDouble(), 7000);
    EXPECT_DOUBLE_EQ(video.value("packetsLost").toDouble(), -2);
    EXPECT_DOUBLE_EQ(video.value("pliCount").toDouble(), 3);
    EXPECT_DOUBLE_EQ(video.value("firCount").toDouble(), 0);
    EXPECT_DOUBLE_EQ(video.value("jitter").toDouble(), 0.0125);
    // The element's own nested structure is not part of the standard form.
    EXPECT_FALSE(video.contains("gstRtpjitterbufferStats"));
    // Without a video branch the decoder's figures are missing, not zero.
    for (const char* name : {"framesDecoded", "totalDecodeTime", "freezeCount", "totalFreezesDuration"}) EXPECT_FALSE(video.contains(name)) << name;

    const QJsonObject audio = index.value("rtp-inbound-stream-stats_1");
    EXPECT_EQ(audio.value("kind").toString(), "audio");
    EXPECT_DOUBLE_EQ(audio.value("jitter").toDouble(), 0.004);

    EXPECT_EQ(index.value("codec-stats-video").value("type").toString(), "codec");
    EXPECT_DOUBLE_EQ(index.value("codec-stats-video").value("clockRate").toDouble(), 90000);
    EXPECT_EQ(index.value("peer-connection-stats").value("type").toString(), "peer-connection");
    EXPECT_EQ(index.value("rtp-remote-outbound-stream-stats_2").value("type").toString(), "remote-outbound-rtp");
    EXPECT_EQ(index.value("rtp-remote-outbound-stream-stats_2").value("localId").toString(), "rtp-inbound-stream-stats_2");

    const QJsonObject local = index.value("ice-candidate-local");
    EXPECT_EQ(local.value("type").toString(), "local-candidate");
    EXPECT_EQ(local.value("candidateType").toString(), "host");
    EXPECT_DOUBLE_EQ(local.value("port").toDouble(), 40000);
    EXPECT_DOUBLE_EQ(local.value("priority").toDouble(), 2015363327.0);

    const QJsonObject pair = index.value("ice-candidate-pair");
    EXPECT_EQ(pair.value("type").toString(), "candidate-pair");
    EXPECT_TRUE(pair.value("nominated").isBool());
    EXPECT_TRUE(pair.value("nominated").toBool());
    EXPECT_DOUBLE_EQ(pair.value("currentRoundTripTime").toDouble(), 0.25);
    EXPECT_EQ(index.value("transport-stats_1").value("selectedCandidatePairId").toString(), "ice-candidate-pair");

    // What the session reads from the reports finds its way through them.
    const auto selected = WebRtcSession::selectedPair(reports);
    // Stops the test here when no pair was found, since the next line dereferences the result.
    ASSERT_TRUE(selected);
    EXPECT_EQ(selected->value("localCandidateId").toString(), "ice-candidate-local");
}

TEST_F(WebRtcStatsAdapter, TheFirstVideoStreamCarriesTheDecodersFigures) {
    const auto tap = decodedTap(5);
    // decodedTap gives null when the pipeline could not be built.
    ASSERT_TRUE(tap);
    const Structure reply = getStatsReply();
    const auto index = byId(WebRtcStats::reports(reply.get(), {tap}));

    // This is the second inbound report but the first video one, since stream 1 is audio.
    const QJsonObject video = index.value("rtp-inbound-stream-stats_2");
    // One per source buffer: decodedTap(5) sets num-buffers to 5.
    EXPECT_DOUBLE_EQ(video.value("framesDecoded").toDouble(), 5);
    // The decode time depends on the machine, so only its sign can be checked.
    EXPECT_GT(video.value("totalDecodeTime").toDouble(), 0);
    EXPECT_TRUE(video.value("freezeCount").isDouble());
    EXPECT_TRUE(video.value("totalFreezesDuration").isDouble());
    // Neither the audio stream nor the later video stream may pick up the figures of the one
    // branch.
    for (const char* other : {"rtp-inbound-stream-stats_1", "rtp-inbound-stream-stats_3"}) {
        EXPECT_FALSE(index.value(other).contains("framesDecoded")) << other;
    }
}

// Works on plain strings, so it needs no fixture and no GStreamer set-up.
TEST(WebRtcStatsNames, KebabAndSnakeCaseBecomeCamelCase) {
    const std::pair<const char*, const char*> names[] = {
        {"bytes-received", "bytesReceived"},
        {"selected-candidate-pair-id", "selectedCandidatePairId"},
        {"gst_rtp_source", "gstRtpSource"},
        {"id", "id"},
        {"", ""},
    };
    // Each hyphen or underscore is dropped and the letter after it becomes a capital:
    // "bytes-received" gives "bytesReceived". A name without separators, or an empty one, comes
    // back as it was.
    for (const auto& [kebab, camel] : names) EXPECT_EQ(WebRtcStats::camelCase(kebab), camel) << kebab;
}

}  // namespace
