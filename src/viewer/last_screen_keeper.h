#pragma once

#include <QByteArray>
#include <QObject>
#include <QPointer>
#include <QString>
#include <qcoro/qcorotask.h>

#include <chrono>
#include <functional>
#include <optional>

class AppState;
class ClockTimer;
class PhoneStream;
class PictureBox;

// Keeps a copy of the phone's screen for its card and the next open: every 15 s while the
// viewer runs, a moment after the picture changed shape, and once more before leaving. At most
// every 5 s unless forced, one save at a time, never a uniform picture. The picture is the PNG
// frame shown, else the renderer's last one, else a frame captured from the session's track.
// Its timers run on the stream's clock; start() begins the periodic save and stop() ends all.
class LastScreenKeeper : public QObject {
public:
    static constexpr std::chrono::seconds period{15};
    static constexpr std::chrono::seconds gap{5};
    static constexpr std::chrono::seconds sizeSaveDelay{2};
    static constexpr std::chrono::seconds captureLimit{2};
    static constexpr std::chrono::milliseconds leaveSaveLimit{1500};
    // A grabbed frame is kept at the video's own size up to this many times the view's.
    static constexpr int grabScaleLimit = 4;

    struct Hooks {
        // None before the viewer stands under the application state.
        std::function<AppState*()> app;
        std::function<bool()> mounted;
        // The phone's PNG frame on screen, when it streams PNGs.
        std::function<std::optional<QByteArray>()> pngFrame;
        std::function<const PictureBox*()> box;
    };

    LastScreenKeeper(QString deviceId, PhoneStream& stream, Hooks hooks, QObject* parent);

    void start();
    void stop();
    // Saves now, unless one was saved less than `gap` ago and this is not forced.
    QCoro::Task<> keep(bool force = false);
    // A new shape is kept a moment later, once the picture in it has settled.
    void keepLater();
    // The forced save that comes before leaving, given at most leaveSaveLimit; never throws.
    QCoro::Task<> keepBeforeLeaving();

private:
    QCoro::Task<std::optional<QByteArray>> grabVideo();
    QCoro::Task<std::optional<QByteArray>> captureTrack();

    const QString deviceId_;
    PhoneStream& stream_;
    Hooks hooks_;
    ClockTimer* tick_ = nullptr;
    ClockTimer* sizeSave_ = nullptr;
    std::optional<qint64> savedAtMs_;
    bool saving_ = false;
};
