#pragma once

#include <QSize>
#include <QString>

#include <mutex>

struct xcb_connection_t;

// A window on an X server that shows pictures of one size, put from any thread: through a
// shared-memory segment when the server takes one (as Qt's backing store puts its pixels), else
// with plain PutImage requests. What a bare video sink does, with nothing of ours in between.
class XPicture {
public:
    XPicture(const QString& display, QSize size);
    ~XPicture();
    XPicture(const XPicture&) = delete;
    XPicture& operator=(const XPicture&) = delete;

    bool usable() const { return window_ != 0; }
    bool sharedMemory() const { return segment_ != 0; }
    quint32 window() const { return window_; }
    QSize size() const { return size_; }

    // `bgrx`: size().height() rows of size().width() pixels, 4 bytes each.
    void show(const uchar* bgrx);

private:
    bool attachSegment();
    void putPlain(const uchar* bgrx);

    xcb_connection_t* connection_ = nullptr;
    quint32 window_ = 0;
    quint32 context_ = 0;
    quint8 depth_ = 0;
    QSize size_;
    quint32 segment_ = 0;   // the server's name for the shared pixels; 0 without
    uchar* pixels_ = nullptr;
    std::mutex mutex_;   // one request stream at a time
};
