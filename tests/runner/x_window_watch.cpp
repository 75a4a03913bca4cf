#include "x_window_watch.h"

#include <xcb/xcb.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <utility>

namespace {

template <typename Reply>
using ReplyPtr = std::unique_ptr<Reply, decltype(&std::free)>;

template <typename Reply>
ReplyPtr<Reply> owned(Reply* reply) {
    return ReplyPtr<Reply>(reply, &std::free);
}

}  // namespace

XWindowWatch::XWindowWatch(const QString& display) {
    connection_ = xcb_connect(display.toLatin1().constData(), nullptr);
    if (xcb_connection_has_error(connection_)) return;
    const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(connection_)).data;
    if (!screen) return;
    // Subscribed before the program starts, so its window's MapNotify cannot be missed.
    const uint32_t mask = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
    auto error = owned(xcb_request_check(
        connection_, xcb_change_window_attributes_checked(connection_, screen->root, XCB_CW_EVENT_MASK, &mask)));
    if (error) xcb_disconnect(std::exchange(connection_, nullptr));
}

XWindowWatch::~XWindowWatch() {
    if (connection_) xcb_disconnect(connection_);
}

bool XWindowWatch::connected() const { return connection_ && !xcb_connection_has_error(connection_); }

std::optional<MappedWindow> XWindowWatch::mappedBy(qint64 pid) {
    if (!connected()) return std::nullopt;
    while (auto event = owned(xcb_poll_for_event(connection_))) {
        if ((event->response_type & ~0x80) == XCB_MAP_NOTIFY) {
            mapped_.push_back(reinterpret_cast<xcb_map_notify_event_t*>(event.get())->window);
        }
    }
    while (!mapped_.empty()) {
        const quint32 window = mapped_.front();
        mapped_.erase(mapped_.begin());
        if (ownerOf(window) != pid) continue;
        auto geometry = owned(xcb_get_geometry_reply(connection_, xcb_get_geometry(connection_, window), nullptr));
        if (!geometry) continue;
        return MappedWindow{window, titleOf(window), QSize(geometry->width, geometry->height)};
    }
    return std::nullopt;
}

std::optional<qint64> XWindowWatch::ownerOf(quint32 window) {
    auto reply = owned(xcb_get_property_reply(
        connection_, xcb_get_property(connection_, 0, window, atom("_NET_WM_PID"), XCB_ATOM_CARDINAL, 0, 1), nullptr));
    if (!reply || reply->format != 32 || xcb_get_property_value_length(reply.get()) != 4) return std::nullopt;
    return *static_cast<const uint32_t*>(xcb_get_property_value(reply.get()));
}

QString XWindowWatch::titleOf(quint32 window) {
    auto reply = owned(xcb_get_property_reply(
        connection_,
        xcb_get_property(connection_, 0, window, atom("_NET_WM_NAME"), atom("UTF8_STRING"), 0, 1024), nullptr));
    if (!reply) return {};
    return QString::fromUtf8(static_cast<const char*>(xcb_get_property_value(reply.get())),
                             xcb_get_property_value_length(reply.get()));
}

QList<QImage> XWindowWatch::iconsOf(quint32 window) {
    // Width, height and that many ARGB pixels per image, one after the other; ample room for a
    // few images up to 256 px.
    constexpr uint32_t longs = 1u << 20;
    auto reply = owned(xcb_get_property_reply(
        connection_, xcb_get_property(connection_, 0, window, atom("_NET_WM_ICON"), XCB_ATOM_CARDINAL, 0, longs), nullptr));
    QList<QImage> icons;
    if (!reply || reply->format != 32) return icons;
    const auto* data = static_cast<const uint32_t*>(xcb_get_property_value(reply.get()));
    const qint64 count = xcb_get_property_value_length(reply.get()) / 4;
    for (qint64 at = 0; at + 2 <= count;) {
        const qint64 width = data[at];
        const qint64 height = data[at + 1];
        at += 2;
        if (width <= 0 || height <= 0 || width * height > count - at) break;
        QImage image(int(width), int(height), QImage::Format_ARGB32);
        for (int y = 0; y < height; ++y) {
            std::memcpy(image.scanLine(y), data + at + y * width, size_t(width) * 4);
        }
        icons << image;
        at += width * height;
    }
    return icons;
}

quint32 XWindowWatch::atom(const char* name) {
    auto reply = owned(xcb_intern_atom_reply(
        connection_, xcb_intern_atom(connection_, 0, static_cast<uint16_t>(std::strlen(name)), name), nullptr));
    return reply ? reply->atom : quint32(XCB_ATOM_NONE);
}

bool XWindowWatch::sendDeleteWindow(quint32 window) {
    if (!connected()) return false;
    xcb_client_message_event_t event{};
    event.response_type = XCB_CLIENT_MESSAGE;
    event.format = 32;
    event.window = window;
    event.type = atom("WM_PROTOCOLS");
    event.data.data32[0] = atom("WM_DELETE_WINDOW");
    event.data.data32[1] = XCB_CURRENT_TIME;
    xcb_send_event(connection_, 0, window, XCB_EVENT_MASK_NO_EVENT, reinterpret_cast<const char*>(&event));
    return xcb_flush(connection_) > 0;
}
