#define GST_USE_UNSTABLE_API
#include "api/webrtc_peer.h"

#include "api/gst_relay.h"
#include "api/video_tap.h"
#include "api/webrtc_data_channel.h"
#include "api/webrtc_stats.h"

#include <QFuture>
#include <QJsonArray>
#include <QPromise>
#include <QUrl>
#include <QtConcurrent/QtConcurrentRun>
#include <qcoro/qcorofuture.h>

#include <gst/gst.h>
#include <gst/sdp/sdp.h>
#include <gst/webrtc/webrtc.h>
// GIO's headers use "signals" as a name, which Qt defines as a keyword.
#pragma push_macro("signals")
#undef signals
#include <nice/agent.h>
#pragma pop_macro("signals")

#include <stdexcept>

using namespace Qt::Literals::StringLiterals;

namespace {

using Reply = std::shared_ptr<GstStructure>;

Reply adopt(GstStructure* structure) {
    return Reply(structure, [](GstStructure* s) {
        if (s) gst_structure_free(s);
    });
}

// Emits an action signal that answers through a GstPromise and gives its reply.
template <typename Ask>
QCoro::Task<Reply> answered(Ask ask) {
    auto promise = std::make_shared<QPromise<Reply>>();
    promise->start();
    QFuture<Reply> future = promise->future();
    GstPromise* gst = gst_promise_new_with_change_func(
        [](GstPromise* p, gpointer data) {
            auto& target = *static_cast<std::shared_ptr<QPromise<Reply>>*>(data);
            const GstStructure* reply = gst_promise_wait(p) == GST_PROMISE_RESULT_REPLIED ? gst_promise_get_reply(p) : nullptr;
            target->addResult(adopt(reply ? gst_structure_copy(reply) : nullptr));
            target->finish();
        },
        new std::shared_ptr<QPromise<Reply>>(promise), [](gpointer data) {
            // A promise freed unanswered (the element shut down with the request queued) must
            // not leave a cancelled future: awaiting its result would read a value never set.
            auto* held = static_cast<std::shared_ptr<QPromise<Reply>>*>(data);
            if (!(*held)->future().isFinished()) {
                (*held)->setException(std::make_exception_ptr(std::runtime_error("the peer connection dropped the request")));
                (*held)->finish();
            }
            delete held;
        });
    ask(gst);
    gst_promise_unref(gst);
    Reply reply = co_await future;
    if (reply) {
        GError* error = nullptr;
        if (gst_structure_get(reply.get(), "error", G_TYPE_ERROR, &error, nullptr) && error) {
            const std::string message = error->message;
            g_error_free(error);
            throw std::runtime_error(message);
        }
    }
    co_return reply;
}

QString nick(GType type, int value) {
    auto* klass = static_cast<GEnumClass*>(g_type_class_ref(type));
    const GEnumValue* entry = g_enum_get_value(klass, value);
    QString name = entry ? QString::fromLatin1(entry->value_nick) : u"unknown"_s;
    g_type_class_unref(klass);
    return name;
}

QString enumProperty(GObject* object, const char* property) {
    GParamSpec* spec = g_object_class_find_property(G_OBJECT_GET_CLASS(object), property);
    int value = 0;
    g_object_get(object, property, &value, nullptr);
    return nick(spec->value_type, value);
}

QStringList urlsOf(const QJsonObject& server) {
    const QJsonValue urls = server.value("urls"_L1).isUndefined() ? server.value("url"_L1) : server.value("urls"_L1);
    if (urls.isString()) return {urls.toString()};
    QStringList list;
    for (const QJsonValue& url : urls.toArray()) list.append(url.toString());
    return list;
}

// "turn:host:port?transport=udp" with its user and password as webrtcbin takes it.
QString turnUri(const QString& url, const QJsonObject& server) {
    const qsizetype colon = url.indexOf(u':');
    const QString scheme = url.left(colon);
    const QString user = QString::fromLatin1(QUrl::toPercentEncoding(server.value("username"_L1).toString()));
    const QString password = QString::fromLatin1(QUrl::toPercentEncoding(server.value("credential"_L1).toString()));
    return u"%1://%2:%3@%4"_s.arg(scheme, user, password, url.mid(colon + 1));
}

std::optional<QString> sdpProperty(GstElement* webrtc, const char* property) {
    GstWebRTCSessionDescription* description = nullptr;
    g_object_get(webrtc, property, &description, nullptr);
    if (!description) return std::nullopt;
    gchar* text = gst_sdp_message_as_text(description->sdp);
    QString sdp = QString::fromUtf8(text);
    g_free(text);
    gst_webrtc_session_description_free(description);
    return sdp;
}

const char* videoBranch =
    "queue ! rtph264depay request-keyframe=true ! h264parse ! avdec_h264 name=decoder ! videoconvert ! "
    "video/x-raw,format=BGRx ! appsink name=sink max-buffers=1 drop=true sync=false";
const char* audioBranch = "queue ! rtpopusdepay ! opusdec ! audioconvert ! audioresample ! volume name=volume mute=true ! autoaudiosink";

// On a streaming thread: the branch must be linked before the pad's first buffer is pushed.
void onPadAdded(GstElement* webrtc, GstPad* pad, gpointer data) {
    if (GST_PAD_DIRECTION(pad) != GST_PAD_SRC) return;
    WebRtcPeer::Track track;
    GstWebRTCRTPTransceiver* transceiver = nullptr;
    g_object_get(pad, "transceiver", &transceiver, nullptr);
    if (!transceiver) return;
    guint mline = 0;
    GstWebRTCKind transceiverKind = GST_WEBRTC_KIND_UNKNOWN;
    g_object_get(transceiver, "mlineindex", &mline, "kind", &transceiverKind, nullptr);
    gst_object_unref(transceiver);
    track.mline = static_cast<int>(mline);
    // The transceiver knows its kind from the start; the pad's caps may not be set yet.
    if (transceiverKind == GST_WEBRTC_KIND_VIDEO) track.kind = u"video"_s;
    if (transceiverKind == GST_WEBRTC_KIND_AUDIO) track.kind = u"audio"_s;
    if (track.kind.isEmpty()) return;
    const QString kind = track.kind;
    const char* media = kind == "video"_L1 ? "video" : "audio";

    GError* error = nullptr;
    GstElement* bin = gst_parse_bin_from_description(kind == "video"_L1 ? videoBranch : audioBranch, TRUE, &error);
    if (!bin) {
        g_warning("webrtc: cannot build the %s branch: %s", media, error ? error->message : "?");
        g_clear_error(&error);
        return;
    }
    GstObject* pipeline = gst_element_get_parent(webrtc);
    gst_bin_add(GST_BIN(pipeline), bin);
    gst_object_unref(pipeline);
    if (kind == "video"_L1) {
        GstElement* decoder = gst_bin_get_by_name(GST_BIN(bin), "decoder");
        GstElement* sink = gst_bin_get_by_name(GST_BIN(bin), "sink");
        track.video = VideoTap::install(decoder, sink);
        gst_object_unref(decoder);
        gst_object_unref(sink);
    } else {
        track.volume = std::shared_ptr<GstElement>(gst_bin_get_by_name(GST_BIN(bin), "volume"), gst_object_unref);
    }
    gst_element_sync_state_with_parent(bin);
    GstPad* sinkPad = gst_element_get_static_pad(bin, "sink");
    gst_pad_link(pad, sinkPad);
    gst_object_unref(sinkPad);

    GstRelay::from(data).post<WebRtcPeer>([track](WebRtcPeer* peer) {
        if (track.video) peer->addTap(track.video);
        emit peer->track(track);
    });
}

void onIceCandidate(GstElement*, guint mline, gchar* candidate, gpointer data) {
    const QString text = QString::fromUtf8(candidate);
    GstRelay::from(data).post<WebRtcPeer>([mline, text](WebRtcPeer* peer) { emit peer->localCandidate(static_cast<int>(mline), text); });
}

void onDataChannel(GstElement*, GstWebRTCDataChannel* channel, gpointer data) {
    gst_object_ref(channel);
    GstRelay::from(data).post<WebRtcPeer>([channel](WebRtcPeer* peer) {
        auto* wrapped = new WebRtcDataChannel(channel, peer);
        gst_object_unref(channel);
        emit peer->dataChannel(wrapped);
    });
}

void onStateNotify(GstElement* webrtc, GParamSpec* spec, gpointer data) {
    const QString state = enumProperty(G_OBJECT(webrtc), spec->name);
    const QByteArray property(spec->name);
    GstRelay::from(data).post<WebRtcPeer>([state, property](WebRtcPeer* peer) {
        if (property == "connection-state") emit peer->connectionStateChanged(state);
        if (property == "ice-connection-state") emit peer->iceConnectionStateChanged(state);
        if (property == "ice-gathering-state") emit peer->iceGatheringStateChanged(state);
    });
}

}  // namespace

WebRtcPeer::WebRtcPeer() : relay_(std::make_shared<GstRelay>(this)) {
    if (!gst_is_initialized()) gst_init(nullptr, nullptr);
    pipeline_ = gst_pipeline_new("webrtc");
    webrtc_ = gst_element_factory_make("webrtcbin", "webrtc");
    if (!webrtc_) throw std::runtime_error("the webrtcbin element is not installed");
    gst_object_ref(webrtc_);
    gst_bin_add(GST_BIN(pipeline_), webrtc_);
    g_object_set(webrtc_, "bundle-policy", GST_WEBRTC_BUNDLE_POLICY_MAX_BUNDLE, "latency", guint(latencyMs), nullptr);
}

QCoro::Task<std::unique_ptr<WebRtcPeer>> WebRtcPeer::create(QList<QJsonObject> iceServers, bool loopback) {
    std::unique_ptr<WebRtcPeer> peer(new WebRtcPeer());
    bool stunSet = false;
    for (const QJsonObject& server : iceServers) {
        for (const QString& url : urlsOf(server)) {
            if (url.startsWith("stun:"_L1) && !stunSet) {
                g_object_set(peer->webrtc_, "stun-server", ("stun://"_L1 + url.mid(5)).toUtf8().constData(), nullptr);
                stunSet = true;
            } else if (url.startsWith("turn:"_L1) || url.startsWith("turns:"_L1)) {
                gboolean added = FALSE;
                g_signal_emit_by_name(peer->webrtc_, "add-turn-server", turnUri(url, server).toUtf8().constData(), &added);
            }
        }
    }
    if (loopback) {
        GstObject* ice = nullptr;
        g_object_get(peer->webrtc_, "ice-agent", &ice, nullptr);
        NiceAgent* agent = nullptr;
        g_object_get(ice, "agent", &agent, nullptr);
        NiceAddress address;
        nice_address_init(&address);
        nice_address_set_from_string(&address, "127.0.0.1");
        nice_agent_add_local_address(agent, &address);
        g_object_set(ice, "ice-tcp", FALSE, nullptr);
        g_object_unref(agent);
        gst_object_unref(ice);
    }
    peer->connectSignals();
    GstElement* pipeline = peer->pipeline_;
    const GstStateChangeReturn changed =
        co_await QtConcurrent::run([pipeline] { return gst_element_set_state(pipeline, GST_STATE_PLAYING); });
    if (changed == GST_STATE_CHANGE_FAILURE) {
        co_await peer->close();
        throw std::runtime_error("the peer connection could not start");
    }
    co_return peer;
}

WebRtcPeer::~WebRtcPeer() {
    disconnectSignals();
    if (pipeline_) {
        // A peer dropped without close(): the pipeline must still go to NULL before its last unref.
        gst_element_set_state(pipeline_, GST_STATE_NULL);
        gst_object_unref(pipeline_);
    }
    if (webrtc_) gst_object_unref(webrtc_);
}

void WebRtcPeer::connectSignals() {
    auto connectRelay = [this](const char* signal, GCallback callback) {
        g_signal_connect_data(webrtc_, signal, callback, GstRelay::hold(relay_), GstRelay::release, GConnectFlags(0));
    };
    connectRelay("on-ice-candidate", G_CALLBACK(onIceCandidate));
    connectRelay("on-data-channel", G_CALLBACK(onDataChannel));
    connectRelay("pad-added", G_CALLBACK(onPadAdded));
    connectRelay("notify::connection-state", G_CALLBACK(onStateNotify));
    connectRelay("notify::ice-connection-state", G_CALLBACK(onStateNotify));
    connectRelay("notify::ice-gathering-state", G_CALLBACK(onStateNotify));
}

void WebRtcPeer::disconnectSignals() {
    relay_->detach();
    if (!webrtc_) return;
    for (gpointer callback : {reinterpret_cast<gpointer>(onIceCandidate), reinterpret_cast<gpointer>(onDataChannel),
                              reinterpret_cast<gpointer>(onPadAdded), reinterpret_cast<gpointer>(onStateNotify)}) {
        g_signal_handlers_disconnect_matched(webrtc_, G_SIGNAL_MATCH_FUNC, 0, 0, nullptr, callback, nullptr);
    }
}

WebRtcDataChannel* WebRtcPeer::createDataChannel(const QString& label) {
    GstWebRTCDataChannel* channel = nullptr;
    g_signal_emit_by_name(webrtc_, "create-data-channel", label.toUtf8().constData(), nullptr, &channel);
    if (!channel) throw std::runtime_error("the data channel \"" + label.toStdString() + "\" could not be created");
    auto* wrapped = new WebRtcDataChannel(channel, this);
    gst_object_unref(channel);
    return wrapped;
}

void WebRtcPeer::addReceiveOnly(const QString& kind) {
    // webrtcbin writes no m-line for a transceiver without caps.
    const char* description = kind == "video"_L1
        ? "application/x-rtp,media=video,encoding-name=H264,payload=96,clock-rate=90000,packetization-mode=(string)1,"
          "profile-level-id=(string)42e01f,level-asymmetry-allowed=(string)1,rtcp-fb-nack=(boolean)true,"
          "rtcp-fb-nack-pli=(boolean)true"
        : "application/x-rtp,media=audio,encoding-name=OPUS,payload=111,clock-rate=48000,encoding-params=(string)2";
    GstCaps* caps = gst_caps_from_string(description);
    GstWebRTCRTPTransceiver* transceiver = nullptr;
    g_signal_emit_by_name(webrtc_, "add-transceiver", GST_WEBRTC_RTP_TRANSCEIVER_DIRECTION_RECVONLY, caps, &transceiver);
    gst_caps_unref(caps);
    if (!transceiver) throw std::runtime_error("a " + kind.toStdString() + " transceiver could not be added");
    if (kind == "video"_L1) g_object_set(transceiver, "do-nack", TRUE, nullptr);
    gst_object_unref(transceiver);
}

QCoro::Task<QString> WebRtcPeer::createOffer() {
    GstElement* webrtc = webrtc_;
    const Reply reply = co_await answered([webrtc](GstPromise* promise) { g_signal_emit_by_name(webrtc, "create-offer", nullptr, promise); });
    GstWebRTCSessionDescription* offer = nullptr;
    if (!reply || !gst_structure_get(reply.get(), "offer", GST_TYPE_WEBRTC_SESSION_DESCRIPTION, &offer, nullptr) || !offer) {
        throw std::runtime_error("no offer was created");
    }
    gchar* text = gst_sdp_message_as_text(offer->sdp);
    QString sdp = QString::fromUtf8(text);
    g_free(text);
    gst_webrtc_session_description_free(offer);
    co_return sdp;
}

namespace {

GstWebRTCSessionDescription* describe(const QString& type, const QString& sdp) {
    GstSDPMessage* message = nullptr;
    gst_sdp_message_new(&message);
    const QByteArray text = sdp.toUtf8();
    if (gst_sdp_message_parse_buffer(reinterpret_cast<const guint8*>(text.constData()), text.size(), message) != GST_SDP_OK) {
        gst_sdp_message_free(message);
        throw std::runtime_error("the " + type.toStdString() + " SDP does not parse");
    }
    return gst_webrtc_session_description_new(type == "offer"_L1 ? GST_WEBRTC_SDP_TYPE_OFFER : GST_WEBRTC_SDP_TYPE_ANSWER, message);
}

QCoro::Task<> setDescription(GstElement* webrtc, const char* signal, GstWebRTCSessionDescription* description) {
    co_await answered([=](GstPromise* promise) { g_signal_emit_by_name(webrtc, signal, description, promise); });
    gst_webrtc_session_description_free(description);
}

}  // namespace

QCoro::Task<> WebRtcPeer::setLocalDescription(const QString& type, const QString& sdp) {
    co_await setDescription(webrtc_, "set-local-description", describe(type, sdp));
}

QCoro::Task<> WebRtcPeer::setRemoteDescription(const QString& type, const QString& sdp) {
    co_await setDescription(webrtc_, "set-remote-description", describe(type, sdp));
}

void WebRtcPeer::addIceCandidate(int mline, const QString& candidate) {
    if (closed_) return;
    g_signal_emit_by_name(webrtc_, "add-ice-candidate", guint(mline), candidate.toUtf8().constData());
}

std::optional<QString> WebRtcPeer::localSdp() const { return sdpProperty(webrtc_, "local-description"); }

std::optional<QString> WebRtcPeer::remoteSdp() const { return sdpProperty(webrtc_, "remote-description"); }

QCoro::Task<QList<QJsonObject>> WebRtcPeer::stats() {
    if (closed_) throw std::runtime_error("the peer connection is closed");
    GstElement* webrtc = webrtc_;
    QList<std::shared_ptr<VideoTap>> taps = taps_;
    const Reply reply = co_await answered([webrtc](GstPromise* promise) { g_signal_emit_by_name(webrtc, "get-stats", nullptr, promise); });
    if (!reply) throw std::runtime_error("no statistics");
    co_return WebRtcStats::reports(reply.get(), taps);
}

bool WebRtcPeer::reconfigure(const QList<QJsonObject>&) { return false; }

QCoro::Task<> WebRtcPeer::close() {
    if (closed_) co_return;
    closed_ = true;
    disconnectSignals();
    GstElement* pipeline = std::exchange(pipeline_, nullptr);
    co_await QtConcurrent::run([pipeline] {
        gst_element_set_state(pipeline, GST_STATE_NULL);
        gst_object_unref(pipeline);
    });
}
