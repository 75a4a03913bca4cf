/*
 * Plays the phone's end of a WebRTC call with GStreamer: the first offer that asks for media
 * builds a pipeline of a drawn test picture and a sine tone, and later offers renegotiate on the
 * same webrtcbin. The first answer waits until the media has caps, while candidates and answers go
 * out through the send callback. Probes and signal handlers run on GStreamer's threads, count or
 * alter passing packets, and reach the phone through a reference-counted shared state. That state
 * outlives the phone, and what must run on the Qt thread is queued there as long as the phone
 * exists. Pictures go out either as H264 video or as PNG chunks on a data channel.
 */
#define GST_USE_UNSTABLE_API
#include "test_phone.h"

#include "phone_picture.h"

#include "stream/ice_loopback.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QMetaObject>
#include <QRegularExpression>
#include <QTimer>
#include <QtEndian>

#include <gst/app/gstappsink.h>
#include <gst/rtp/gstrtcpbuffer.h>
#include <gst/rtp/gstrtpbuffer.h>
#include <gst/gst.h>
#include <gst/sdp/sdp.h>
#include <gst/video/video.h>
#include <gst/webrtc/webrtc.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <mutex>
#include <optional>

using namespace Qt::Literals::StringLiterals;

// What the streaming threads share with the phone: its picture, its "frames" channel and the
// way back to the Qt thread while the phone lives.
struct TestPhone::Shared {
    // Guards phone, frames, frameId, framesLeft and latestPng. The atomics are used without it. It
    // is not recursive, so post must not be called while it is held.
    std::mutex mutex;
    // The destructor sets this to null under the mutex; from then on post drops its work.
    TestPhone* phone = nullptr;
    // An owned reference, set when the phone sends PNG pictures and released by the destructor.
    // Null makes sendPng do nothing.
    GstWebRTCDataChannel* frames = nullptr;
    quint32 frameId = 0;
    int framesLeft = -1;      // negative: without end
    QByteArray latestPng;     // the newest picture, for a channel that opens between two
    std::atomic<int> videoPackets = 0;
    PhonePicture picture;
    // A shared pointer of its own, so that whoever took feedback() can go on reading the counts
    // after the phone is gone. The same holds for arrivals.
    std::shared_ptr<TestPhone::Feedback> feedback = std::make_shared<TestPhone::Feedback>();
    std::shared_ptr<TestPhone::Arrivals> arrivals = std::make_shared<TestPhone::Arrivals>();
    std::atomic<bool> connected = false;
    std::atomic<qint64> audioFromNs = -1;   // late sound: when it may start; -1 until the picture flows

    // Queues work for the phone's thread. The lock is held across the check and the queueing, so
    // the destructor cannot run between them; Qt discards events still queued for an object that
    // is destroyed, so the work does not meet a dead phone.
    template <typename Work>
    void post(Work work) {
        std::lock_guard lock(mutex);
        if (phone) QMetaObject::invokeMethod(phone, [p = phone, work = std::move(work)] { work(p); }, Qt::QueuedConnection);
    }
};

namespace {

using SharedRef = std::shared_ptr<TestPhone::Shared>;

// Gives a callback its own heap-allocated reference to the shared state, which keeps that state
// alive until the callback is removed. Each result needs exactly one release or releasePlain,
// normally as the destroy function passed along with it.
gpointer hold(const SharedRef& shared) { return new SharedRef(shared); }
// The form g_signal_connect_data wants, with the closure as second argument; releasePlain is the
// same for probes and appsink callbacks, whose destroy function takes the pointer alone.
void release(gpointer data, GClosure*) { delete static_cast<SharedRef*>(data); }
void releasePlain(gpointer data) { delete static_cast<SharedRef*>(data); }
TestPhone::Shared& from(gpointer data) { return **static_cast<SharedRef*>(data); }

// Chunks stay far below the SCTP message limit.
constexpr int chunkPayload = 16 * 1024;

// Finds the number the offer gives a codec: "a=rtpmap:102 H264/90000" yields 102. The slash after
// the name keeps a longer codec name from matching, and when a codec is listed several times the
// first entry wins.
std::optional<int> payloadType(const QString& sdp, const char* codec) {
    const QRegularExpression rtpmap(u"a=rtpmap:(\\d+) %1/"_s.arg(QLatin1String(codec)), QRegularExpression::CaseInsensitiveOption);
    const auto match = rtpmap.match(sdp);
    if (!match.hasMatch()) return std::nullopt;
    return match.captured(1).toInt();
}

// Serves both to find the extension in the offer and to name it in the payloaders' caps, so the
// two stay the same text.
constexpr const char* transportCcUri = "http://www.ietf.org/id/draft-holmer-rmcat-transport-wide-cc-extensions-01";

// The id the offer gives the transport-wide congestion-control header extension, if any.
std::optional<int> transportCcId(const QString& sdp) {
    // The second group takes an optional direction, so "a=extmap:3/sendonly <uri>" and "a=extmap:3
    // <uri>" both yield 3. The third group must equal the whole URI.
    const QRegularExpression extmap(u"^a=extmap:(\\d+)(/\\w+)? (\\S+)"_s, QRegularExpression::MultilineOption);
    for (auto it = extmap.globalMatch(sdp); it.hasNext();) {
        const auto match = it.next();
        if (match.captured(3) == QLatin1String(transportCcUri)) return match.captured(1).toInt();
    }
    return std::nullopt;
}

// The browser-stack way of a track without a stream: the line names its track under "-".
QString withoutStreams(const QString& sdp) {
    QStringList lines = sdp.split(u"\r\n"_s);
    const QRegularExpression sourceMsid(u"^a=ssrc:\\d+ msid:- (\\S+)"_s);
    QString track;
    for (qsizetype i = 0; i < lines.size(); ++i) {
        // A new media section starts without a track, so a section gets at most one msid line,
        // however many ssrc lines it has.
        if (lines[i].startsWith("m="_L1)) track.clear();
        const auto match = sourceMsid.match(lines[i]);
        if (!match.hasMatch() || !track.isEmpty()) continue;
        track = match.captured(1);
        // The new line goes in front of the ssrc line, and i moves along with that line. With the
        // match at 7, the msid line lands at 7, the ssrc line at 8, and the loop goes on at 9.
        lines.insert(i++, "a=msid:- "_L1 + track);
    }
    return lines.join(u"\r\n"_s);
}

QString midOf(const QString& sdp, int mline) {
    int index = -1;
    for (const QString& line : sdp.split(QRegularExpression(u"\r?\n"_s))) {
        if (line.startsWith("m="_L1)) ++index;
        if (index == mline && line.startsWith("a=mid:"_L1)) return line.mid(6).trimmed();
    }
    return {};
}

// The browser-stack way to turn down a media line: port 0 and out of the BUNDLE group.
QString rejectVideo(const QString& sdp) {
    QStringList lines = sdp.split(u"\r\n"_s);
    QString mid;
    bool inVideo = false;
    for (QString& line : lines) {
        if (line.startsWith("m="_L1)) {
            inVideo = line.startsWith("m=video "_L1);
            if (inVideo) {
                // The port is the second field: "m=video 9 UDP/TLS/RTP/SAVPF 96" becomes "m=video
                // 0 UDP/TLS/RTP/SAVPF 96". The line itself must stay, because an answer has to
                // keep as many media lines as the offer, in the same order.
                QStringList fields = line.split(u' ');
                fields[1] = u"0"_s;
                line = fields.join(u' ');
            }
        }
        if (inVideo && line.startsWith("a=mid:"_L1)) mid = line.mid(6);
    }
    // A second pass is needed because the group line stands at session level, before the mid is
    // known. With mid "1", "a=group:BUNDLE 0 1 2" becomes "a=group:BUNDLE 0 2"; whole fields are
    // compared, so a mid "10" would stay.
    for (QString& line : lines) {
        if (line.startsWith("a=group:BUNDLE"_L1) && !mid.isEmpty()) {
            QStringList fields = line.split(u' ');
            fields.removeAll(mid);
            line = fields.join(u' ');
        }
    }
    return lines.join(u"\r\n"_s);
}

// I420 at the fixed size the pipeline asks for: the luma plane comes first.
template <int width, int height>
GstPadProbeReturn drawInto(GstPad*, GstPadProbeInfo* info, gpointer data) {
    // Making the buffer writable consumes the old reference and may return a copy, so the probe
    // info has to be given the new pointer; otherwise the pipeline would go on with a buffer it no
    // longer owns.
    GstBuffer* buffer = gst_buffer_make_writable(GST_PAD_PROBE_INFO_BUFFER(info));
    GST_PAD_PROBE_INFO_DATA(info) = buffer;
    GstMapInfo map;
    if (gst_buffer_map(buffer, &map, GST_MAP_WRITE)) {
        // I420 rows are padded to a multiple of four bytes. Both widths in use, 360 and 720,
        // already are such multiples, so luma rows lie exactly width bytes apart.
        from(data).picture.draw(map.data, width, width, height);
        gst_buffer_unmap(buffer, &map);
    }
    return GST_PAD_PROBE_OK;
}

// Under the shared mutex: one picture in chunks on an open "frames" channel.
void sendPng(TestPhone::Shared& shared, const QByteArray& png) {
    GstWebRTCDataChannel* channel = shared.frames;
    // Starts as zero, which is not the open state, so a null channel leaves by the same test as
    // one that is not open yet.
    GstWebRTCDataChannelState state{};
    if (channel) g_object_get(channel, "ready-state", &state, nullptr);
    if (state != GST_WEBRTC_DATA_CHANNEL_STATE_OPEN || png.isEmpty() || shared.framesLeft == 0) return;
    // Counts down only for a limited phone: a limit of 3 goes 3, 2, 1, 0 and the fourth picture is
    // refused above. A negative value is never changed, and a picture that could not be sent uses
    // up nothing.
    if (shared.framesLeft > 0) --shared.framesLeft;
    const quint32 id = ++shared.frameId;
    const qsizetype size = png.size();
    // Rounds up, so a partial last chunk counts: 40000 bytes give (40000 + 16383) / 16384 = 3
    // chunks of 16384, 16384 and 7232 bytes.
    const int count = int((size + chunkPayload - 1) / chunkPayload);
    for (int index = 0; index < count; ++index) {
        const qsizetype offset = qsizetype(index) * chunkPayload;
        const qsizetype length = std::min<qsizetype>(chunkPayload, size - offset);
        // Each chunk repeats a 12-byte big-endian header: picture id at 0 (4 bytes), chunk index
        // at 4 (2), chunk count at 6 (2) and size of the whole picture at 8 (4). The receiver can
        // therefore place a chunk from its header alone.
        QByteArray chunk(12, '\0');
        auto* header = reinterpret_cast<uchar*>(chunk.data());
        qToBigEndian<quint32>(id, header);
        qToBigEndian<quint16>(quint16(index), header + 4);
        qToBigEndian<quint16>(quint16(count), header + 6);
        qToBigEndian<quint32>(quint32(size), header + 8);
        chunk.append(png.constData() + offset, length);
        GBytes* bytes = g_bytes_new(chunk.constData(), gsize(chunk.size()));
        gst_webrtc_data_channel_send_data(channel, bytes);
        g_bytes_unref(bytes);
    }
}

// After its first packets (a few seconds of this mostly still picture) the video goes on under
// another SSRC: to the viewer, a second video stream on the same line.
constexpr int packetsBeforeSwitch = 100;
constexpr guint32 switchedSsrc = 0x5eed0002;

// Has the signature of a buffer list callback, and switchSsrc also calls it directly for a single
// buffer. The buffer may be replaced by a writable copy, which is why it comes as a pointer to a
// pointer. TRUE makes the list go on to its next buffer.
gboolean restamp(GstBuffer** buffer, guint, gpointer) {
    *buffer = gst_buffer_make_writable(*buffer);
    GstRTPBuffer rtp = GST_RTP_BUFFER_INIT;
    if (gst_rtp_buffer_map(*buffer, GST_MAP_WRITE, &rtp)) {
        gst_rtp_buffer_set_ssrc(&rtp, switchedSsrc);
        gst_rtp_buffer_unmap(&rtp);
    }
    return TRUE;
}

// The counter is read before it is raised: the first 100 calls see 0 to 99 and let their data
// pass, and the next one is the first to be restamped. A buffer list raises the counter by one,
// whatever its length. The possibly replaced buffer or list is stored back into the probe info.
GstPadProbeReturn switchSsrc(GstPad*, GstPadProbeInfo* info, gpointer data) {
    if (from(data).videoPackets++ < packetsBeforeSwitch) return GST_PAD_PROBE_OK;
    if (info->type & GST_PAD_PROBE_TYPE_BUFFER) {
        GstBuffer* buffer = GST_PAD_PROBE_INFO_BUFFER(info);
        restamp(&buffer, 0, nullptr);
        GST_PAD_PROBE_INFO_DATA(info) = buffer;
    } else if (info->type & GST_PAD_PROBE_TYPE_BUFFER_LIST) {
        GstBufferList* list = gst_buffer_list_make_writable(GST_PAD_PROBE_INFO_BUFFER_LIST(info));
        gst_buffer_list_foreach(list, restamp, nullptr);
        GST_PAD_PROBE_INFO_DATA(info) = list;
    }
    return GST_PAD_PROBE_OK;
}

// GLib's monotonic clock counts microseconds; the factor turns them into nanoseconds. Wall clock
// changes do not affect it.
qint64 monotonicNs() { return qint64(g_get_monotonic_time()) * 1000; }

// Late sound: the clock starts with the first picture packet that leaves on a live connection.
GstPadProbeReturn videoLeaves(GstPad*, GstPadProbeInfo*, gpointer data) {
    auto& shared = from(data);
    qint64 unset = -1;
    // Sets the start only while it is still -1, so later packets cannot push it back. A delay of
    // 2000 ms, for example, adds 2,000,000,000 ns; the product is computed in 64 bits because it
    // would not fit in 32.
    if (shared.connected) shared.audioFromNs.compare_exchange_strong(unset, monotonicNs() + qint64(TestPhone::lateAudioMs) * 1'000'000);
    return GST_PAD_PROBE_OK;
}

GstPadProbeReturn holdAudio(GstPad*, GstPadProbeInfo*, gpointer data) {
    // Read once, so both comparisons below use the same value. When the sound is off nothing
    // installs videoLeaves, the value stays -1 and every packet is dropped.
    const qint64 startNs = from(data).audioFromNs;
    return startNs >= 0 && monotonicNs() >= startNs ? GST_PAD_PROBE_OK : GST_PAD_PROBE_DROP;
}

void onConnectionState(GstElement* webrtc, GParamSpec*, gpointer data) {
    GstWebRTCPeerConnectionState state{};
    g_object_get(webrtc, "connection-state", &state, nullptr);
    const bool connected = state == GST_WEBRTC_PEER_CONNECTION_STATE_CONNECTED;
    // The exchange lets one change to connected ask for one key frame, even if the state is
    // notified again. The assignment at the end clears the flag when the connection is lost, so a
    // later reconnection asks once more.
    if (connected && !from(data).connected.exchange(true)) {
        // The encoder's first key frame left before the line was up and was lost; the viewer
        // would wait for the next one (or its own request) before it shows anything.
        if (GstObject* pipeline = gst_element_get_parent(webrtc)) {
            // The PNG pipeline has no element of this name, so nothing is requested there.
            if (GstElement* encoder = gst_bin_get_by_name(GST_BIN(pipeline), "encoder")) {
                // Without a running time the request means as soon as possible, and TRUE asks for
                // the stream headers too. With key-int-max=300 at 30 frames a second, the next
                // regular key frame could be ten seconds away.
                gst_element_send_event(encoder, gst_video_event_new_upstream_force_key_unit(GST_CLOCK_TIME_NONE, TRUE, 0));
                gst_object_unref(encoder);
            }
            gst_object_unref(pipeline);
        }
    }
    from(data).connected = connected;
}

// The viewer's RTCP, decrypted, on its way into the phone's RTP session.
GstPadProbeReturn countFeedback(GstPad*, GstPadProbeInfo* info, gpointer data) {
    TestPhone::Feedback& feedback = *from(data).feedback;
    GstRTCPBuffer rtcp = GST_RTCP_BUFFER_INIT;
    if (!gst_rtcp_buffer_map(GST_PAD_PROBE_INFO_BUFFER(info), GST_MAP_READ, &rtcp)) return GST_PAD_PROBE_OK;
    GstRTCPPacket packet;
    // One buffer may carry a compound of several RTCP packets: a receiver report followed by a
    // NACK and a PLI raises rtcp by three, and nack and pli by one each.
    for (gboolean more = gst_rtcp_buffer_get_first_packet(&rtcp, &packet); more; more = gst_rtcp_packet_move_to_next(&packet)) {
        ++feedback.rtcp;
        const GstRTCPType type = gst_rtcp_packet_get_type(&packet);
        if (type != GST_RTCP_TYPE_RTPFB && type != GST_RTCP_TYPE_PSFB) continue;
        const GstRTCPFBType kind = gst_rtcp_packet_fb_get_type(&packet);
        // The packet type has to be tested together with the feedback kind, because the two
        // families reuse the same numbers: NACK and PLI are both 1, TWCC and AFB both 15.
        if (type == GST_RTCP_TYPE_RTPFB && kind == GST_RTCP_RTPFB_TYPE_TWCC) ++feedback.transportCc;
        if (type == GST_RTCP_TYPE_RTPFB && kind == GST_RTCP_RTPFB_TYPE_NACK) ++feedback.nack;
        if (type == GST_RTCP_TYPE_PSFB && kind == GST_RTCP_PSFB_TYPE_PLI) ++feedback.pli;
        if (type == GST_RTCP_TYPE_PSFB && kind == GST_RTCP_PSFB_TYPE_FIR) ++feedback.fir;
        if (type == GST_RTCP_TYPE_PSFB && kind == GST_RTCP_PSFB_TYPE_AFB) {
            // Application-layer feedback: REMB names itself in its first four bytes.
            const guint8* fci = gst_rtcp_packet_fb_get_fci(&packet);
            // The length is counted in 32-bit words, so at least 1 guarantees the four bytes that
            // memcmp reads.
            if (fci && gst_rtcp_packet_fb_get_fci_length(&packet) >= 1 && memcmp(fci, "REMB", 4) == 0) ++feedback.remb;
        }
    }
    gst_rtcp_buffer_unmap(&rtcp);
    return GST_PAD_PROBE_OK;
}

// Counted where the session hands each stream out, by the media its caps name: webrtcbin may
// give a stream that starts before its line is matched a pad of its own, so its pads miss some.
GstPadProbeReturn countArrival(GstPad* pad, GstPadProbeInfo* info, gpointer data) {
    // Stays false for a pad without caps or with other media, so whatever is not named video
    // counts as audio.
    bool video = false;
    if (GstCaps* caps = gst_pad_get_current_caps(pad)) {
        const GstStructure* structure = gst_caps_get_size(caps) > 0 ? gst_caps_get_structure(caps, 0) : nullptr;
        video = structure && g_strcmp0(gst_structure_get_string(structure, "media"), "video") == 0;
        gst_caps_unref(caps);
    }
    // A buffer list counts with all the packets in it, a single buffer as one.
    const int packets = (info->type & GST_PAD_PROBE_TYPE_BUFFER_LIST) ? int(gst_buffer_list_length(GST_PAD_PROBE_INFO_BUFFER_LIST(info))) : 1;
    auto& arrivals = *from(data).arrivals;
    (video ? arrivals.video : arrivals.audio) += packets;
    return GST_PAD_PROBE_OK;
}

// rtpbin adds its pads as sessions and streams appear, so the probes can only be set from this
// signal. Incoming media is counted on the pads leaving the session, RTCP on the pads entering it.
// Each probe takes a new reference, since the one in data belongs to the signal connection.
void onRtpBinPad(GstElement*, GstPad* pad, gpointer data) {
    if (g_str_has_prefix(GST_PAD_NAME(pad), "recv_rtp_src_")) {
        gst_pad_add_probe(pad, GstPadProbeType(GST_PAD_PROBE_TYPE_BUFFER | GST_PAD_PROBE_TYPE_BUFFER_LIST), countArrival,
                          hold(*static_cast<SharedRef*>(data)), releasePlain);
    }
    if (!g_str_has_prefix(GST_PAD_NAME(pad), "recv_rtcp_sink_")) return;
    gst_pad_add_probe(pad, GST_PAD_PROBE_TYPE_BUFFER, countFeedback, hold(*static_cast<SharedRef*>(data)), releasePlain);
}

GstFlowReturn onPng(GstAppSink* sink, gpointer data) {
    GstSample* sample = gst_app_sink_pull_sample(sink);
    if (!sample) return GST_FLOW_OK;
    auto& shared = from(data);
    GstMapInfo map;
    GstBuffer* buffer = gst_sample_get_buffer(sample);
    if (gst_buffer_map(buffer, &map, GST_MAP_READ)) {
        // Storing and sending happen under one lock, so the channel's opening on another thread
        // cannot mix its chunks with these. The picture is kept even when the channel is not open,
        // for onFramesOpen to send; it is a deep copy, because the mapped memory is gone after the
        // unmap.
        std::lock_guard lock(shared.mutex);
        shared.latestPng = QByteArray(reinterpret_cast<const char*>(map.data), qsizetype(map.size));
        sendPng(shared, shared.latestPng);
        gst_buffer_unmap(buffer, &map);
    }
    gst_sample_unref(sample);
    return GST_FLOW_OK;
}

// The first picture leaves together with the channel's opening, so that it reaches the viewer
// right behind the channel's announcement.
void onFramesOpen(GstWebRTCDataChannel*, gpointer data) {
    auto& shared = from(data);
    std::lock_guard lock(shared.mutex);
    // Before the first picture latestPng is empty and sendPng returns without using up framesLeft;
    // onPng then sends that picture when it comes.
    sendPng(shared, shared.latestPng);
}

// A touch moves the drawn picture straight from this thread, and the unchanged text goes to the
// phone's input signal. Text that is not a JSON object gives an empty body: it touches nothing but
// is still passed on.
void onInputText(GstWebRTCDataChannel*, const gchar* text, gpointer data) {
    const QString message = QString::fromUtf8(text);
    auto& shared = from(data);
    const QJsonObject body = QJsonDocument::fromJson(message.toUtf8()).object();
    if (body.value("type"_L1).toString().startsWith("touch_"_L1)) {
        shared.picture.touch({body.value("x"_L1).toDouble(), body.value("y"_L1).toDouble()});
    }
    shared.post([message](TestPhone* phone) { emit phone->input(message); });
}

void onDataChannel(GstElement*, GstWebRTCDataChannel* channel, gpointer data) {
    gchar* label = nullptr;
    g_object_get(channel, "label", &label, nullptr);
    if (g_strcmp0(label, "input") == 0) {
        g_signal_connect_data(channel, "on-message-string", G_CALLBACK(onInputText), hold(*static_cast<SharedRef*>(data)), release,
                              GConnectFlags(0));
    }
    g_free(label);
}

// What the viewer sends ends here, counted on its way out of the session (countArrival).
void onIncoming(GstElement* webrtc, GstPad* pad, gpointer) {
    // webrtcbin announces its sink pads through the same signal, and those need no consumer.
    if (GST_PAD_DIRECTION(pad) != GST_PAD_SRC) return;
    GstElement* sink = gst_element_factory_make("fakesink", nullptr);
    // Without sync the packets are discarded as they come; without async the new sink does not
    // make the running pipeline wait for its first buffer.
    g_object_set(sink, "sync", FALSE, "async", FALSE, nullptr);
    GstObject* pipeline = gst_element_get_parent(webrtc);
    if (!pipeline || !sink) {
        if (pipeline) gst_object_unref(pipeline);
        return;
    }
    gst_bin_add(GST_BIN(pipeline), sink);
    gst_object_unref(pipeline);
    // An element added to a running pipeline stays stopped until told otherwise. It is started
    // before the link, so the first packets do not meet an inactive pad.
    gst_element_sync_state_with_parent(sink);
    GstPad* in = gst_element_get_static_pad(sink, "sink");
    gst_pad_link(pad, in);
    gst_object_unref(in);
}

// Queued because localCandidate reads localSdp_, which belongs to the Qt thread. Candidates that
// turn up while madeAnswer blocks that thread wait in its queue, so they are sent after the answer
// and find their mid in the new description.
void onIceCandidate(GstElement*, guint mline, gchar* candidate, gpointer data) {
    const QString text = QString::fromUtf8(candidate);
    from(data).post([mline, text](TestPhone* phone) { phone->localCandidate(int(mline), text); });
}

// Waits for a promise on the calling (Qt) thread: the stand-in answers one offer at a time
// and webrtcbin replies to these within milliseconds.
GstStructure* await(GstPromise* promise) {
    gst_promise_wait(promise);
    // The reply belongs to the promise, so it is copied before the promise goes. The caller frees
    // the copy, which is null when there was no reply, and must not touch the promise again.
    const GstStructure* reply = gst_promise_get_reply(promise);
    GstStructure* copy = reply ? gst_structure_copy(reply) : nullptr;
    gst_promise_unref(promise);
    return copy;
}

// webrtcbin writes a track's ssrc and msid into the answer only from caps that reached its
// sink pad; answering before a slow encoder produced them leaves the video without a stream id.
bool sinkPadsHaveCaps(GstElement* webrtc) {
    // With no sink pads at all this stays true: a phone with PNG pictures and inactive audio is
    // answered without waiting.
    bool all = true;
    GstIterator* pads = gst_element_iterate_sink_pads(webrtc);
    GValue item = G_VALUE_INIT;
    while (gst_iterator_next(pads, &item) == GST_ITERATOR_OK) {
        all = all && gst_pad_has_current_caps(GST_PAD(g_value_get_object(&item)));
        g_value_reset(&item);
    }
    g_value_unset(&item);
    gst_iterator_free(pads);
    return all;
}

GstWebRTCSessionDescription* parse(GstWebRTCSDPType type, const QString& sdp) {
    GstSDPMessage* message = nullptr;
    gst_sdp_message_new(&message);
    const QByteArray text = sdp.toUtf8();
    gst_sdp_message_parse_buffer(reinterpret_cast<const guint8*>(text.constData()), guint(text.size()), message);
    // The description takes over the message, so freeing the description frees both.
    return gst_webrtc_session_description_new(type, message);
}

}  // namespace

TestPhone::TestPhone(Options options, Send send, QObject* parent)
    : QObject(parent), options_(options), send_(std::move(send)), shared_(std::make_shared<Shared>()) {
    shared_->phone = this;
}

TestPhone::~TestPhone() {
    {
        // The lock must be released before the pipeline is stopped: stopping waits for the
        // streaming threads, and one of them may be waiting for this mutex in onPng or post.
        std::lock_guard lock(shared_->mutex);
        shared_->phone = nullptr;
        if (shared_->frames) gst_object_unref(std::exchange(shared_->frames, nullptr));
    }
    if (pipeline_) {
        gst_element_set_state(pipeline_, GST_STATE_NULL);
        gst_object_unref(pipeline_);
    }
    // A reference of its own from gst_bin_get_by_name, apart from the one the pipeline held.
    if (webrtc_) gst_object_unref(webrtc_);
}

void TestPhone::offer(const QString& sdp) {
    // Only offers that ask for media; later ones add what the viewer sends.
    if (!sdp.contains(u"\nm="_s)) return;
    if (!pipeline_) {
        answer(sdp);
    } else if (options_.holdRenegotiations) {
        // Only the newest offer is kept; one that was already held is replaced and never answered.
        heldOffer_ = sdp;
    } else {
        renegotiate(sdp);
    }
}

void TestPhone::holdRenegotiations(bool hold) {
    options_.holdRenegotiations = hold;
    // The held offer is emptied as it is taken, so releasing twice answers it once.
    if (!hold && !heldOffer_.isEmpty()) renegotiate(std::exchange(heldOffer_, QString()));
}

// The viewer adds a line that sends its microphone or camera: the phone receives on it.
void TestPhone::renegotiate(const QString& offerSdp) {
    if (!webrtc_) return;
    takeOffer(offerSdp);

    if (const std::optional<QString> sent = madeAnswer()) send_(u"answer"_s, {{"sdp"_L1, *sent}});
    else qWarning("standin: the test phone made no answer to a later offer");
}

void TestPhone::answer(const QString& offerSdp) {
    // The answer must use the offer's own payload numbers; 96 and 111 step in when the offer does
    // not name the codec.
    const int videoPt = payloadType(offerSdp, "H264").value_or(96);
    const int audioPt = payloadType(offerSdp, "OPUS").value_or(111);
    // Packets carry the extension when their caps name it: the payloaders make room for it and
    // the bundle numbers them across its lines.
    const std::optional<int> extension = options_.transportCc ? transportCcId(offerSdp) : std::nullopt;
    // For id 3 this gives ",extmap-3=(string)" and the URI, appended to the caps below; it is
    // empty when the option is off or the offer lacks the extension.
    const QString extmap = extension ? u",extmap-%1=(string)%2"_s.arg(*extension).arg(QLatin1String(transportCcUri)) : QString();
    // In "encoding-params=(string)2%2" the first 2 is the channel count and %2 is the place for
    // extmap. Inactive audio has no branch, so webrtcbin gets no audio pad from the pipeline.
    const QString audio = options_.audio == Audio::inactive
        ? QString()
        : u"audiotestsrc is-live=true wave=sine freq=440 volume=0.05 ! audioconvert ! audioresample ! opusenc ! "
          "rtpopuspay name=audiopay pt=%1 ! application/x-rtp,media=audio,encoding-name=OPUS,payload=%1,clock-rate=48000,"
          "encoding-params=(string)2%2 ! webrtc. "_s.arg(audioPt).arg(extmap);
    // The element names draw, encoder, pay and png are looked up again by the code below and by
    // onConnectionState, so they must change together. The PNG branch ends in the appsink and
    // never reaches webrtcbin.
    const QString video =
        options_.pngFrames
            ? u"videotestsrc is-live=true pattern=ball ! video/x-raw,format=I420,width=360,height=640,framerate=4/1 ! "
              "identity name=draw ! videoconvert ! pngenc compression-level=1 ! appsink name=png sync=false "_s
            : u"videotestsrc is-live=true pattern=ball ! video/x-raw,format=I420,width=720,height=1280,framerate=30/1 ! "
              "identity name=draw ! x264enc name=encoder tune=zerolatency speed-preset=ultrafast key-int-max=300 bitrate=3000 ! "
              "video/x-h264,profile=constrained-baseline ! rtph264pay name=pay config-interval=-1 aggregate-mode=zero-latency pt=%1 ! "
              "application/x-rtp,media=video,encoding-name=H264,payload=%1,clock-rate=90000%2 ! webrtc. "_s.arg(videoPt).arg(extmap);
    GError* error = nullptr;
    const QString description = u"webrtcbin name=webrtc bundle-policy=max-bundle "_s + video + audio;
    pipeline_ = gst_parse_launch(description.toUtf8().constData(), &error);
    if (!pipeline_) {
        qWarning("standin: the test phone cannot start: %s", error ? error->message : "?");
        g_clear_error(&error);
        return;
    }
    webrtc_ = gst_bin_get_by_name(GST_BIN(pipeline_), "webrtc");

    // Loopback only: the stand-in serves the machine it runs on.
    addLoopbackIceAddress(webrtc_);

    GstIterator* pads = gst_element_iterate_sink_pads(webrtc_);
    GValue item = G_VALUE_INIT;
    while (gst_iterator_next(pads, &item) == GST_ITERATOR_OK) {
        // Must be set before the answer is made, since the msid goes into it. The "-" is what
        // withoutStreams later looks for.
        g_object_set(g_value_get_object(&item), "msid", options_.streamless ? "-" : "phone", nullptr);
        g_value_reset(&item);
    }
    g_value_unset(&item);
    gst_iterator_free(pads);

    GstElement* draw = gst_bin_get_by_name(GST_BIN(pipeline_), "draw");
    GstPad* drawPad = gst_element_get_static_pad(draw, "src");
    // The template sizes must equal those in the chosen pipeline's caps, because drawInto has no
    // other knowledge of the picture's dimensions.
    gst_pad_add_probe(drawPad, GST_PAD_PROBE_TYPE_BUFFER, options_.pngFrames ? drawInto<360, 640> : drawInto<720, 1280>, hold(shared_), releasePlain);
    gst_object_unref(drawPad);
    gst_object_unref(draw);
    if (GstElement* pay = options_.switchVideoSsrc ? gst_bin_get_by_name(GST_BIN(pipeline_), "pay") : nullptr) {
        GstPad* payPad = gst_element_get_static_pad(pay, "src");
        gst_pad_add_probe(payPad, GstPadProbeType(GST_PAD_PROBE_TYPE_BUFFER | GST_PAD_PROBE_TYPE_BUFFER_LIST), switchSsrc, hold(shared_),
                          releasePlain);
        gst_object_unref(payPad);
        gst_object_unref(pay);
    }
    // Sound held back (for ever when off) still has its caps, so the answer names its track.
    const bool holdsAudio = options_.audio == Audio::off || options_.audio == Audio::late;
    // A null callback skips its entry: late sound probes both payloaders, sound that is off probes
    // audiopay alone, and otherwise neither is touched.
    const std::pair<const char*, GstPadProbeCallback> probes[] = {{"pay", options_.audio == Audio::late ? videoLeaves : nullptr},
                                                                  {"audiopay", holdsAudio ? holdAudio : nullptr}};
    for (const auto& [name, probe] : probes) {
        GstElement* pay = probe ? gst_bin_get_by_name(GST_BIN(pipeline_), name) : nullptr;
        if (!pay) continue;
        GstPad* payPad = gst_element_get_static_pad(pay, "src");
        // The mask covers buffers and buffer lists but not events, so caps still pass a probe that
        // drops all sound. Without them sinkPadsHaveCaps would stay false until the deadline.
        gst_pad_add_probe(payPad, GstPadProbeType(GST_PAD_PROBE_TYPE_BUFFER | GST_PAD_PROBE_TYPE_BUFFER_LIST), probe, hold(shared_), releasePlain);
        gst_object_unref(payPad);
        gst_object_unref(pay);
    }
    if (GstElement* rtpbin = gst_bin_get_by_name(GST_BIN(webrtc_), "rtpbin")) {
        g_signal_connect_data(rtpbin, "pad-added", G_CALLBACK(onRtpBinPad), hold(shared_), release, GConnectFlags(0));
        gst_object_unref(rtpbin);
    }
    if (GstElement* png = gst_bin_get_by_name(GST_BIN(pipeline_), "png")) {
        GstAppSinkCallbacks callbacks{};
        callbacks.new_sample = onPng;
        gst_app_sink_set_callbacks(GST_APP_SINK(png), &callbacks, hold(shared_), releasePlain);
        gst_object_unref(png);
    }
    g_signal_connect_data(webrtc_, "on-ice-candidate", G_CALLBACK(onIceCandidate), hold(shared_), release, GConnectFlags(0));
    g_signal_connect_data(webrtc_, "on-data-channel", G_CALLBACK(onDataChannel), hold(shared_), release, GConnectFlags(0));
    g_signal_connect(webrtc_, "pad-added", G_CALLBACK(onIncoming), nullptr);
    g_signal_connect_data(webrtc_, "notify::connection-state", G_CALLBACK(onConnectionState), hold(shared_), release, GConnectFlags(0));
    gst_element_set_state(pipeline_, GST_STATE_PLAYING);

    takeOffer(offerSdp);

    GArray* transceivers = nullptr;
    g_signal_emit_by_name(webrtc_, "get-transceivers", &transceivers);
    for (guint i = 0; transceivers && i < transceivers->len; ++i) {
        auto* transceiver = g_array_index(transceivers, GstWebRTCRTPTransceiver*, i);
        GstWebRTCKind kind = GST_WEBRTC_KIND_UNKNOWN;
        g_object_get(transceiver, "kind", &kind, nullptr);
        const bool inactive = kind == GST_WEBRTC_KIND_AUDIO && options_.audio == Audio::inactive;
        // Has to follow takeOffer and precede the answer, whose directions come from here. It runs
        // for the first offer only, so lines the viewer adds later are not forced to send-only.
        g_object_set(transceiver, "direction",
                     inactive ? GST_WEBRTC_RTP_TRANSCEIVER_DIRECTION_INACTIVE : GST_WEBRTC_RTP_TRANSCEIVER_DIRECTION_SENDONLY, nullptr);
    }
    if (transceivers) g_array_unref(transceivers);

    if (options_.pngFrames) {
        GstWebRTCDataChannel* frames = nullptr;
        g_signal_emit_by_name(webrtc_, "create-data-channel", "frames", nullptr, &frames);
        // Connected before the channel is published to the streaming threads; when it opens, the
        // handler sends the latest picture.
        if (frames) g_signal_connect_data(frames, "on-open", G_CALLBACK(onFramesOpen), hold(shared_), release, GConnectFlags(0));
        std::lock_guard lock(shared_->mutex);
        shared_->frames = frames;
        shared_->framesLeft = options_.pngFrameCount;
    }
    // Waiting off the event loop keeps the gateway answering heartbeats while the encoder starts.
    answerOnceMediaFlows(QDeadlineTimer(10000));
}

void TestPhone::answerOnceMediaFlows(QDeadlineTimer deadline) {
    if (!sinkPadsHaveCaps(webrtc_)) {
        if (!deadline.hasExpired()) {
            // The deadline is passed on unchanged, so the 10 ms retries share one limit. The timer
            // is bound to this object and does not fire once the phone is destroyed.
            QTimer::singleShot(10, this, [this, deadline] { answerOnceMediaFlows(deadline); });
            return;
        }
        qWarning("standin: the test phone's media did not start; its answer lacks stream ids");
    }
    if (const std::optional<QString> sent = madeAnswer())
        send_(u"answer"_s, {{"sdp"_L1, *sent}, {"capabilities"_L1, QJsonArray{u"multi_touch"_s}}});
    else qWarning("standin: the test phone made no answer");
}

void TestPhone::takeOffer(const QString& offerSdp) {
    GstWebRTCSessionDescription* offer = parse(GST_WEBRTC_SDP_TYPE_OFFER, offerSdp);
    GstPromise* promise = gst_promise_new();
    g_signal_emit_by_name(webrtc_, "set-remote-description", offer, promise);
    // Waiting here means that get-transceivers and create-answer, which come next, already see the
    // offer. It also keeps the description alive until webrtcbin has replied.
    if (GstStructure* reply = await(promise)) gst_structure_free(reply);
    gst_webrtc_session_description_free(offer);
}

// Answers the remote offer and keeps the answer as the local description; what goes to the
// viewer drops what the phone's options leave out.
std::optional<QString> TestPhone::madeAnswer() {
    GstPromise* promise = gst_promise_new();
    g_signal_emit_by_name(webrtc_, "create-answer", nullptr, promise);
    GstStructure* reply = await(promise);
    GstWebRTCSessionDescription* answer = nullptr;
    // Hands out a copy of the answer, so the reply can be freed first. It stays null when the
    // reply holds no answer.
    if (reply) gst_structure_get(reply, "answer", GST_TYPE_WEBRTC_SESSION_DESCRIPTION, &answer, nullptr);
    if (reply) gst_structure_free(reply);
    if (!answer) return std::nullopt;
    promise = gst_promise_new();
    g_signal_emit_by_name(webrtc_, "set-local-description", answer, promise);
    if (GstStructure* done = await(promise)) gst_structure_free(done);
    gchar* text = gst_sdp_message_as_text(answer->sdp);
    localSdp_ = QString::fromUtf8(text);
    g_free(text);
    gst_webrtc_session_description_free(answer);
    // localSdp_ keeps the unedited text that webrtcbin works with. Both edits leave the number and
    // order of media lines alone, so a candidate's line index means the same in either version.
    QString sent = options_.pngFrames ? rejectVideo(localSdp_) : localSdp_;
    if (options_.streamless) sent = withoutStreams(sent);
    return sent;
}

std::shared_ptr<const TestPhone::Feedback> TestPhone::feedback() const { return shared_->feedback; }
std::shared_ptr<const TestPhone::Arrivals> TestPhone::arrivals() const { return shared_->arrivals; }

QJsonObject TestPhone::Feedback::json() const {
    // The counters are read one after another while packets may still arrive, so they need not all
    // belong to the same instant.
    return {{"rtcp"_L1, rtcp.load()}, {"transportCc"_L1, transportCc.load()}, {"nack"_L1, nack.load()},
            {"pli"_L1, pli.load()},   {"fir"_L1, fir.load()},                 {"remb"_L1, remb.load()}};
}

void TestPhone::localCandidate(int mline, const QString& candidate) {
    send_(u"ice"_s, {{"candidate"_L1, candidate}, {"sdpMid"_L1, midOf(localSdp_, mline)}, {"sdpMLineIndex"_L1, mline}});
}

void TestPhone::remoteCandidate(const QJsonObject& payload) {
    const QString candidate = payload.value("candidate"_L1).toString();
    // A candidate that comes before the first offer is dropped, not stored; an empty one is
    // ignored too. A missing line index is read as 0.
    if (!webrtc_ || candidate.isEmpty()) return;
    g_signal_emit_by_name(webrtc_, "add-ice-candidate", guint(payload.value("sdpMLineIndex"_L1).toInt()), candidate.toUtf8().constData());
}
