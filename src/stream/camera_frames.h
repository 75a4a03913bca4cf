#pragma once

#include <QImage>
#include <QObject>

#include <functional>
#include <memory>

// Why a camera could not start.
enum class CameraProblem { permissionRefused, unsupported, other };

// Pictures from a camera, for reading codes off them: start, stop, every frame as a QImage on
// the Qt thread, and a start failure. Stopping is final for the frames already under way.
class CameraFrameSource : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    virtual void start() = 0;
    virtual void stop() = 0;

    // The camera of this computer.
    static std::unique_ptr<CameraFrameSource> system();
    // Replaces what system() makes, for tests and the gallery; an empty one restores it.
    using Factory = std::function<std::unique_ptr<CameraFrameSource>()>;
    static void setFactory(Factory factory);

signals:
    void frame(const QImage& picture);
    void failed(CameraProblem problem);
};

// A source that shows what it is handed: frames arrive when a test feeds them.
class FedCameraSource : public CameraFrameSource {
    Q_OBJECT
public:
    using CameraFrameSource::CameraFrameSource;

    void start() override { running_ = true; }
    void stop() override { running_ = false; }
    bool running() const { return running_; }

    // Delivers `picture` as the next frame, only while running.
    void feed(const QImage& picture) {
        if (running_) emit frame(picture);
    }
    void fail(CameraProblem problem) { emit failed(problem); }

private:
    bool running_ = false;
};
