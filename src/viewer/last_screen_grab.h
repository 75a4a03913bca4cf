#pragma once

#include <QByteArray>
#include <QImage>
#include <QString>
#include <qcoro/qcorotask.h>

#include <optional>

// A PNG of a video picture for a phone's last screen. Encoding a phone-sized PNG takes tens of
// milliseconds, so it runs on a worker; the caller's thread only hands the picture over.
struct LastScreenGrab {
    std::optional<QByteArray> png;   // none for a uniform picture (a black screen between two)
    QString fault;                   // why there is no PNG, when something failed
};

// `frame` (the renderer's picture, shared, never changed in place) at most `longest` pixels on
// its longer side; 0 keeps its size.
QCoro::Task<LastScreenGrab> grabLastScreen(QImage frame, int longest);
