#pragma once

#include "stream/camera_frames.h"

#include <QImage>
#include <QPointer>
#include <QStringList>
#include <QWidget>

#include <chrono>
#include <memory>
#include <optional>

class ClockTimer;
class StyledText;

// A full-window camera view that reads the QR code a computer shows to sign in, and opens
// the approval of that request in its place. Other codes are refused for a few seconds.
class SignInScannerScreen : public QWidget {
    Q_OBJECT
public:
    static constexpr std::chrono::seconds rejectionShown{3};
    static constexpr int frameSide = 240;

    explicit SignInScannerScreen(QWidget* parent = nullptr);
    ~SignInScannerScreen() override;

    // Handles the texts of the codes one capture holds, in order.
    void onDetect(const QStringList& texts);
    // A detection error of the platform's reader. Readers that need a warm-up say "barcode
    // module" while they prepare; this computer's reader needs none, so nothing says it here.
    void onDetectError(const QString& message);

    bool handled() const { return handled_; }
    bool warmingUp() const { return warmingUp_; }
    const std::optional<QString>& rejection() const { return rejection_; }
    std::optional<CameraProblem> cameraProblem() const { return problem_; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    class Viewfinder;
    void onFrame(const QImage& picture);
    void onCameraFailed(CameraProblem problem);
    void refreshNotes();

    std::unique_ptr<CameraFrameSource> camera_;
    bool handled_ = false;
    bool warmingUp_ = false;
    bool live_ = false;   // a picture has come and the camera has not failed since
    std::optional<QString> lastRejected_;
    std::optional<QString> rejection_;
    std::optional<CameraProblem> problem_;
    ClockTimer* rejectionTimer_ = nullptr;
    Viewfinder* viewfinder_;
    QWidget* problemView_ = nullptr;
    QWidget* card_;
    StyledText* aimLine_;
    StyledText* warming_;
    StyledText* rejectionText_;
};
