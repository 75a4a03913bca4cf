#pragma once

#include <QImage>
#include <QList>
#include <QSize>
#include <QString>

#include <optional>
#include <vector>

struct xcb_connection_t;

struct MappedWindow {
    quint32 id = 0;
    QString title;
    QSize size;
};

// A client of the tests' X server that sees every top-level window mapped after it connected
// (there is no window manager: top-level windows are the root's children). Windows are told
// apart by the process that owns them, so a window left behind by an earlier run never counts.
class XWindowWatch {
public:
    explicit XWindowWatch(const QString& display);
    ~XWindowWatch();
    XWindowWatch(const XWindowWatch&) = delete;
    XWindowWatch& operator=(const XWindowWatch&) = delete;

    bool connected() const;

    // The first window that process `pid` mapped since the watch began, once there is one.
    // Reads only the events that already arrived; never blocks.
    std::optional<MappedWindow> mappedBy(qint64 pid);

    // The icon images the window carries for the window manager (_NET_WM_ICON), as given.
    QList<QImage> iconsOf(quint32 window);

    // Asks the window to close as a window manager does: WM_DELETE_WINDOW in a WM_PROTOCOLS message.
    bool sendDeleteWindow(quint32 window);

private:
    quint32 atom(const char* name);
    std::optional<qint64> ownerOf(quint32 window);
    QString titleOf(quint32 window);

    xcb_connection_t* connection_ = nullptr;
    std::vector<quint32> mapped_;   // mapped windows whose owner was not looked at yet
};
