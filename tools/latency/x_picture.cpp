#include "x_picture.h"

#include <xcb/xcb.h>

#include <algorithm>
#include <cstdlib>

XPicture::XPicture(const QString& display, QSize size) : size_(size) {
    connection_ = xcb_connect(display.toLocal8Bit().constData(), nullptr);
    if (xcb_connection_has_error(connection_)) return;
    xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(connection_)).data;
    // Pictures go out as 32 bits a pixel, as the 24-bit visual of a virtual X server takes them.
    if (!screen || screen->root_depth != 24) return;
    depth_ = screen->root_depth;
    const xcb_window_t window = xcb_generate_id(connection_);
    const uint32_t values[] = {screen->black_pixel};
    xcb_create_window(connection_, XCB_COPY_FROM_PARENT, window, screen->root, 0, 0, uint16_t(size.width()), uint16_t(size.height()), 0,
                      XCB_WINDOW_CLASS_INPUT_OUTPUT, screen->root_visual, XCB_CW_BACK_PIXEL, values);
    context_ = xcb_generate_id(connection_);
    xcb_create_gc(connection_, context_, window, 0, nullptr);
    xcb_map_window(connection_, window);
    xcb_flush(connection_);
    window_ = window;
}

XPicture::~XPicture() {
    if (!connection_) return;
    // Gone from the screen before this returns: a server that learns of it only from the closed
    // connection may still route the next click of another client into it.
    if (window_ != 0) {
        xcb_destroy_window(connection_, window_);
        free(xcb_get_input_focus_reply(connection_, xcb_get_input_focus(connection_), nullptr));
    }
    xcb_disconnect(connection_);
}

void XPicture::show(const uchar* bgrx) {
    if (!usable()) return;
    std::lock_guard lock(mutex_);
    // In bands that stay well under the server's request limit, without the big-requests extension.
    const int stride = size_.width() * 4;
    const int band = std::max(1, 200'000 / stride);
    for (int top = 0; top < size_.height(); top += band) {
        const int rows = std::min(band, size_.height() - top);
        xcb_put_image(connection_, XCB_IMAGE_FORMAT_Z_PIXMAP, window_, context_, uint16_t(size_.width()), uint16_t(rows), 0, int16_t(top),
                      0, depth_, uint32_t(rows * stride), bgrx + std::size_t(top) * stride);
    }
    xcb_flush(connection_);
}
