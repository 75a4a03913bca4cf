#include "x_picture.h"

#include <sys/ipc.h>
#include <sys/shm.h>
#include <xcb/shm.h>
#include <xcb/xcb.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>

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
    attachSegment();
    xcb_flush(connection_);
    window_ = window;
}

XPicture::~XPicture() {
    if (!connection_) return;
    // Gone from the screen before this returns: a server that learns of it only from the closed
    // connection may still route the next click of another client into it.
    if (window_ != 0) {
        xcb_destroy_window(connection_, window_);
        if (segment_ != 0) xcb_shm_detach(connection_, segment_);
        free(xcb_get_input_focus_reply(connection_, xcb_get_input_focus(connection_), nullptr));
    }
    if (pixels_) shmdt(pixels_);
    xcb_disconnect(connection_);
}

bool XPicture::attachSegment() {
    const xcb_query_extension_reply_t* extension = xcb_get_extension_data(connection_, &xcb_shm_id);
    if (!extension || !extension->present) return false;
    const int id = shmget(IPC_PRIVATE, std::size_t(size_.width()) * size_.height() * 4, IPC_CREAT | 0600);
    if (id < 0) return false;
    void* pixels = shmat(id, nullptr, 0);
    const xcb_shm_seg_t segment = xcb_generate_id(connection_);
    xcb_generic_error_t* error = pixels == reinterpret_cast<void*>(-1)
                                     ? nullptr
                                     : xcb_request_check(connection_, xcb_shm_attach_checked(connection_, segment, uint32_t(id), 1));
    // Freed once both sides let go of it, even if this program dies.
    shmctl(id, IPC_RMID, nullptr);
    if (pixels == reinterpret_cast<void*>(-1)) return false;
    if (error) {
        // A server elsewhere, or one that cannot reach this segment.
        free(error);
        shmdt(pixels);
        return false;
    }
    segment_ = segment;
    pixels_ = static_cast<uchar*>(pixels);
    return true;
}

void XPicture::putPlain(const uchar* bgrx) {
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

void XPicture::show(const uchar* bgrx) {
    if (!usable()) return;
    std::lock_guard lock(mutex_);
    if (!sharedMemory()) {
        putPlain(bgrx);
        return;
    }
    std::memcpy(pixels_, bgrx, std::size_t(size_.width()) * size_.height() * 4);
    const auto width = uint16_t(size_.width());
    const auto height = uint16_t(size_.height());
    xcb_shm_put_image(connection_, window_, context_, width, height, 0, 0, width, height, 0, 0, depth_, XCB_IMAGE_FORMAT_Z_PIXMAP, 0,
                      segment_, 0);
    // The server reads the segment when it handles the request: the next picture may be copied
    // into it only after that, which a round trip proves.
    free(xcb_get_input_focus_reply(connection_, xcb_get_input_focus(connection_), nullptr));
}
