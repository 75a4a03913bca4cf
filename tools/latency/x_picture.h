#pragma once

#include <QSize>
#include <QString>

#include <mutex>

struct xcb_connection_t;

// A window on an X server that shows pictures of one size, put from any thread with plain
// PutImage requests: what a bare video sink does, with nothing of ours in between.
class XPicture {
public:
    XPicture(const QString& display, QSize size);
    ~XPicture();
    XPicture(const XPicture&) = delete;
    XPicture& operator=(const XPicture&) = delete;

    bool usable() const { return window_ != 0; }
    quint32 window() const { return window_; }
    QSize size() const { return size_; }

    // `bgrx`: size().height() rows of size().width() pixels, 4 bytes each.
    void show(const uchar* bgrx);

private:
    xcb_connection_t* connection_ = nullptr;
    quint32 window_ = 0;
    quint32 context_ = 0;
    quint8 depth_ = 0;
    QSize size_;
    std::mutex mutex_;   // one request stream at a time
};
