#define GST_USE_UNSTABLE_API
#include "bare_receiver.h"

#include "x_picture.h"

#include "records/api_stream_session.h"
#include "stream/gateway_connection.h"
#include "stream/ice_loopback.h"
#include "stream/webrtc_peer.h"
#include "util/detach.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QJsonDocument>
#include <QMetaObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QTimer>
#include <QUrl>

#include <gst/app/gstappsink.h>
#include <gst/gst.h>
#include <gst/sdp/sdp.h>
#include <gst/webrtc/webrtc.h>

#include <memory>

namespace {

constexpr int answerLimitMs = 20000;
const QString bareArea = QStringLiteral("bare receiver");

QJsonObject postJson(QNetworkAccessManager& network, const QUrl& url, const QJsonObject& body, const QString& token) {
    QNetworkRequest request(url);
    request.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/json"));
    if (!token.isEmpty()) request.setRawHeader("authorization", "Bearer " + token.toLatin1());
    std::unique_ptr<QNetworkReply> reply(network.post(request, QJsonDocument(body).toJson()));
    turnUntil([&] { return reply->isFinished(); }, answerLimitMs);
    return QJsonDocument::fromJson(reply->readAll()).object();
}

GstStructure* await(GstPromise* promise) {
    gst_promise_wait(promise);
    const GstStructure* reply = gst_promise_get_reply(promise);
    GstStructure* copy = reply ? gst_structure_copy(reply) : nullptr;
    gst_promise_unref(promise);
    return copy;
}

GstFlowReturn onSample(GstAppSink* sink, gpointer data) {
    const gint64 entered = g_get_monotonic_time();
    GstSample* sample = gst_app_sink_pull_sample(sink);
    if (!sample) return GST_FLOW_OK;
    GstMapInfo map;
    auto* receiver = static_cast<BareReceiver*>(data);
    if (gst_buffer_map(gst_sample_get_buffer(sample), &map, GST_MAP_READ)) {
        if (receiver->shown()) {
            receiver->shown()->show(map.data);
        } else {
            // BGRx at 720 pixels a row: the green byte stands for brightness in black and white.
            const quint32 stamp = readStamp([&](int x, int y) { return int(map.data[(y * 720 + x) * 4 + 1]); });
            receiver->record(sinceStamp(stamp));
        }
        gst_buffer_unmap(gst_sample_get_buffer(sample), &map);
    }
    gst_sample_unref(sample);
    if (receiver->shown()) receiver->recordShowCost(double(g_get_monotonic_time() - entered) / 1000);
    return GST_FLOW_OK;
}

void onPadAdded(GstElement* webrtc, GstPad* pad, gpointer data) {
    GstCaps* caps = gst_pad_get_current_caps(pad);
    const bool video = caps && g_strcmp0(gst_structure_get_string(gst_caps_get_structure(caps, 0), "media"), "video") == 0;
    if (caps) gst_caps_unref(caps);
    auto* receiver = static_cast<BareReceiver*>(data);
    QByteArray description = "fakesink";
    if (video) {
        const QByteArray scaled = receiver->shown() ? QStringLiteral(" ! videoscale ! video/x-raw,width=%1,height=%2")
                                                          .arg(receiver->shown()->size().width())
                                                          .arg(receiver->shown()->size().height())
                                                          .toLatin1()
                                                    : QByteArray();
        description = "queue ! rtph264depay request-keyframe=true ! h264parse ! avdec_h264 ! videoconvert ! video/x-raw,format=BGRx" +
                      scaled + " ! appsink name=sink max-buffers=1 drop=true sync=false";
    }
    GstElement* bin = gst_parse_bin_from_description(description.constData(), TRUE, nullptr);
    GstObject* pipeline = gst_element_get_parent(webrtc);
    gst_bin_add(GST_BIN(pipeline), bin);
    gst_object_unref(pipeline);
    if (video) {
        GstElement* sink = gst_bin_get_by_name(GST_BIN(bin), "sink");
        GstAppSinkCallbacks callbacks{};
        callbacks.new_sample = onSample;
        gst_app_sink_set_callbacks(GST_APP_SINK(sink), &callbacks, data, nullptr);
        gst_object_unref(sink);
    }
    gst_element_sync_state_with_parent(bin);
    GstPad* sinkPad = gst_element_get_static_pad(bin, "sink");
    gst_pad_link(pad, sinkPad);
    gst_object_unref(sinkPad);
}

void onIceCandidate(GstElement*, guint mline, gchar* candidate, gpointer data) {
    const QJsonObject payload{{"candidate", QString::fromUtf8(candidate)}, {"sdpMLineIndex", int(mline)}};
    auto* receiver = static_cast<BareReceiver*>(data);
    QMetaObject::invokeMethod(receiver, [receiver, payload] { emit receiver->localCandidate(payload); }, Qt::QueuedConnection);
}

}  // namespace

double sinceStamp(quint32 stamp) {
    const auto now = static_cast<quint32>(g_get_monotonic_time() / 1000);
    const auto delta = static_cast<qint32>(now - stamp);
    return delta >= 0 && delta < 10000 ? double(delta) : -1;
}

BareReceiver::BareReceiver(XPicture* shown) : shown_(shown) {
    pipeline_ = gst_pipeline_new("bare");
    webrtc_ = gst_element_factory_make("webrtcbin", "webrtc");
    gst_bin_add(GST_BIN(pipeline_), webrtc_);
    g_object_set(webrtc_, "bundle-policy", GST_WEBRTC_BUNDLE_POLICY_MAX_BUNDLE, "latency", guint(WebRtcPeer::latencyMs), nullptr);
    addLoopbackIceAddress(webrtc_);
    g_signal_connect(webrtc_, "pad-added", G_CALLBACK(onPadAdded), this);
    g_signal_connect(webrtc_, "on-ice-candidate", G_CALLBACK(onIceCandidate), this);
    gst_element_set_state(pipeline_, GST_STATE_PLAYING);
}

BareReceiver::~BareReceiver() {
    gst_element_set_state(pipeline_, GST_STATE_NULL);
    gst_object_unref(pipeline_);
}

QString BareReceiver::offer() {
    GstWebRTCDataChannel* channel = nullptr;
    g_signal_emit_by_name(webrtc_, "create-data-channel", "input", nullptr, &channel);
    if (channel) gst_object_unref(channel);
    for (const char* description :
         {"application/x-rtp,media=video,encoding-name=H264,payload=96,clock-rate=90000,packetization-mode=(string)1,"
          "profile-level-id=(string)42e01f,level-asymmetry-allowed=(string)1,rtcp-fb-nack=(boolean)true,rtcp-fb-nack-pli=(boolean)true",
          "application/x-rtp,media=audio,encoding-name=OPUS,payload=111,clock-rate=48000,encoding-params=(string)2"}) {
        GstCaps* caps = gst_caps_from_string(description);
        GstWebRTCRTPTransceiver* transceiver = nullptr;
        g_signal_emit_by_name(webrtc_, "add-transceiver", GST_WEBRTC_RTP_TRANSCEIVER_DIRECTION_RECVONLY, caps, &transceiver);
        g_object_set(transceiver, "do-nack", TRUE, nullptr);
        gst_object_unref(transceiver);
        gst_caps_unref(caps);
    }
    GstPromise* promise = gst_promise_new();
    g_signal_emit_by_name(webrtc_, "create-offer", nullptr, promise);
    GstStructure* reply = await(promise);
    GstWebRTCSessionDescription* offer = nullptr;
    gst_structure_get(reply, "offer", GST_TYPE_WEBRTC_SESSION_DESCRIPTION, &offer, nullptr);
    gst_structure_free(reply);
    promise = gst_promise_new();
    g_signal_emit_by_name(webrtc_, "set-local-description", offer, promise);
    if (GstStructure* done = await(promise)) gst_structure_free(done);
    gchar* text = gst_sdp_message_as_text(offer->sdp);
    const QString sdp = QString::fromUtf8(text);
    g_free(text);
    gst_webrtc_session_description_free(offer);
    return sdp;
}

void BareReceiver::answer(const QString& sdp) {
    GstSDPMessage* message = nullptr;
    gst_sdp_message_new(&message);
    const QByteArray text = sdp.toUtf8();
    gst_sdp_message_parse_buffer(reinterpret_cast<const guint8*>(text.constData()), guint(text.size()), message);
    GstWebRTCSessionDescription* answer = gst_webrtc_session_description_new(GST_WEBRTC_SDP_TYPE_ANSWER, message);
    GstPromise* promise = gst_promise_new();
    g_signal_emit_by_name(webrtc_, "set-remote-description", answer, promise);
    if (GstStructure* done = await(promise)) gst_structure_free(done);
    gst_webrtc_session_description_free(answer);
}

void BareReceiver::remoteCandidate(const QJsonObject& payload) {
    const QString candidate = payload.value("candidate").toString();
    if (candidate.isEmpty()) return;
    g_signal_emit_by_name(webrtc_, "add-ice-candidate", guint(payload.value("sdpMLineIndex").toInt()), candidate.toUtf8().constData());
}

void BareReceiver::record(double ms) {
    if (ms < 0) return;
    std::lock_guard lock(mutex_);
    latencies_.append(ms);
}

QList<double> BareReceiver::latencies() {
    std::lock_guard lock(mutex_);
    return std::exchange(latencies_, {});
}

void BareReceiver::recordShowCost(double ms) {
    std::lock_guard lock(mutex_);
    showCosts_.append(ms);
}

QList<double> BareReceiver::showCosts() {
    std::lock_guard lock(mutex_);
    return std::exchange(showCosts_, {});
}

bool connectBare(const ApiStreamSession& stream, GatewayConnection& connection, BareReceiver& receiver) {
    QObject::connect(&receiver, &BareReceiver::localCandidate, &connection,
                     [&connection](const QJsonObject& payload) { connection.sendIce(payload); });
    QObject::connect(&connection, &GatewayConnection::iceCandidate, &receiver,
                     [&receiver](const QJsonObject& payload) { receiver.remoteCandidate(payload); });
    // Shared: an answer that comes after the wait gave up lands in it, not in a gone frame.
    auto answer = std::make_shared<QString>();
    auto negotiate = [](GatewayConnection& to, QString offer, std::shared_ptr<QString> into) -> QCoro::Task<> {
        *into = co_await to.negotiate(std::move(offer));
    };
    detach(negotiate(connection, receiver.offer(), answer), bareArea);
    detach(connection.dial(stream), bareArea);
    if (!turnUntil([&] { return !answer->isEmpty(); }, answerLimitMs)) return false;
    receiver.answer(*answer);
    return true;
}

ApiStreamSession openDemoSession(QNetworkAccessManager& network, const QUrl& base) {
    const QString token = postJson(network, base.resolved(QUrl(QStringLiteral("/v1/auth/login"))),
                                   {{"email", "demo@orvane.example"}, {"password", "demo-password"}}, {})
                              .value(QStringLiteral("access_token"))
                              .toString();
    return ApiStreamSession(postJson(network, base.resolved(QUrl(QStringLiteral("/v1/devices/ph-1001/sessions"))), {}, token));
}
