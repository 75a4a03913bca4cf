#pragma once

#include "stream/camera_request.h"

#include <QFuture>
#include <QObject>
#include <QString>
#include <qcoro/qcorotask.h>

#include <array>
#include <functional>
#include <optional>

class PhoneStream;

// The phone's requests to borrow the computer's camera or microphone: the user's answer,
// asked once per kind and kept for the stream's life (a dismissed question is a no); the
// capture in the current attempt's WebRTC session; and its state told back on the gateway.
// Only the latest request of a kind acts, and a request that comes while its kind's question
// is open waits for that answer.
class PhoneCapture : public QObject {
    Q_OBJECT
public:
    enum class Kind { camera, mic };

    struct Hooks {
        // Asks the user; true only when they allow.
        std::function<QCoro::Task<bool>(Kind)> ask;
        // Whether whoever shows the capture is still there: nothing acts for one that is gone.
        std::function<bool()> alive;
    };

    PhoneCapture(PhoneStream& stream, QObject* parent = nullptr);

    void setHooks(Hooks hooks) { hooks_ = std::move(hooks); }
    // The phone opens or closes a capture of `kind`; `camera` says how it wants the camera.
    QCoro::Task<> request(Kind kind, bool open, CameraRequest camera = {});
    // The user turns a capture off.
    QCoro::Task<> stop(Kind kind);

signals:
    // A capture started, stopped or could not start.
    void changed();
    // A capture could not open: the system refused it (`permission`), or the device failed.
    void failed(Kind kind, bool permission);

private:
    static int indexOf(Kind kind) { return kind == Kind::camera ? 0 : 1; }
    int nextTurn(Kind kind) { return ++turns_[indexOf(kind)]; }
    bool alive() const { return !hooks_.alive || hooks_.alive(); }
    QCoro::Task<bool> ask(Kind kind);

    PhoneStream& stream_;
    Hooks hooks_;
    std::array<std::optional<bool>, 2> answers_;
    // The requests seen per kind: only the latest acts.
    std::array<int, 2> turns_{};
    // The question of each kind while it is open.
    std::array<std::optional<QFuture<bool>>, 2> questions_;
};
