#pragma once

#include "records/api_device_login_start.h"
#include "state/screen_action.h"

#include <QDateTime>
#include <QPointer>
#include <QWidget>
#include <qcoro/qcorotask.h>

#include <chrono>
#include <functional>
#include <optional>

class ClockTimer;
class QVBoxLayout;
class AppTextButton;

// Signs this computer in by approval from a phone (or any client) already signed in to the
// account: it starts a device sign-in, shows the code and a QR code of its link, and polls the
// service at its pace until the request is approved, refused or expired. Every start raises
// the generation, and answers of an earlier one are dropped, except an approval: the session
// is already adopted then, so the sheet closes and the caller is told whatever happened since.
class PhoneSignInSheet : public QWidget {
    Q_OBJECT
public:
    enum class Stage { starting, waiting, denied, expired, unavailable, failed };

    static constexpr std::chrono::seconds defaultPollInterval{2};
    static constexpr std::chrono::seconds minimumPollInterval{1};
    static constexpr std::chrono::seconds slowDownStep{5};
    static constexpr std::chrono::seconds fallbackLifetime{120};
    static constexpr std::chrono::seconds expiryGrace{10};
    static constexpr std::chrono::seconds tick{1};

    explicit PhoneSignInSheet(std::function<void()> onSignedIn, QWidget* parent = nullptr);
    ~PhoneSignInSheet() override;

    Stage stage() const { return stage_; }
    std::chrono::seconds pollInterval() const { return pollInterval_; }
    const std::optional<QDateTime>& expiresAt() const { return expiresAt_; }
    // "1:05", "0:00"; empty without an expiry time.
    QString countdown() const;

    // A new code: the previous one's answers are dropped from here on.
    void start();

private:
    void schedule(quint64 generation);
    QCoro::Task<> pollOnce(quint64 generation);
    void onTick();
    void expire();
    void stopTimers();
    void setStage(Stage stage);
    void rebuildBody();
    QWidget* problem(const QString& text, const QString& buttonLabel);
    void closeSheet();

    std::function<void()> onSignedIn_;
    Stage stage_ = Stage::starting;
    std::optional<ApiDeviceLoginStart> start_;
    std::optional<QDateTime> expiresAt_;
    std::chrono::seconds pollInterval_ = defaultPollInterval;
    QString failure_;
    quint64 generation_ = 0;
    ClockTimer* pollTimer_ = nullptr;
    ClockTimer* ticker_ = nullptr;
    QVBoxLayout* bodyLayout_ = nullptr;
    AppTextButton* cancel_ = nullptr;
    QPointer<QWidget> body_;
    class Countdown;
    Countdown* countdown_ = nullptr;
    ScreenAction startAction_;
    Lifetime life_;   // last: it ends before what its callbacks touch
};

// Opens the sheet over the window of `context`; `onSignedIn` runs once this computer holds
// the session. Completes when the sheet closes.
QCoro::Task<> showPhoneSignInSheet(QWidget* context, std::function<void()> onSignedIn);
