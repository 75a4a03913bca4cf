#define GST_USE_UNSTABLE_API
#include "stream/webrtc_peer.h"

#include "stream/gst_relay.h"
#include "stream/media_capture.h"
#include "stream/ice_loopback.h"
#include "stream/video_tap.h"
#include "stream/webrtc_data_channel.h"
#include "stream/webrtc_stats.h"
#include "util/shared_completion.h"
#include "util/time_bound.h"

#include <QFuture>
#include <QJsonArray>
#include <QPromise>
#include <QSet>
#include <QUrl>
#include <QtConcurrent/QtConcurrentRun>
#include <qcoro/qcorofuture.h>

#include <gst/base/gstbasesink.h>
#include <gst/gst.h>
#include <gst/sdp/sdp.h>
#include <gst/video/video.h>
#include <gst/webrtc/webrtc.h>

#include <atomic>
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
const char* audioBranch = "queue ! rtpopusdepay ! opusdec name=audiodecoder ! audioconvert ! audioresample ! volume name=volume mute=true ! %1autoaudiosink";

// Echo probes are found by name across the process: one name per connection.
std::atomic<int> echoProbes = 0;

// The sending branches: raw samples from a captured track, encoded for the line's payload
// type. H.264 constrained baseline as the line offers it, Opus for sound.
QString sendBranch(const QString& kind, int payload) {
    const QString source = u"appsrc name=src is-live=true format=time do-timestamp=true ! queue leaky=downstream max-size-buffers=8 ! "_s;
    if (kind == "audio"_L1) return source + u"audioconvert ! audioresample ! opusenc ! rtpopuspay pt=%1 ! queue"_s.arg(payload);
    const QString encoder = MediaCapture::installed("x264enc") ? u"x264enc tune=zerolatency speed-preset=ultrafast key-int-max=60 bitrate=1500"_s
                                                 : u"openh264enc complexity=low"_s;
    return source + u"videoconvert ! video/x-raw,format=I420 ! %1 ! video/x-h264,profile=constrained-baseline ! "
                    "rtph264pay config-interval=-1 aggregate-mode=zero-latency pt=%2 ! queue"_s.arg(encoder).arg(payload);
}

// Payload types of the sending lines, apart from the receiving lines' in the bundle.
constexpr int sendVideoPayload = 102;
constexpr int sendAudioPayload = 109;

GstPadProbeReturn dropUnlessCarrying(GstPad*, GstPadProbeInfo*, gpointer data) {
    return static_cast<std::shared_ptr<std::atomic<bool>>*>(data)->get()->load() ? GST_PAD_PROBE_OK : GST_PAD_PROBE_DROP;
}

// What the probe on a sending line's pad tells the Qt thread.
struct FlowWatch {
    std::shared_ptr<std::atomic<bool>> flowing;
    std::shared_ptr<GstRelay> relay;
    std::weak_ptr<WebRtcSender> sender;
};

// The line's caps reached the connection: buffers wait at its pad until the line is
// negotiated, but the caps that the offer describes the source from pass.
GstPadProbeReturn markFlowing(GstPad*, GstPadProbeInfo* info, gpointer data) {
    if (GST_EVENT_TYPE(GST_PAD_PROBE_INFO_EVENT(info)) != GST_EVENT_CAPS) return GST_PAD_PROBE_OK;
    auto* watch = static_cast<FlowWatch*>(data);
    watch->flowing->store(true);
    watch->relay->post<WebRtcPeer>([sender = watch->sender](WebRtcPeer*) {
        if (const auto held = sender.lock()) held->wokenByFlow();
    });
    return GST_PAD_PROBE_REMOVE;
}

// A sink that prerolls holds the whole pipeline in PAUSED until it has data: a phone that sends
// no sound would keep its picture from ever showing, and late sound would delay it. No sink
// takes part in the preroll, including the one the audio branch picks when it starts. The
// element's own sinks are its business.
void noPreroll(GstBin*, GstBin*, GstElement* element, gpointer webrtc) {
    if (!GST_IS_BASE_SINK(element) || gst_object_has_as_ancestor(GST_OBJECT(element), GST_OBJECT(webrtc))) return;
    g_object_set(element, "async", FALSE, nullptr);
}

// The receiving branches are named after their kind inside the pipeline.
const char* branchName(GstWebRTCKind kind) {
    if (kind == GST_WEBRTC_KIND_VIDEO) return "video-in";
    if (kind == GST_WEBRTC_KIND_AUDIO) return "audio-in";
    return nullptr;
}

GstElement* buildBranch(GstElement* pipeline, const char* description, const char* name) {
    GError* error = nullptr;
    GstElement* bin = gst_parse_bin_from_description(description, TRUE, &error);
    if (!bin) {
        const std::string message = error ? error->message : "?";
        g_clear_error(&error);
        throw std::runtime_error(std::string("the ") + name + " branch cannot be built: " + message);
    }
    gst_object_set_name(GST_OBJECT(bin), name);
    gst_bin_add(GST_BIN(pipeline), bin);
    return bin;
}

// The first buffer the sound decoder gives: sound is decoded whether or not a device plays it.
GstPadProbeReturn tellFirstSound(GstPad*, GstPadProbeInfo*, gpointer data) {
    GstRelay::from(data).post<WebRtcPeer>([](WebRtcPeer* peer) { emit peer->soundDecoded(); });
    return GST_PAD_PROBE_REMOVE;
}

// A pad beyond the first of its kind has nowhere to go; its data is dropped here rather than
// failing the element with a flow error.
GstPadProbeReturn dropData(GstPad*, GstPadProbeInfo*, gpointer) { return GST_PAD_PROBE_DROP; }

// On a streaming thread: only links. The branches were built and started with the pipeline,
// because adding elements or changing their state belongs to the application's side.
void onPadAdded(GstElement* webrtc, GstPad* pad, gpointer data) {
    if (GST_PAD_DIRECTION(pad) != GST_PAD_SRC) return;
    GstWebRTCRTPTransceiver* transceiver = nullptr;
    g_object_get(pad, "transceiver", &transceiver, nullptr);
    if (!transceiver) return;
    guint mline = 0;
    GstWebRTCKind kind = GST_WEBRTC_KIND_UNKNOWN;
    // The transceiver knows its kind from the start; the pad's caps may not be set yet.
    g_object_get(transceiver, "mlineindex", &mline, "kind", &kind, nullptr);
    gst_object_unref(transceiver);
    const char* name = branchName(kind);
    if (!name) return;

    GstObject* pipeline = gst_element_get_parent(webrtc);
    GstElement* branch = pipeline ? gst_bin_get_by_name(GST_BIN(pipeline), name) : nullptr;
    if (pipeline) gst_object_unref(pipeline);
    if (!branch) return;
    GstPad* sinkPad = gst_element_get_static_pad(branch, "sink");
    // Linking fails when the branch took an earlier pad of the same kind.
    const GstPadLinkReturn linked = gst_pad_link(pad, sinkPad);
    gst_object_unref(sinkPad);
    gst_object_unref(branch);
    const QString kindName = kind == GST_WEBRTC_KIND_VIDEO ? u"video"_s : u"audio"_s;
    if (linked != GST_PAD_LINK_OK) {
        gst_pad_add_probe(pad, GstPadProbeType(GST_PAD_PROBE_TYPE_BUFFER | GST_PAD_PROBE_TYPE_BUFFER_LIST), dropData, nullptr, nullptr);
        const bool again = linked == GST_PAD_LINK_WAS_LINKED;
        GstRelay::from(data).post<WebRtcPeer>([kindName, again](WebRtcPeer* peer) {
            if (again) peer->ignoreTrack(kindName);
            else qInfo().noquote() << u"webrtc: the %1 track cannot be linked"_s.arg(kindName);
        });
        return;
    }
    GstRelay::from(data).post<WebRtcPeer>([kindName, mline](WebRtcPeer* peer) { peer->announceTrack(kindName, static_cast<int>(mline)); });
}

void onIceCandidate(GstElement*, guint mline, gchar* candidate, gpointer data) {
    const QString text = QString::fromUtf8(candidate);
    GstRelay::from(data).post<WebRtcPeer>([mline, text](WebRtcPeer* peer) { emit peer->localCandidate(static_cast<int>(mline), text); });
}

void onDataChannel(GstElement*, GstWebRTCDataChannel* channel, gpointer data) {
    // Listening starts here: the channel's first messages follow right behind this call on
    // this thread, long before the wrapper exists on the Qt thread.
    auto listener = WebRtcDataChannel::listen(channel);
    // Released with the posted work whether or not it runs.
    std::shared_ptr<GstWebRTCDataChannel> held(static_cast<GstWebRTCDataChannel*>(gst_object_ref(channel)), gst_object_unref);
    GstRelay::from(data).post<WebRtcPeer>(
        [held, listener](WebRtcPeer* peer) { emit peer->dataChannel(new WebRtcDataChannel(held.get(), listener, peer)); });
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

// Every pipeline of the process that has not reached NULL, kept on the Qt thread: peers that
// still own theirs, and the pool jobs taking them down. A process must not end under one of
// them: the element's own thread would run on into the static teardown.
struct LivePipelines {
    QSet<WebRtcPeer*> owned;
    QList<QFuture<void>> stopping;
};

LivePipelines& livePipelines() {
    static auto* value = new LivePipelines;
    return *value;
}

// Going to NULL can block, so it happens on a pool thread; the references go with it.
QFuture<void> stopOffThread(GstElement* pipeline, GstElement* webrtc) {
    QList<QFuture<void>>& stopping = livePipelines().stopping;
    stopping.removeIf([](const QFuture<void>& job) { return job.isFinished(); });
    QFuture<void> job = QtConcurrent::run([pipeline, webrtc] {
        if (pipeline) {
            gst_element_set_state(pipeline, GST_STATE_NULL);
            gst_object_unref(pipeline);
        }
        if (webrtc) gst_object_unref(webrtc);
    });
    stopping.append(job);
    return job;
}

// Until no peer owns a running pipeline and every job taking one down has ended.
QCoro::Task<> pipelinesStopped() {
    for (;;) {
        LivePipelines& live = livePipelines();
        while (!live.owned.isEmpty()) (*live.owned.begin())->stop();
        live.stopping.removeIf([](const QFuture<void>& job) { return job.isFinished(); });
        if (live.stopping.isEmpty()) co_return;
        const QFuture<void> next = live.stopping.first();
        co_await next;
    }
}

}  // namespace

WebRtcPeer::WebRtcPeer() : relay_(std::make_shared<GstRelay>(this)) {
    if (!gst_is_initialized()) gst_init(nullptr, nullptr);
    pipeline_ = gst_pipeline_new("webrtc");
    webrtc_ = gst_element_factory_make("webrtcbin", "webrtc");
    if (!webrtc_) {
        gst_object_unref(std::exchange(pipeline_, nullptr));
        throw std::runtime_error("the webrtcbin element is not installed");
    }
    gst_object_ref(webrtc_);
    gst_bin_add(GST_BIN(pipeline_), webrtc_);
    g_object_set(webrtc_, "bundle-policy", GST_WEBRTC_BUNDLE_POLICY_MAX_BUNDLE, "latency", guint(latencyMs), nullptr);
    g_signal_connect(pipeline_, "deep-element-added", G_CALLBACK(noPreroll), webrtc_);
    // An audio device's clock stands still while no sound plays; the jitter buffers' loss and
    // retransmission timers must run whether or not the phone sends any.
    GstClock* clock = gst_system_clock_obtain();
    gst_pipeline_use_clock(GST_PIPELINE(pipeline_), clock);
    gst_object_unref(clock);

    // Both receiving branches exist before the pipeline starts; a track's pad is only linked.
    try {
        GstElement* video = buildBranch(pipeline_, videoBranch, branchName(GST_WEBRTC_KIND_VIDEO));
        GstElement* decoder = gst_bin_get_by_name(GST_BIN(video), "decoder");
        GstElement* sink = gst_bin_get_by_name(GST_BIN(video), "sink");
        videoTap_ = VideoTap::install(decoder, sink);
        gst_object_unref(decoder);
        gst_object_unref(sink);
        QString audioDescription = QString::fromLatin1(audioBranch);
        if (MediaCapture::installed("webrtcechoprobe")) {
            echoProbe_ = u"orvane-echo-%1"_s.arg(++echoProbes);
            audioDescription = audioDescription.arg(u"webrtcechoprobe name=%1 ! "_s.arg(echoProbe_));
        } else {
            audioDescription = audioDescription.arg(QString());
        }
        GstElement* audio = buildBranch(pipeline_, audioDescription.toUtf8().constData(), branchName(GST_WEBRTC_KIND_AUDIO));
        volume_ = std::shared_ptr<GstElement>(gst_bin_get_by_name(GST_BIN(audio), "volume"), gst_object_unref);
        GstElement* soundDecoder = gst_bin_get_by_name(GST_BIN(audio), "audiodecoder");
        GstPad* decoded = gst_element_get_static_pad(soundDecoder, "src");
        gst_pad_add_probe(decoded, GstPadProbeType(GST_PAD_PROBE_TYPE_BUFFER | GST_PAD_PROBE_TYPE_BUFFER_LIST), tellFirstSound,
                          GstRelay::hold(relay_), [](gpointer data) { GstRelay::release(data, nullptr); });
        gst_object_unref(decoded);
        gst_object_unref(soundDecoder);
    } catch (...) {
        // Still NULL: released on this thread.
        gst_object_unref(std::exchange(pipeline_, nullptr));
        gst_object_unref(std::exchange(webrtc_, nullptr));
        throw;
    }
    livePipelines().owned.insert(this);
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
    if (loopback) addLoopbackIceAddress(peer->webrtc_);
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

QFuture<void> WebRtcPeer::prepareProcess() {
    return QtConcurrent::run([] {
        if (!gst_is_initialized()) gst_init(nullptr, nullptr);
        const QByteArray audio = QString::fromLatin1(audioBranch).arg(QString()).toUtf8();
        for (const char* description : {videoBranch, audio.constData()}) {
            if (GstElement* bin = gst_parse_bin_from_description(description, TRUE, nullptr)) {
                gst_object_unref(gst_object_ref_sink(bin));
            }
        }
        // The first DTLS decoder of a process makes the certificate that every later one shares.
        for (const char* factory : {"webrtcbin", "dtlsdec"}) {
            if (GstElement* element = gst_element_factory_make(factory, nullptr)) gst_object_unref(gst_object_ref_sink(element));
        }
    });
}

WebRtcPeer::~WebRtcPeer() {
    // A peer dropped without close() goes to NULL the same way, once; the element's last
    // reference goes with it.
    livePipelines().owned.remove(this);
    disconnectSignals();
    GstElement* pipeline = std::exchange(pipeline_, nullptr);
    GstElement* webrtc = std::exchange(webrtc_, nullptr);
    if (pipeline || webrtc) stopOffThread(pipeline, webrtc);
}

QFuture<void> WebRtcPeer::stop() {
    livePipelines().owned.remove(this);
    closed_ = true;
    disconnectSignals();
    GstElement* pipeline = std::exchange(pipeline_, nullptr);
    if (!pipeline) return QtFuture::makeReadyFuture();
    return stopOffThread(pipeline, nullptr);
}

int WebRtcPeer::livePipelineCount() {
    LivePipelines& live = livePipelines();
    live.stopping.removeIf([](const QFuture<void>& job) { return job.isFinished(); });
    return int(live.owned.size() + live.stopping.size());
}

QCoro::Task<bool> WebRtcPeer::stopAll(std::chrono::milliseconds limit) {
    if (livePipelineCount() == 0) co_return true;
    co_return (co_await withinTime(pipelinesStopped(), limit)).has_value();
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

void WebRtcPeer::ignoreTrack(const QString& kind) {
    if (kind == "video"_L1) ++ignoredVideoTracks_;
    qInfo().noquote() << u"webrtc: another %1 track is ignored (one is shown)"_s.arg(kind);
}

void WebRtcPeer::announceTrack(const QString& kind, int mline) {
    Track track;
    track.kind = kind;
    track.mline = mline;
    if (kind == "video"_L1) {
        track.video = videoTap_;
        videoLinked_ = true;
    } else {
        track.volume = volume_;
    }
    emit this->track(track);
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
    // webrtcbin offers transport-cc feedback on every line; the sender numbers its packets
    // transport-wide only when the header extension is offered with it. One id for all lines,
    // as they share one bundled transport.
    gst_caps_set_simple(caps, "rtcp-fb-transport-cc", G_TYPE_BOOLEAN, TRUE, QByteArray("extmap-" + QByteArray::number(transportCcId)).constData(),
                        G_TYPE_STRING, transportCcUri, nullptr);
    GstWebRTCRTPTransceiver* transceiver = nullptr;
    g_signal_emit_by_name(webrtc_, "add-transceiver", GST_WEBRTC_RTP_TRANSCEIVER_DIRECTION_RECVONLY, caps, &transceiver);
    gst_caps_unref(caps);
    if (!transceiver) throw std::runtime_error("a " + kind.toStdString() + " transceiver could not be added");
    if (kind == "video"_L1) g_object_set(transceiver, "do-nack", TRUE, nullptr);
    gst_object_unref(transceiver);
}

QCoro::Task<std::shared_ptr<WebRtcSender>> WebRtcPeer::addSender(QString kind) {
    if (closed_) throw std::runtime_error("the peer connection is closed");
    // A sender whose first renegotiation failed is offered again.
    if (auto made = senders_.value(kind)) co_return made;
    // Its own send-only line: webrtcbin 1.22 binds a pad asked for by a receive-only line's
    // index to that line, but refuses to renegotiate the line's direction ("transceiver
    // direction changes are not implemented"). A pad asked for without an index makes a line
    // of its own, which is set up before it is ever offered.
    const int payload = kind == "video"_L1 ? sendVideoPayload : sendAudioPayload;
    GstElement* branch = buildBranch(pipeline_, sendBranch(kind, payload).toUtf8().constData(), kind == "video"_L1 ? "video-out" : "audio-out");
    GstPad* sinkPad = gst_element_request_pad_simple(webrtc_, "sink_%u");
    // A failed attempt leaves neither its branch nor its pad behind, so a retry builds both
    // again under the same names.
    const auto undo = [this, branch, &sinkPad] {
        if (sinkPad) {
            gst_element_release_request_pad(webrtc_, sinkPad);
            gst_object_unref(std::exchange(sinkPad, nullptr));
        }
        gst_element_set_state(branch, GST_STATE_NULL);
        gst_bin_remove(GST_BIN(pipeline_), branch);
    };
    GstWebRTCRTPTransceiver* line = nullptr;
    if (sinkPad) g_object_get(sinkPad, "transceiver", &line, nullptr);
    if (!line) {
        undo();
        throw std::runtime_error("the " + kind.toStdString() + " line cannot send");
    }
    // The phone may ask for lost packets again and for a new key frame.
    const QByteArray description = kind == "video"_L1
        ? "application/x-rtp,media=video,encoding-name=H264,clock-rate=90000,packetization-mode=(string)1,rtcp-fb-nack=(boolean)true,"
          "rtcp-fb-nack-pli=(boolean)true,payload=" + QByteArray::number(payload)
        : "application/x-rtp,media=audio,encoding-name=OPUS,clock-rate=48000,encoding-params=(string)2,payload=" + QByteArray::number(payload);
    GstCaps* caps = gst_caps_from_string(description.constData());
    g_object_set(line, "direction", GST_WEBRTC_RTP_TRANSCEIVER_DIRECTION_SENDONLY, "codec-preferences", caps, nullptr);
    if (kind == "video"_L1) g_object_set(line, "do-nack", TRUE, nullptr);
    gst_caps_unref(caps);
    gst_object_unref(line);
    GstPad* out = gst_element_get_static_pad(branch, "src");
    const GstPadLinkReturn linked = gst_pad_link(out, sinkPad);
    if (linked != GST_PAD_LINK_OK) {
        gst_object_unref(out);
        undo();
        throw std::runtime_error("the " + kind.toStdString() + " sender cannot be linked");
    }
    auto sender = std::make_shared<WebRtcSender>(kind, gst_bin_get_by_name(GST_BIN(branch), "src"));
    gst_pad_add_probe(out, GstPadProbeType(GST_PAD_PROBE_TYPE_BUFFER | GST_PAD_PROBE_TYPE_BUFFER_LIST), dropUnlessCarrying,
                      new std::shared_ptr<std::atomic<bool>>(sender->carrying_),
                      [](gpointer data) { delete static_cast<std::shared_ptr<std::atomic<bool>>*>(data); });
    gst_object_unref(out);
    gst_pad_add_probe(sinkPad, GST_PAD_PROBE_TYPE_EVENT_DOWNSTREAM, markFlowing, new FlowWatch{sender->flowing_, relay_, sender},
                      [](gpointer data) { delete static_cast<FlowWatch*>(data); });
    gst_object_unref(sinkPad);
    senders_.insert(kind, sender);
    // Starting the encoder is a state change: off the Qt thread, on a branch held until then.
    std::shared_ptr<GstElement> held(static_cast<GstElement*>(gst_object_ref(branch)), gst_object_unref);
    co_await QtConcurrent::run([held] { gst_element_sync_state_with_parent(held.get()); });
    co_return sender;
}

WebRtcSender::WebRtcSender(QString kind, GstElement* appsrc) : kind_(std::move(kind)), appsrc_(appsrc) {}

WebRtcSender::~WebRtcSender() {
    if (track_) track_->feed()->pointAt(nullptr);
    if (appsrc_) gst_object_unref(appsrc_);
}

void WebRtcSender::replaceTrack(const std::shared_ptr<MediaTrack>& track) {
    const bool swapped = track_ && track && track_ != track;
    if (track_ && track_ != track) track_->feed()->pointAt(nullptr);
    track_ = track;
    *carrying_ = track_ != nullptr;
    if (track_) track_->feed()->pointAt(appsrc_);
    if (swapped && kind_ == "video"_L1) {
        gst_element_send_event(appsrc_, gst_video_event_new_downstream_force_key_unit(GST_CLOCK_TIME_NONE, GST_CLOCK_TIME_NONE,
                                                                                     GST_CLOCK_TIME_NONE, TRUE, 0));
    }
}

void WebRtcSender::wokenByFlow() {
    if (const auto waiter = flowWaiter_.lock()) waiter->complete();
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
    // Freed also when the element refuses it.
    std::shared_ptr<GstWebRTCSessionDescription> held(description, gst_webrtc_session_description_free);
    auto ask = [webrtc, signal, held](GstPromise* promise) { g_signal_emit_by_name(webrtc, signal, held.get(), promise); };
    QCoro::Task<Reply> asked = answered(std::move(ask));
    co_await std::move(asked);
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

std::optional<QString> WebRtcPeer::localSdp() {
    ++lockedCalls_.localDescriptionReads;
    return sdpProperty(webrtc_, "local-description");
}

QCoro::Task<QList<QJsonObject>> WebRtcPeer::stats() {
    if (closed_) throw std::runtime_error("the peer connection is closed");
    ++lockedCalls_.statsRequests;
    GstElement* webrtc = webrtc_;
    QList<std::shared_ptr<VideoTap>> taps;
    if (videoLinked_) taps.append(videoTap_);
    const Reply reply = co_await answered([webrtc](GstPromise* promise) { g_signal_emit_by_name(webrtc, "get-stats", nullptr, promise); });
    if (!reply) throw std::runtime_error("no statistics");
    co_return WebRtcStats::reports(reply.get(), taps);
}

bool WebRtcPeer::reconfigure(const QList<QJsonObject>&) { return false; }

QCoro::Task<> WebRtcPeer::close() {
    if (closed_) co_return;
    co_await stop();
}
