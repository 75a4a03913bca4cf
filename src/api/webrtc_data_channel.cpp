#define GST_USE_UNSTABLE_API
#include "api/webrtc_data_channel.h"

#include "api/gst_relay.h"

#include <gst/webrtc/webrtc.h>

namespace {

using Channel = WebRtcDataChannel;

void onOpen(GstWebRTCDataChannel*, gpointer data) {
    GstRelay::from(data).post<Channel>([](Channel* channel) { emit channel->opened(); });
}

void onClose(GstWebRTCDataChannel*, gpointer data) {
    GstRelay::from(data).post<Channel>([](Channel* channel) { emit channel->closed(); });
}

void onData(GstWebRTCDataChannel*, GBytes* bytes, gpointer data) {
    gsize size = 0;
    const auto* raw = static_cast<const char*>(bytes ? g_bytes_get_data(bytes, &size) : nullptr);
    QByteArray message(raw, static_cast<qsizetype>(size));
    GstRelay::from(data).post<Channel>([message](Channel* channel) { emit channel->binaryMessage(message); });
}

void onString(GstWebRTCDataChannel*, const gchar* text, gpointer data) {
    QString message = QString::fromUtf8(text);
    GstRelay::from(data).post<Channel>([message](Channel* channel) { emit channel->textMessage(message); });
}

}  // namespace

WebRtcDataChannel::WebRtcDataChannel(GstWebRTCDataChannel* channel, QObject* parent)
    : QObject(parent), channel_(static_cast<GstWebRTCDataChannel*>(gst_object_ref(channel))), relay_(std::make_shared<GstRelay>(this)) {
    auto connectRelay = [this](const char* signal, GCallback callback) {
        g_signal_connect_data(channel_, signal, callback, GstRelay::hold(relay_), GstRelay::release, GConnectFlags(0));
    };
    connectRelay("on-open", G_CALLBACK(onOpen));
    connectRelay("on-close", G_CALLBACK(onClose));
    connectRelay("on-message-data", G_CALLBACK(onData));
    connectRelay("on-message-string", G_CALLBACK(onString));
}

WebRtcDataChannel::~WebRtcDataChannel() {
    relay_->detach();
    g_signal_handlers_disconnect_matched(channel_, G_SIGNAL_MATCH_FUNC, 0, 0, nullptr, reinterpret_cast<gpointer>(onOpen), nullptr);
    g_signal_handlers_disconnect_matched(channel_, G_SIGNAL_MATCH_FUNC, 0, 0, nullptr, reinterpret_cast<gpointer>(onClose), nullptr);
    g_signal_handlers_disconnect_matched(channel_, G_SIGNAL_MATCH_FUNC, 0, 0, nullptr, reinterpret_cast<gpointer>(onData), nullptr);
    g_signal_handlers_disconnect_matched(channel_, G_SIGNAL_MATCH_FUNC, 0, 0, nullptr, reinterpret_cast<gpointer>(onString), nullptr);
    gst_object_unref(channel_);
}

QString WebRtcDataChannel::label() const {
    gchar* label = nullptr;
    g_object_get(channel_, "label", &label, nullptr);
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
    g_bytes_unref(data);
}

void WebRtcDataChannel::close() { gst_webrtc_data_channel_close(channel_); }
