#pragma once

#include "models/apk_install.h"
#include "util/lifetime.h"

#include <QPointer>
#include <QString>
#include <QWidget>
#include <qcoro/qcorotask.h>

#include <chrono>
#include <functional>
#include <memory>

class AppState;
class AppTextButton;
class MeterBar;
class PressScale;
class QVariantAnimation;
class QVBoxLayout;
class StyledText;
class InstallHistoryRow;
class InstallStepRail;

// Opens the sheet that installs an APK file on a phone; completes when it closes. A success
// closes it and says so on the page beneath.
QCoro::Task<> showInstallApkSheet(QWidget* context, QString deviceId);

// The sheet's content: the drop zone, the current install's upload or failed card, the step
// rail and the phone's recent installs. It follows the state; closing it stops nothing.
class InstallApkSheet : public QWidget {
    Q_OBJECT
public:
    static constexpr int historyShown = 3;

    struct Outcome {
        QString installed;   // the toast to show beneath once a success closed the sheet
    };

    InstallApkSheet(AppState& state, QString deviceId, std::shared_ptr<Outcome> outcome, QWidget* parent = nullptr);

    // The step index the rail marks: 0 none, 1 uploading, 2 installing or failed, 3 installed.
    static int stepOf(const ApkInstall* current);
    // The trailing text of a history row.
    static QString historyText(const ApkInstall& install);

    const std::shared_ptr<ApkInstall>& current() const { return current_; }
    bool picking() const { return picking_; }
    PressScale* dropZone() const { return dropZone_; }
    QList<InstallHistoryRow*> history() const { return history_; }

    // The sheet's actions, as its controls run them.
    void chooseFile();
    void cancel();
    void retry(std::shared_ptr<ApkInstall> install);
    void chooseAnother();

private:
    void follow();
    void close();
    void showCard(QWidget* card);

    QPointer<AppState> state_;
    const QString deviceId_;
    std::shared_ptr<Outcome> outcome_;
    std::shared_ptr<ApkInstall> current_;
    bool announced_ = false;
    bool picking_ = false;
    bool closing_ = false;

    StyledText* subtitle_ = nullptr;
    QVBoxLayout* cards_ = nullptr;
    PressScale* dropZone_ = nullptr;
    QWidget* uploadCard_ = nullptr;
    StyledText* uploadName_ = nullptr;
    StyledText* uploadSize_ = nullptr;
    StyledText* uploadPercent_ = nullptr;
    MeterBar* uploadMeter_ = nullptr;
    StyledText* uploadStatus_ = nullptr;
    AppTextButton* uploadCancel_ = nullptr;
    QWidget* failedCard_ = nullptr;
    StyledText* failedName_ = nullptr;
    StyledText* failedError_ = nullptr;
    InstallStepRail* rail_ = nullptr;
    QWidget* recent_ = nullptr;
    QList<InstallHistoryRow*> history_;
    Lifetime life_;   // last: it ends before what its continuations touch
};

// The four steps of an install with the current one marked.
class InstallStepRail : public QWidget {
    Q_OBJECT
public:
    static inline const QStringList labels{QStringLiteral("Chosen"), QStringLiteral("Uploading"),
                                           QStringLiteral("Installing"), QStringLiteral("Done")};
    static constexpr std::chrono::milliseconds pulsePeriod{1200};

    explicit InstallStepRail(QWidget* parent = nullptr);
    void set(int step, bool current);
    int step() const { return step_; }
    bool pulsing() const;
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void follow();

    int step_ = 0;
    bool current_ = false;
    QVariantAnimation* pulse_ = nullptr;
    qreal pulseOpacity_ = 1;
};

// One earlier install of the phone; read as one element.
class InstallHistoryRow : public QWidget {
    Q_OBJECT
public:
    explicit InstallHistoryRow(std::function<void(std::shared_ptr<ApkInstall>)> retry, QWidget* parent = nullptr);
    void set(std::shared_ptr<ApkInstall> install);
    const std::shared_ptr<ApkInstall>& install() const { return install_; }
    QString trailing() const;
    AppTextButton* retryButton() const { return retry_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    std::shared_ptr<ApkInstall> install_;
    StyledText* name_;
    StyledText* error_;
    StyledText* trailing_;
    AppTextButton* retry_;
};
