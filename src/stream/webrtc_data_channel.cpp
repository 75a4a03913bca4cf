/*
 * Wraps a GStreamer WebRTC data channel as a QObject whose signals fire on the object's own
 * thread. Each callback turns what it received into an event for the shared Listener, which keeps
 * it until a wrapper attaches and from then on queues it to that wrapper's event loop. One mutex
 * guards this hand-over, so kept events stay ahead of later ones. Sending, closing and the state
 * queries go straight to the channel.
 */
#define GST_USE_UNSTABLE_API
#include "stream/webrtc_data_channel.h"

#include <QMetaObject>

#include <gst/webrtc/webrtc.h>

#include <functional>
#include <mutex>
#include <vector>

using Channel = WebRtcDataChannel;

// Shared by the channel's callbacks (streaming threads) and the wrapper (Qt thread). It holds
// no reference to the channel: the channel's handlers hold it, and it ends with them.
class WebRtcDataChannel::Listener {
public:
    using Event = std::function<void(Channel*)>;

    // The lock is held through the post: a wrapper being destroyed waits in release() until the
    // event is queued, so target_ cannot vanish in between.
    void deliver(Event event) {
        std::lock_guard lock(mutex_);
        if (released_) return;
        if (!target_) {
            kept_.push_back(std::move(event));
            return;
        }
        post(std::move(event));
    }
    // On the target's thread: what was kept goes first, and later events queue behind it.
    void attach(Channel* target) {
        std::lock_guard lock(mutex_);
        target_ = target;
        for (Event& event : kept_) post(std::move(event));
        kept_.clear();
    }
    // A null target_ alone means "not attached yet" and would make deliver() go on keeping events;
    // released_ tells it to drop them instead.
    void release() {
        std::lock_guard lock(mutex_);
        target_ = nullptr;
        released_ = true;
        kept_.clear();
    }

private:
    // What was posted but not yet run dies with the target.
    void post(Event event) {
        // The lambda runs later, without the lock, so it takes a copy of the pointer. Being queued
        // even on the target's own thread, it cannot run a slot while mutex_ is held.
        Channel* target = target_;
        QMetaObject::invokeMethod(target_, [target, event = std::move(event)] { event(target); }, Qt::QueuedConnection);
    }

    std::mutex mutex_;
    Channel* target_ = nullptr;
    bool released_ = false;
    std::vector<Event> kept_;
};

namespace {

using ListenerRef = std::shared_ptr<Channel::Listener>;

// `data` is a heap-allocated shared_ptr, one for each connected signal; releaseListener() deletes
// it when GLib drops the handler.
Channel::Listener& from(gpointer data) { return **static_cast<ListenerRef*>(data); }
void releaseListener(gpointer data, GClosure*) { delete static_cast<ListenerRef*>(data); }

void onOpen(GstWebRTCDataChannel*, gpointer data) {
    from(data).deliver([](Channel* channel) { emit channel->opened(); });
}

void onClose(GstWebRTCDataChannel*, gpointer data) {
    from(data).deliver([](Channel* channel) { emit channel->closed(); });
}

void onData(GstWebRTCDataChannel*, GBytes* bytes, gpointer data) {
    gsize size = 0;
    const auto* raw = static_cast<const char*>(bytes ? g_bytes_get_data(bytes, &size) : nullptr);
    // A copy, since the event runs after this callback has returned. A null `bytes` leaves the
    // size at 0 and yields an empty message, which is still delivered.
    QByteArray message(raw, static_cast<qsizetype>(size));
    from(data).deliver([message](Channel* channel) { emit channel->binaryMessage(message); });
}

void onString(GstWebRTCDataChannel*, const gchar* text, gpointer data) {
    QString message = QString::fromUtf8(text);
    from(data).deliver([message](Channel* channel) { emit channel->textMessage(message); });
}

}  // namespace

std::shared_ptr<Channel::Listener> WebRtcDataChannel::listen(GstWebRTCDataChannel* channel) {
    auto listener = std::make_shared<Listener>();
    auto connectListener = [&](const char* signal, GCallback callback) {
        g_signal_connect_data(channel, signal, callback, new ListenerRef(listener), releaseListener, GConnectFlags(0));
    };
    connectListener("on-open", G_CALLBACK(onOpen));
    connectListener("on-close", G_CALLBACK(onClose));
    connectListener("on-message-data", G_CALLBACK(onData));
    connectListener("on-message-string", G_CALLBACK(onString));
    return listener;
}

WebRtcDataChannel::WebRtcDataChannel(GstWebRTCDataChannel* channel, QObject* parent) : WebRtcDataChannel(channel, listen(channel), parent) {}

WebRtcDataChannel::WebRtcDataChannel(GstWebRTCDataChannel* channel, std::shared_ptr<Listener> listener, QObject* parent)
    : QObject(parent), channel_(static_cast<GstWebRTCDataChannel*>(gst_object_ref(channel))), listener_(std::move(listener)) {
    listener_->attach(this);
}

WebRtcDataChannel::~WebRtcDataChannel() {
    // Released first, so a callback still arriving on a streaming thread finds released_ set and
    // posts nothing to an object being destroyed.
    listener_->release();
    for (gpointer callback : {reinterpret_cast<gpointer>(onOpen), reinterpret_cast<gpointer>(onClose), reinterpret_cast<gpointer>(onData),
                              reinterpret_cast<gpointer>(onString)}) {
        g_signal_handlers_disconnect_matched(channel_, G_SIGNAL_MATCH_FUNC, 0, 0, nullptr, callback, nullptr);
    }
    gst_object_unref(channel_);
}

QString WebRtcDataChannel::label() const {
    gchar* label = nullptr;
    g_object_get(channel_, "label", &label, nullptr);
    // g_object_get hands over a copy of the string, hence the g_free below; a null label gives an
    // empty text.
    QString text = QString::fromUtf8(label);
    g_free(label);
    return text;
}

bool WebRtcDataChannel::isOpen() const {
    GstWebRTCDataChannelState state{};
    g_object_get(channel_, "ready-state", &state, nullptr);
    return state == GST_WEBRTC_DATA_CHANNEL_STATE_OPEN;
}

quint64 WebRtcDataChannel::bufferedAmount() const {
    guint64 amount = 0;
    g_object_get(channel_, "buffered-amount", &amount, nullptr);
    return amount;
}

void WebRtcDataChannel::sendText(const QString& text) {
    gst_webrtc_data_channel_send_string(channel_, text.toUtf8().constData());
}

void WebRtcDataChannel::sendBinary(const QByteArray& bytes) {
    GBytes* data = g_bytes_new(bytes.constData(), static_cast<gsize>(bytes.size()));
    gst_webrtc_data_channel_send_data(channel_, data);
    // The send does not take over the reference made here, so it is dropped.
    g_bytes_unref(data);
}

void WebRtcDataChannel::close() { gst_webrtc_data_channel_close(channel_); }
