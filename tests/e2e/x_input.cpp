/*
 * Plays a user on an X server over XCB and reads back where windows are and what they show. The
 * constructor throws nothing on failure: it leaves the object unusable, so the public calls check
 * usable(), directly or through placeOf() and key(), before they send requests. Key presses, moves
 * and clicks are queued by fake() and then pushed through by synced(), whose round trip makes them
 * take effect in order. keyFor() and fake() check nothing themselves and count on their callers
 * having done so.
 */
#include "x_input.h"

#include <xcb/xcb.h>
#include <xcb/xtest.h>

#include <cstdlib>
#include <memory>

namespace {

// XCB hands replies over as malloc'd memory the caller must free. A failed request gives a null
// reply, which becomes an empty pointer here, so callers test the result before reading it.
template <typename Reply>
std::unique_ptr<Reply, decltype(&std::free)> ownedReply(Reply* reply) {
    return std::unique_ptr<Reply, decltype(&std::free)>(reply, &std::free);
}

constexpr quint32 shiftKeysym = 0xffe1;     // XK_Shift_L
constexpr quint32 controlKeysym = 0xffe3;   // XK_Control_L

}  // namespace

XInput::XInput(const QString& display) {
    connection_ = xcb_connect(display.toLatin1().constData(), nullptr);
    // xcb_connect returns a connection object even when it fails, so the error has to be asked
    // for. The object is kept all the same, for the destructor to release.
    if (xcb_connection_has_error(connection_)) return;
    const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(connection_)).data;
    if (!screen) return;
    root_ = screen->root;
    auto version = ownedReply(xcb_test_get_version_reply(connection_, xcb_test_get_version(connection_, 2, 2), nullptr));
    xtest_ = version != nullptr;
}

XInput::~XInput() {
    if (connection_) xcb_disconnect(connection_);
}

bool XInput::usable() const { return connection_ && !xcb_connection_has_error(connection_) && xtest_; }

QRect XInput::screen() { return placeOf(root_).value_or(QRect()); }

std::optional<QRect> XInput::placeOf(quint32 window) {
    if (!usable()) return std::nullopt;
    auto geometry = ownedReply(xcb_get_geometry_reply(connection_, xcb_get_geometry(connection_, window), nullptr));
    if (!geometry) return std::nullopt;
    // The geometry's own x and y are relative to the parent window, so the window's corner (0, 0)
    // is translated into root coordinates instead. The window can vanish between the two requests,
    // hence a check after both.
    auto moved = ownedReply(
        xcb_translate_coordinates_reply(connection_, xcb_translate_coordinates(connection_, window, root_, 0, 0), nullptr));
    if (!moved) return std::nullopt;
    return QRect(moved->dst_x, moved->dst_y, geometry->width, geometry->height);
}

QImage XInput::pixelsOf(quint32 window, QRect part) {
    const auto place = placeOf(window);
    if (!place) return {};
    // Read from the root: what the screen shows there, which is what a user sees.
    const QRect wanted = part.isNull() ? *place : part.translated(place->topLeft()).intersected(*place);
    // Keeps the numbers within the request's 16-bit fields and cuts off what lies left of or above
    // the screen: a window 100 wide at x = -10 is read from x = 0, 90 wide.
    const QRect visible = wanted.intersected(QRect(0, 0, 1 << 15, 1 << 15));
    if (visible.isEmpty()) return {};
    auto image = ownedReply(xcb_get_image_reply(
        connection_,
        xcb_get_image(connection_, XCB_IMAGE_FORMAT_Z_PIXMAP, root_, static_cast<int16_t>(visible.x()),
                      static_cast<int16_t>(visible.y()), static_cast<uint16_t>(visible.width()),
                      static_cast<uint16_t>(visible.height()), ~0u),
        nullptr));
    if (!image || image->depth != 24) return {};
    const int length = xcb_get_image_data_length(image.get());
    if (length < visible.width() * visible.height() * 4) return {};
    // This QImage only borrows the reply's buffer, which is freed on return; copy() gives the
    // caller pixels of its own.
    QImage copy(xcb_get_image_data(image.get()), visible.width(), visible.height(), visible.width() * 4, QImage::Format_RGB32);
    return copy.copy();
}

void XInput::focus(quint32 window) {
    if (!usable()) return;
    xcb_set_input_focus(connection_, XCB_INPUT_FOCUS_POINTER_ROOT, window, XCB_CURRENT_TIME);
    xcb_flush(connection_);
}

std::optional<XInput::KeyCode> XInput::keyFor(quint32 keysym) {
    const xcb_setup_t* setup = xcb_get_setup(connection_);
    const int count = setup->max_keycode - setup->min_keycode + 1;
    auto mapping = ownedReply(xcb_get_keyboard_mapping_reply(
        connection_, xcb_get_keyboard_mapping(connection_, setup->min_keycode, static_cast<uint8_t>(count)), nullptr));
    if (!mapping) return std::nullopt;
    const xcb_keysym_t* symbols = xcb_get_keyboard_mapping_keysyms(mapping.get());
    const int perCode = mapping->keysyms_per_keycode;
    // Column 0 holds a key's plain symbol and column 1 its shifted one. Searching by column first
    // prefers a key that needs no Shift. With 7 symbols per code, index 15 is code 2, column 1:
    // the third keycode, with Shift.
    for (int column = 0; column < std::min(perCode, 2); ++column) {
        for (int code = 0; code < count; ++code) {
            if (symbols[code * perCode + column] == keysym) {
                return KeyCode{static_cast<quint8>(setup->min_keycode + code), column == 1};
            }
        }
    }
    return std::nullopt;
}

void XInput::fake(quint8 type, quint8 detail, QPoint at) {
    xcb_test_fake_input(connection_, type, detail, XCB_CURRENT_TIME, root_, static_cast<int16_t>(at.x()),
                        static_cast<int16_t>(at.y()), 0);
}

bool XInput::key(quint32 keysym, bool control, bool shift) {
    if (!usable()) return false;
    const auto code = keyFor(keysym);
    const auto shiftCode = keyFor(shiftKeysym);
    const auto controlCode = keyFor(controlKeysym);
    // Everything is looked up before anything is pressed, so a missing key cannot leave a modifier
    // held down.
    if (!code || !shiftCode || !controlCode) return false;
    const bool withShift = shift || code->shifted;
    if (control) fake(XCB_KEY_PRESS, controlCode->code);
    if (withShift) fake(XCB_KEY_PRESS, shiftCode->code);
    fake(XCB_KEY_PRESS, code->code);
    fake(XCB_KEY_RELEASE, code->code);
    if (withShift) fake(XCB_KEY_RELEASE, shiftCode->code);
    if (control) fake(XCB_KEY_RELEASE, controlCode->code);
    return synced();
}

bool XInput::synced() {
    // Answered only once the server has taken every request before it.
    auto focus = ownedReply(xcb_get_input_focus_reply(connection_, xcb_get_input_focus(connection_), nullptr));
    return focus != nullptr;
}

// Stops at the first character it cannot type; those before it have been typed already.
bool XInput::type(const QString& text) {
    for (const QChar c : text) {
        // Latin-1 keysyms are the characters' own codes.
        if (c.unicode() < 0x20 || c.unicode() > 0x7e || !key(c.unicode())) return false;
    }
    return true;
}

bool XInput::move(QPoint onScreen) {
    if (!usable()) return false;
    fake(XCB_MOTION_NOTIFY, 0, onScreen);
    return synced();
}

bool XInput::click(QPoint onScreen) {
    if (!usable()) return false;
    // Each step reaches the server before the next, as a hand's would.
    fake(XCB_MOTION_NOTIFY, 0, onScreen);
    if (!synced()) return false;
    fake(XCB_BUTTON_PRESS, 1, onScreen);
    if (!synced()) return false;
    fake(XCB_BUTTON_RELEASE, 1, onScreen);
    return synced();
}
