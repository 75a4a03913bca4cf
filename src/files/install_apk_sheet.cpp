/*
 * Shows a sheet that takes an APK, follows its install on one phone and lists other installs of
 * that phone. The install in hand is current_; whenever it or picking_ changes, follow() has to
 * run, as it alone brings the cards, the step rail and the history rows in line with the state.
 * Notifications from AppState lead to the same method, so progress and user actions take one path.
 * Once the install in hand succeeds, the sheet writes its message into the shared Outcome and
 * closes, and showInstallApkSheet() shows it as a toast.
 */
#include "files/install_apk_sheet.h"

#include "api/upload_source.h"
#include "models/rozor_odive.h"
#include "platform/file_dialogs.h"
#include "site.h"
#include "state/app_scope.h"
#include "state/app_state.h"
#include "state/files_area.h"
#include "state/phones_area.h"
#include "theme/app_colors.h"
#include "theme/app_icon.h"
#include "theme/app_icons.h"
#include "theme/icon_painter.h"
#include "theme/reduced_motion.h"
#include "theme/app_text.h"
#include "util/detach.h"
#include "util/fmt.h"
#include "widgets/after_frame.h"
#include "widgets/app_card.h"
#include "widgets/app_sheet.h"
#include "widgets/app_sheet_route.h"
#include "widgets/app_text_button.h"
#include "widgets/button_pair.h"
#include "widgets/hairline.h"
#include "widgets/help_link.h"
#include "widgets/meter_bar.h"
#include "widgets/modal_route.h"
#include "widgets/press_scale.h"
#include "widgets/primary_button.h"
#include "widgets/secondary_button.h"
#include "widgets/section_label.h"
#include "widgets/styled_text.h"
#include "widgets/toast.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QVariantAnimation>
#include <QVBoxLayout>

#include <algorithm>

namespace {

// What a failed install says: the service's message, or a plain word without one.
QString failureText(const ApkInstall& install) {
    return install.error && !install.error->isEmpty() ? *install.error : QStringLiteral("Install failed");
}

const QString sheetArea = QStringLiteral("install-apk");
const QString apkFilter = QStringLiteral("APK files (*.apk)");

constexpr qreal dashLength = 6;
constexpr qreal dashPeriod = 11;
constexpr qreal zoneRadius = 16;
constexpr int zoneHeight = 132;
constexpr qreal meterHeight = 6;
constexpr qreal dotSize = 8;

StyledText* sheetText(const QString& shown, StyledText::Style style, bool wrap = false) {
    return new StyledText(shown, std::move(style), wrap);
}

// The drop zone's face: an icon and two lines inside a dashed rounded outline.
class DropZoneFace : public QWidget {
public:
    DropZoneFace() {
        setFixedHeight(zoneHeight);
        auto* column = new QVBoxLayout(this);
        column->setSpacing(6);
        column->addStretch(1);
        column->addWidget(new AppIcon(AppIcons::install, 28, &AppColors::accent), 0, Qt::AlignHCenter);
        auto* title = sheetText(QStringLiteral("Choose an APK"), [] { return AppText::labelStrong(); });
        title->setAlignment(Qt::AlignHCenter | Qt::AlignVCenter);
        auto* hint = sheetText(QStringLiteral("Pick a file on this computer"),
                          [] { return AppText::bodySm().withColor(&AppColors::textSecondary); });
        hint->setAlignment(Qt::AlignHCenter | Qt::AlignVCenter);
        column->addWidget(title);
        column->addWidget(hint);
        column->addStretch(1);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QPen pen(AppColors::border(), 1);
        // Qt counts dashes in pen widths. The pen is 1 wide, so 6 are drawn and 11 - 6 = 5 left
        // open.
        pen.setDashPattern({dashLength, dashPeriod - dashLength});
        painter.setPen(pen);
        painter.setBrush(Qt::NoBrush);
        // The pen is centred on its path, so moving in by half its width keeps the whole outline
        // inside the widget.
        painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), zoneRadius, zoneRadius);
    }
};

QWidget* card(QWidget* inner) {
    AppCard::Options options;
    options.padding = QMargins(16, 14, 16, 14);
    // The drop zone's radius, since the cards and the zone take turns in the same place.
    options.radius = zoneRadius;
    return new AppCard(inner, options);
}

// The APK the person chose, or none. A dialog that failed to show is logged here and reads as
// no choice, so the sheet takes a choice again.
QCoro::Task<QStringList> pickApk(QWidget* over) {
    try {
        co_return co_await FileDialogs::openFiles(over, QStringLiteral("Choose an APK"), apkFilter, false);
    } catch (...) {
        detail::logDetachedFailure(sheetArea, std::current_exception());
        co_return QStringList();
    }
}

}  // namespace

// ---- Opening

QCoro::Task<> showInstallApkSheet(QWidget* context, QString deviceId) {
    // The calling widget may be destroyed while the sheet is open; the toast is skipped then.
    const QPointer<QWidget> caller(context);
    // Shared, because the sheet writes into it and this coroutine reads it after the sheet has
    // closed.
    auto outcome = std::make_shared<InstallApkSheet::Outcome>();
    AppState* state = &AppScope::read(context);
    co_await showAppSheet(context, [state, deviceId, outcome](QWidget* scope) {
        return new InstallApkSheet(*state, deviceId, outcome, scope);
    });
    // The text is empty unless the APK in hand was installed, so closing the sheet by hand shows
    // no toast.
    if (caller && !outcome->installed.isEmpty()) Toast::show(caller, outcome->installed);
}

// ---- The sheet

InstallApkSheet::InstallApkSheet(AppState& state, QString deviceId, std::shared_ptr<Outcome> outcome, QWidget* parent)
    : QWidget(parent), state_(&state), deviceId_(std::move(deviceId)), outcome_(std::move(outcome)) {
    // All widgets are made once, here, most of them with empty texts. Later changes only set
    // texts, values and visibility through follow().
    setAccessibleName(QStringLiteral("Install APK"));
    auto* column = new QWidget;
    auto* layout = new QVBoxLayout(column);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(sheetText(QStringLiteral("Install APK"), [] { return AppText::headingSm(); }));
    layout->addSpacing(4);
    subtitle_ = sheetText(QString(), [] { return AppText::bodySm().withColor(&AppColors::textSecondary); });
    layout->addWidget(subtitle_);
    layout->addSpacing(16);

    // The three cards share one place; the current install picks which shows, at its own height.
    auto* cardsBox = new QWidget;
    cards_ = new QVBoxLayout(cardsBox);
    cards_->setContentsMargins(0, 0, 0, 0);
    dropZone_ = new PressScale(0.98);
    dropZone_->setContent(new DropZoneFace);
    dropZone_->setFixedHeight(zoneHeight);
    dropZone_->setSemanticLabel(QStringLiteral("Choose an APK"));
    dropZone_->setTapAction([this] { chooseFile(); });
    cards_->addWidget(dropZone_);

    auto* upload = new QWidget;
    auto* uploadColumn = new QVBoxLayout(upload);
    uploadColumn->setContentsMargins(0, 0, 0, 0);
    uploadColumn->setSpacing(8);
    auto* top = new QHBoxLayout;
    auto* names = new QVBoxLayout;
    names->setSpacing(2);
    uploadName_ = sheetText(QString(), [] { return AppText::labelStrong(); });
    uploadSize_ = sheetText(QString(), [] { return AppText::caption().withColor(&AppColors::textSecondary); });
    names->addWidget(uploadName_);
    names->addWidget(uploadSize_);
    top->addLayout(names, 1);
    uploadPercent_ = sheetText(QString(), [] {
        AppTextStyle style = AppText::dataM();
        // Digits of equal width keep the number from shifting as it counts up.
        style.tabular = true;
        return style;
    });
    top->addWidget(uploadPercent_, 0, Qt::AlignTop);
    uploadColumn->addLayout(top);
    uploadMeter_ = new MeterBar(0, meterHeight);
    uploadColumn->addWidget(uploadMeter_);
    auto* statusRow = new QHBoxLayout;
    uploadStatus_ = sheetText(QString(), [] { return AppText::bodySm().withColor(&AppColors::textSecondary); });
    statusRow->addWidget(uploadStatus_, 1);
    uploadCancel_ = new AppTextButton(QStringLiteral("Cancel"), [this] { cancel(); });
    uploadCancel_->setColor(&AppColors::textSecondary);
    statusRow->addWidget(uploadCancel_);
    uploadColumn->addLayout(statusRow);
    uploadCard_ = card(upload);
    cards_->addWidget(uploadCard_);

    auto* failed = new QWidget;
    auto* failedColumn = new QVBoxLayout(failed);
    failedColumn->setContentsMargins(0, 0, 0, 0);
    failedColumn->setSpacing(6);
    failedName_ = sheetText(QString(), [] { return AppText::labelStrong(); });
    failedError_ = sheetText(QString(), [] { return AppText::bodySm().withColor(&AppColors::error); }, true);
    // A long message from the service wraps, but to three lines at most, which bounds the card's
    // height.
    failedError_->setMaximumLines(3);
    failedColumn->addWidget(failedName_);
    failedColumn->addWidget(failedError_);
    failedColumn->addWidget(new HelpLink(QStringLiteral("Which apps work"), Site::kbArticle(QStringLiteral("install-your-own-apps"))));
    failedColumn->addSpacing(8);
    failedColumn->addLayout(buttonPair(new SecondaryButton(QStringLiteral("Choose another"), [this] { chooseAnother(); }),
                                       new PrimaryButton(QStringLiteral("Retry"), [this] {
                                           // Passed by value, so the failed install stays alive
                                           // while retry() puts another into current_.
                                           if (current_) retry(current_);
                                       }),
                                       10));
    failedCard_ = card(failed);
    cards_->addWidget(failedCard_);
    layout->addWidget(cardsBox);
    layout->addSpacing(18);

    rail_ = new InstallStepRail;
    layout->addWidget(rail_);

    recent_ = new QWidget;
    auto* recentColumn = new QVBoxLayout(recent_);
    recentColumn->setContentsMargins(0, 14, 0, 0);
    recentColumn->setSpacing(0);
    recentColumn->addWidget(new Hairline);
    recentColumn->addSpacing(10);
    recentColumn->addWidget(new SectionLabel(QStringLiteral("Recent installs"), nullptr, QMargins()));
    // A fixed number of rows, filled or hidden by follow(), so no widget is made or deleted while
    // progress comes in.
    for (int i = 0; i < historyShown; ++i) {
        auto* row = new InstallHistoryRow([this](std::shared_ptr<ApkInstall> install) { retry(std::move(install)); });
        history_ << row;
        recentColumn->addWidget(row);
    }
    layout->addWidget(recent_);

    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(new AppSheet(column, AppSheet::defaultPadding(), this));

    // Its phone's record (its name, or that it left) and the phone's installs.
    connect(&state, &AppState::changedIn, this, [this](const StateChange& change) {
        if (change.touches(StatePart::session | StatePart::phones | StatePart::files, deviceId_)) follow();
    });
    // Fills the texts left empty above and picks the first card to show.
    follow();
}

// Gives the rail's position; the dots before it are ticked. No install is 0, waiting or uploading
// 1, installing 2, and installed 3, which ticks dots 0 to 2. A failed install stands at 2, as its
// state does not say at which stage it failed.
int InstallApkSheet::stepOf(const ApkInstall* current) {
    if (!current) return 0;
    switch (current->state) {
    case ApkState::queued:
    case ApkState::uploading: return 1;
    case ApkState::installing:
    case ApkState::failed: return 2;
    case ApkState::installed: return 3;
    }
    return 0;
}

QString InstallApkSheet::historyText(const ApkInstall& install) {
    switch (install.state) {
    case ApkState::queued: return QStringLiteral("Waiting to upload");
    case ApkState::uploading: return QStringLiteral("Uploading · ") + Fmt::percent(install.progress);
    case ApkState::installing: return QStringLiteral("Installing…");
    case ApkState::installed: return QStringLiteral("Installed · ") + install.timeLabel;
    // Empty, because the history row hides this text for a failure and shows the error and a Retry
    // button in its place.
    case ApkState::failed: return {};
    }
    return {};
}

// Cheap on purpose: it runs at every progress notification.
void InstallApkSheet::follow() {
    // Changes may still arrive while the sheet is closing; they must neither alter it nor close it
    // again.
    if (!state_ || closing_) return;
    const RozorOdive* phone = state_->phones().deviceOrNull(deviceId_);
    if (!phone) {
        // The phone left the account (a transfer or deletion elsewhere): nothing left to install on.
        close();
        return;
    }
    subtitle_->setText(QStringLiteral("to ") + phone->name + QStringLiteral(" · ") + phone->deviceCode);

    // Three cases: no install shows the drop zone, a failed one its error, any other the upload
    // card. An installed one also stays on that card, with a full meter, until the sheet closes.
    const ApkInstall* now = current_.get();
    if (!now) {
        showCard(dropZone_);
    } else if (now->state == ApkState::failed) {
        failedName_->setText(now->fileName);
        failedError_->setText(failureText(*now));
        showCard(failedCard_);
    } else {
        const bool uploading = now->state == ApkState::uploading;
        // Holds the reported progress to the range the meter and the percentage are made for.
        const double progress = std::clamp(now->progress, 0.0, 1.0);
        uploadName_->setText(now->fileName);
        uploadSize_->setText(uploading ? now->sizeLabel + QStringLiteral(" · ") + Fmt::percent(progress) + QStringLiteral(" SENT")
                                       : now->sizeLabel);
        uploadPercent_->setVisible(uploading);
        uploadPercent_->setText(Fmt::percent(progress));
        uploadMeter_->setValue(uploading ? progress : 1.0);
        uploadStatus_->setText(now->state == ApkState::queued ? QStringLiteral("Waiting to upload…")
                               : uploading                    ? QStringLiteral("Uploading…")
                                                              : QStringLiteral("Installing…"));
        // Cancel is offered while the install waits or uploads, and goes once the phone is
        // installing.
        uploadCancel_->setVisible(uploading || now->state == ApkState::queued);
        showCard(uploadCard_);
    }
    // Off while a file dialog is open, in line with the check in chooseFile().
    dropZone_->setEnabled(!picking_);
    rail_->set(stepOf(now), now != nullptr);

    const QList<std::shared_ptr<ApkInstall>>& installs = state_->files().apksFor(deviceId_);
    int shown = 0;
    for (const auto& install : installs) {
        // The install in hand has its card above and is not repeated here. Since `shown` counts
        // filled rows and not installs, skipping it leaves no gap.
        if (install == current_) continue;
        if (shown == historyShown) break;
        history_[shown++]->set(install);
    }
    // Rows left over are given null, which hides them; otherwise they would keep an earlier
    // install.
    for (int i = shown; i < historyShown; ++i) history_[i]->set(nullptr);
    recent_->setVisible(shown > 0);

    // follow() may run again before the next frame, and the flag keeps the close from being queued
    // twice. chooseFile() and retry() clear it with each new install.
    if (current_ && current_->state == ApkState::installed && !announced_) {
        announced_ = true;
        // Put together now, because the phone's record may be gone by the time the delayed call
        // runs.
        const QString said = current_->fileName + QStringLiteral(" installed on ") + phone->name;
        // Waits a frame, so the rail that was just set to its last step can be painted before the
        // sheet goes.
        afterNextFrame(this, [this, said] {
            outcome_->installed = said;
            close();
        });
    }
}

void InstallApkSheet::showCard(QWidget* card) {
    // Shows one card and hides the others. A layout gives hidden widgets no room, so the box takes
    // the height of the shown card.
    for (QWidget* each : {static_cast<QWidget*>(dropZone_), uploadCard_, failedCard_}) each->setVisible(each == card);
}

void InstallApkSheet::close() {
    ModalRoute* route = ModalRoute::of(this);
    if (!route || route->isClosing()) return;
    // Set before the route is told to close, so that a notification arriving during the close
    // finds follow() already stopped.
    closing_ = true;
    route->close();
}

void InstallApkSheet::chooseFile() {
    if (picking_) return;
    // Holds from here until the dialog has answered. The follow() after it turns the drop zone
    // off.
    picking_ = true;
    follow();
    life_.start(pickApk(this), sheetArea, [this](const QStringList& chosen) {
        // No choice leaves current_ alone: a failed install whose retry led to this dialog is
        // still on its card afterwards.
        if (!chosen.isEmpty() && !chosen.first().isEmpty() && state_) {
            const UploadSource source = UploadSource::file(chosen.first());
            current_ = state_->files().installApkFromSource(deviceId_, source);
            announced_ = false;
        }
        // Cleared with or without a choice, and before follow(), which reads it to turn the drop
        // zone on again.
        picking_ = false;
        follow();
    });
}

void InstallApkSheet::cancel() {
    if (!current_ || !state_) return;
    const bool cancelled = state_->files().cancelApkInstall(deviceId_, current_);
    // The card goes back to the drop zone whether or not the cancel took effect; the toast below
    // appears only if it did. An install still listed for the phone then shows among the history
    // rows, as it is no longer the one in hand.
    current_.reset();
    follow();
    if (cancelled) {
        ToastOptions options;
        options.icon = &AppIcons::close;
        options.accent = ColorRef(&AppColors::textSecondary);
        Toast::show(this, QStringLiteral("Upload cancelled"), std::move(options));
    }
}

// Serves both the failed card and the history rows. A retried install becomes the one in hand,
// also when it came from the history. When no new install comes back, the user is asked for a file
// instead.
void InstallApkSheet::retry(std::shared_ptr<ApkInstall> install) {
    if (!state_ || !install) return;
    if (auto again = state_->files().retryApkInstall(deviceId_, install)) {
        current_ = std::move(again);
        announced_ = false;
        follow();
        return;
    }
    chooseFile();
}

void InstallApkSheet::chooseAnother() {
    // Only lets go of the failed install. If the phone's list still has it, follow() now shows it
    // among the history rows, where it can be retried.
    current_.reset();
    follow();
}

// ---- Step rail

InstallStepRail::InstallStepRail(QWidget* parent) : QWidget(parent) {
    setAccessibleName(QStringLiteral("Install steps"));
    pulse_ = new QVariantAnimation(this);
    pulse_->setDuration(int(pulsePeriod.count()));
    pulse_->setStartValue(1.0);
    // Fades from full to 0.35 at half time and back. Start and end are equal, so the endless loop
    // has no visible jump.
    pulse_->setKeyValueAt(0.5, 0.35);
    pulse_->setEndValue(1.0);
    pulse_->setEasingCurve(QEasingCurve::InOutSine);
    pulse_->setLoopCount(-1);
    connect(pulse_, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
        pulseOpacity_ = value.toReal();
        update();
    });
    // A change of the motion setting takes effect at once, without waiting for the next step.
    connect(&ReducedMotion::notifier(), &ReducedMotionNotifier::changed, this, &InstallStepRail::follow);
}

void InstallStepRail::set(int step, bool current) {
    // The sheet calls this at each progress notification, mostly with the same values; those cause
    // no repaint.
    if (step == step_ && current == current_) return;
    step_ = step;
    current_ = current;
    follow();
    update();
}

// Whether the dot pulses depends on isVisible(), so showing and hiding both ask follow() again.
void InstallStepRail::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    follow();
}

void InstallStepRail::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    follow();
}

// The current step's dot pulses only while it shows and motion is welcome.
void InstallStepRail::follow() {
    const bool wanted = current_ && isVisible() && !ReducedMotion::enabled();
    if (wanted && pulse_->state() != QAbstractAnimation::Running) pulse_->start();
    if (!wanted) {
        pulse_->stop();
        // Back to full, so a stopped dot is solid and not left at whatever shade the pulse had
        // reached.
        pulseOpacity_ = 1;
    }
}

bool InstallStepRail::pulsing() const { return pulse_->state() == QAbstractAnimation::Running; }

QSize InstallStepRail::sizeHint() const { return {320, 46}; }

void InstallStepRail::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const int n = int(labels.size());
    // Each label gets an equal share of the width, with its dot in the middle.
    const qreal slot = qreal(width()) / n;
    constexpr qreal dot = 16;
    // The dots reach from 2 to 18, and the labels below from 10 + 8 + 6 = 24 to 42, within the 46
    // of sizeHint().
    const qreal cy = dot / 2 + 2;
    for (int i = 0; i < n; ++i) {
        const qreal cx = slot * (i + 0.5);
        if (i >= 1) {
            // The line runs from the dot before to this one, 4 short of both. With slots 80 wide,
            // the line to dot 1 goes from 40 + 8 + 4 = 52 to 120 - 8 - 4 = 108.
            const qreal from = slot * (i - 0.5) + dot / 2 + 4;
            const qreal to = cx - dot / 2 - 4;
            // The line into a dot takes the done colour as soon as that step is reached, before
            // the dot itself is ticked.
            painter.setPen(QPen(step_ >= i ? AppColors::online() : AppColors::track(), 2, Qt::SolidLine, Qt::RoundCap));
            painter.drawLine(QPointF(from, cy), QPointF(to, cy));
        }
        const QRectF box(cx - dot / 2, cy - dot / 2, dot, dot);
        // Steps behind get a filled, ticked dot, the current one a ring with a pulsing core, the
        // rest a plain ring. Without an install current_ is false, so the first dot is plain too.
        if (i < step_) {
            painter.setPen(Qt::NoPen);
            painter.setBrush(AppColors::online());
            painter.drawEllipse(box);
            IconPainter::paint(painter, AppIcons::check, box.adjusted(3, 3, -3, -3), AppColors::onAccent());
        } else if (i == step_ && current_) {
            painter.setPen(QPen(AppColors::accent(), 1.5));
            painter.setBrush(Qt::NoBrush);
            painter.drawEllipse(box.adjusted(0.75, 0.75, -0.75, -0.75));
            painter.setPen(Qt::NoPen);
            painter.setBrush(AppColors::withAlpha(AppColors::accent(), pulseOpacity_));
            // Moving in by 4.5 on each side of 16 leaves a core 7 wide, clear of the ring.
            painter.drawEllipse(box.adjusted(4.5, 4.5, -4.5, -4.5));
        } else {
            painter.setPen(QPen(AppColors::border(), 1.5));
            painter.setBrush(Qt::NoBrush);
            painter.drawEllipse(box.adjusted(0.75, 0.75, -0.75, -0.75));
        }
        // Labels ahead are muted. The one at step 0 without an install is not ahead, so it gets
        // the secondary colour and not the accent.
        const QColor colour = i > step_                  ? AppColors::textMuted()
                              : (i == step_ && current_) ? AppColors::accent()
                                                         : AppColors::textSecondary();
        AppText::caption().withColor(colour).drawLine(painter, QRectF(slot * i, cy + dot / 2 + 6, slot, 18), labels[i],
                                                      Qt::AlignHCenter | Qt::AlignVCenter);
    }
}

// ---- History row

InstallHistoryRow::InstallHistoryRow(std::function<void(std::shared_ptr<ApkInstall>)> retry, QWidget* parent)
    : QWidget(parent) {
    auto* row = new QHBoxLayout(this);
    // The wide left margin leaves room for the state's dot, which paintEvent() draws from 2 to 10.
    row->setContentsMargins(18, 8, 0, 8);
    row->setSpacing(10);
    auto* names = new QVBoxLayout;
    names->setSpacing(2);
    name_ = sheetText(QString(), [] { return AppText::label(); });
    error_ = sheetText(QString(), [] { return AppText::caption().withColor(&AppColors::error); });
    names->addWidget(name_);
    names->addWidget(error_);
    row->addLayout(names, 1);
    trailing_ = sheetText(QString(), [] { return AppText::caption().withColor(&AppColors::textSecondary); });
    row->addWidget(trailing_);
    retry_ = new AppTextButton(QStringLiteral("Retry"), [this, retry = std::move(retry)] {
        // Reads install_ at the click, as the row is reused for different installs. The callee
        // gets its own copy of the pointer, since a retry can lead to set() on this very row.
        if (install_) retry(install_);
    });
    retry_->setColor(&AppColors::error);
    row->addWidget(retry_);
    hide();
}

// Null hides the row and leaves its old texts unseen. A failed install shows its error and the
// Retry button, any other the text from historyText(); the two never show together.
void InstallHistoryRow::set(std::shared_ptr<ApkInstall> install) {
    install_ = std::move(install);
    setVisible(install_ != nullptr);
    if (!install_) return;
    const bool failed = install_->state == ApkState::failed;
    name_->setText(install_->fileName);
    error_->setVisible(failed);
    error_->setText(failureText(*install_));
    trailing_->setVisible(!failed);
    trailing_->setText(InstallApkSheet::historyText(*install_));
    retry_->setVisible(failed);
    // Built from the two texts, so it has to come after they are set.
    setAccessibleName(install_->fileName + QStringLiteral(", ") + (failed ? error_->text() : trailing_->text()));
    // The dot's colour depends on the install's state and is painted by hand, so setting the
    // labels alone would not renew it.
    update();
}

// Gives whichever text stands at the right end of the row: the button's label for a failure, else
// the state.
QString InstallHistoryRow::trailing() const { return install_ && install_->state == ApkState::failed ? retry_->label() : trailing_->text(); }

void InstallHistoryRow::paintEvent(QPaintEvent*) {
    if (!install_) return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    // Installs still on their way are marked in the accent colour: no success before it is one.
    const ApkState state = install_->state;
    painter.setBrush(state == ApkState::failed      ? AppColors::error()
                     : state == ApkState::installed ? AppColors::online()
                                                    : AppColors::accent());
    // Centred on the row's height: in a row 40 high the dot reaches from 16 to 24.
    painter.drawEllipse(QRectF(2, height() / 2.0 - dotSize / 2, dotSize, dotSize));
}
