#pragma once

#include "phones/provisioning_parts.h"
#include "util/lifetime.h"
#include "widgets/navigator.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <chrono>
#include <optional>

class AppTextButton;
class DeviceArtwork;
class PressScale;
class PrimaryButton;
class StyledText;

// Follows a phone that was just bought: its set-up steps while the service builds it, then the
// phone ready to open, or what went wrong when the set-up failed or the phone went away. The
// readiness watch belongs to the application state and goes on after the page is left. While
// setting up or ready the page cannot be left by going back: back goes to Devices instead.
class ProvisioningScreen : public QWidget, public BackHolder {
    Q_OBJECT
public:
    static constexpr std::chrono::milliseconds artworkFade{400};
    static constexpr std::chrono::milliseconds titleFade{200};
    static constexpr qreal glowAlpha = 0.051;
    static constexpr qreal glowCentreY = -0.24;   // alignment units: a share of half the height
    static constexpr qreal glowRadius = 0.85;     // a share of the shorter side

    static inline const QStringList stepLabels = {QStringLiteral("Creating storage"), QStringLiteral("Installing Android"),
                                                  QStringLiteral("Configuring network"), QStringLiteral("Starting device")};
    static inline const QString settingUpTitle = QStringLiteral("Preparing your\nCloud Phone");
    static inline const QString settingUpLine = QStringLiteral("Usually takes about a minute");
    static inline const QString readyTitle = QStringLiteral("Your Cloud Phone\nis ready.");
    static inline const QString leaveNote = QStringLiteral("You can leave; we'll notify you\nwhen it's ready.");
    static inline const QString fallbackName = QStringLiteral("your cloud phone");
    // What a screen reader calls the page in each state (the failed page reads its title).
    static inline const QString settingUpName = QStringLiteral("Setting up your phone");
    static inline const QString readyName = QStringLiteral("Your Cloud Phone is ready");

    explicit ProvisioningScreen(QString deviceId, QWidget* parent = nullptr);
    ~ProvisioningScreen() override;

    const QString& deviceId() const { return deviceId_; }
    bool isReady() const { return ready_; }
    bool isFailed() const { return failed_ != nullptr && !failed_->isHidden(); }
    provisioning::Scale scale() const { return scale_; }

    // The steps finished at a set-up progress (0..1): a quarter each, the last one never.
    static int finishedSteps(double progress);

    const QList<provisioning::StepLine*>& steps() const { return steps_; }
    QWidget* artwork() const;
    StyledText* title() const;
    StyledText* subLine() const;
    provisioning::Frame* frame() const { return frame_; }
    provisioning::FailedBody* failedBody() const { return failed_; }

    bool holdBack() override;

protected:
    void showEvent(QShowEvent* event) override;
    // A close request (Ctrl+W asks the page first) is refused like back while setting up or ready.
    void closeEvent(QCloseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void rebuild();
    void startWatch();
    void becomeReady();
    void applyScale();
    void showFailure(const QString& name, bool removed);
    QWidget* titleBlock(bool ready, const QString& line);
    void openPhone();
    void leave();
    void setPageName(const QString& name);

    const QString deviceId_;
    bool ready_ = false;
    bool watching_ = false;
    bool left_ = false;
    std::optional<QString> deviceName_;   // kept from the record, for when it is gone
    provisioning::Scale scale_;
    bool shownReady_ = false;   // the layout on show
    bool named_ = false;        // the page's name was set by a build

    provisioning::Frame* frame_;
    provisioning::CrossFade* art_;
    provisioning::CrossFade* titles_;
    QWidget* artGap_;
    QWidget* titleGap_;
    QWidget* stepBox_;
    QList<provisioning::StepLine*> steps_;
    QWidget* readyBox_;
    PrimaryButton* open_;
    AppTextButton* notNow_;
    QWidget* noteBox_;
    PressScale* note_;
    provisioning::FailedBody* failed_ = nullptr;
    Lifetime life_;   // last: it ends before what its callbacks touch
};
