#pragma once

#include <QList>
#include <QString>
#include <qcoro/qcorotask.h>

class AppState;
class QWidget;

// A stream size the viewer offers: "720p", 720 × 1600.
struct StreamSize {
    QString label;
    int width = 0;    // the short side
    int height = 0;   // the long side
    friend bool operator==(const StreamSize&, const StreamSize&) = default;
};

// The screen shape stream sizes are made for: long side over short side.
double hostAspect();
// The short side and an even long side, short × aspect rounded (halves away from zero) to a
// whole number of pixel pairs.
StreamSize streamSizeFor(int shortSide, double aspect);
// 240p, 480p, 720p and 1080p, in that order.
QList<StreamSize> quickStreamSizes();

// Keeps the phone's stream size on the service. A refusal is told where `context` is while it
// is shown ("This phone's owner sets what it streams at" for a 403); other failures pass on.
QCoro::Task<> setDeviceResolution(QWidget* context, AppState& state, QString deviceId, StreamSize size);
