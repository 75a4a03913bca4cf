#pragma once

#include <QImage>
#include <QPoint>
#include <QRect>
#include <QString>

#include <optional>

struct xcb_connection_t;

// A user at the tests' X server: real key presses and pointer clicks through the XTest
// extension, and what a window shows read back from the server.
class XInput {
public:
    explicit XInput(const QString& display);
    ~XInput();
    XInput(const XInput&) = delete;
    XInput& operator=(const XInput&) = delete;

    // Connected, with the XTest extension.
    bool usable() const;

    // The whole screen; empty once the connection is gone.
    QRect screen();

    // The window's place on the screen; none once it is gone.
    std::optional<QRect> placeOf(quint32 window);
    // What the window shows (its part on the screen), or only `part` of it (in the window's
    // coordinates); null once it is gone.
    QImage pixelsOf(quint32 window, QRect part = {});
    // Gives the window the keyboard, as a click on it would under a window manager.
    void focus(quint32 window);

    // Presses and releases a key by its X keysym, with Control and Shift as asked.
    bool key(quint32 keysym, bool control = false, bool shift = false);
    // Types printable ASCII text key by key, with Shift where the keyboard map needs it.
    bool type(const QString& text);
    bool move(QPoint onScreen);
    // Moves the pointer to a point on the screen and clicks the left button there.
    bool click(QPoint onScreen);

private:
    struct KeyCode {
        quint8 code = 0;
        bool shifted = false;
    };
    std::optional<KeyCode> keyFor(quint32 keysym);
    void fake(quint8 type, quint8 detail, QPoint at = {});
    bool synced();

    xcb_connection_t* connection_ = nullptr;
    quint32 root_ = 0;
    bool xtest_ = false;
};
