/*
 * Shows one phone's file transfers as a summary strip over a list that can be opened, and keeps
 * both in step with the application state. After start, a state change leads to follow, which
 * recomputes the summary, matches rows to transfers, refreshes them and sizes the list. Rows
 * persist between passes, keyed by their transfer, so an update changes widgets in place. Taps on
 * a row go to the files area of the state rather than changing the row, which shows the result on
 * a later pass. Start has to come after the panel is placed under the state's scope, because
 * follow reads the state through it.
 */
#include "files/transfers_panel.h"

#include "state/app_scope.h"
#include "state/app_state.h"
#include "state/files_area.h"
#include "theme/app_colors.h"
#include "theme/app_icon.h"
#include "theme/app_icons.h"
#include "theme/app_text.h"
#include "util/fmt.h"
#include "widgets/app_text_button.h"
#include "widgets/meter_bar.h"
#include "widgets/press_scale.h"
#include "widgets/styled_text.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QScrollArea>
#include <QVBoxLayout>

namespace {

constexpr qreal iconSize = 16;
constexpr qreal meterHeight = 4;
constexpr int summaryHeight = 40;
// Shared by the summary, the rows and the hairline between rows, so that their edges line up.
constexpr int sidePadding = 16;
constexpr int rowPadding = 10;

using Rows = QList<std::shared_ptr<FileTransfer>>;

}  // namespace

// ---- Summary rules

QString TransfersPanel::summaryText(const Rows& transfers) {
    // Running transfers win over failed ones, and failed over the plain title. The percentage is
    // the plain mean over running rows, whatever their file sizes: rows at 0.2 and 0.6 give 0.4.
    // The name kept in `single` is the last running one, which is why it is used only when exactly
    // one runs.
    int active = 0;
    int failed = 0;
    double progress = 0;
    QString single;
    for (const auto& row : transfers) {
        if (row->state == TransferState::inProgress) {
            ++active;
            progress += row->progress;
            single = row->fileName;
        } else if (row->state == TransferState::failed) {
            ++failed;
        }
    }
    if (active > 0) {
        const QString what = active == 1 ? single : QString::number(active) + QStringLiteral(" transfers");
        return what + QStringLiteral(" · ") + Fmt::percent(progress / active);
    }
    if (failed == 0) return QStringLiteral("Transfers");
    return QString::number(failed) + (failed == 1 ? QStringLiteral(" transfer") : QStringLiteral(" transfers")) +
           QStringLiteral(" failed");
}

// A running transfer anywhere in the list settles it as false, even after a failed one was seen,
// so the colour agrees with the text, which then tells of progress and not of failures.
bool TransfersPanel::summaryInDanger(const Rows& transfers) {
    bool failed = false;
    for (const auto& row : transfers) {
        if (row->state == TransferState::inProgress) return false;
        failed = failed || row->state == TransferState::failed;
    }
    return failed;
}

// ---- The panel

TransfersPanel::TransfersPanel(QString deviceId, QWidget* parent) : QWidget(parent), deviceId_(std::move(deviceId)) {
    setAccessibleName(QStringLiteral("Transfers"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    summary_ = new PressScale(1.0);
    auto* face = new QWidget;
    face->setFixedHeight(summaryHeight);
    auto* row = new QHBoxLayout(face);
    row->setContentsMargins(sidePadding, 0, sidePadding, 0);
    row->setSpacing(10);
    summaryIcon_ = new AppIcon(AppIcons::check, iconSize, &AppColors::accent);
    summaryText_ = new StyledText(QString(), [] { return AppText::label(); });
    summaryMeter_ = new MeterBar(0, meterHeight);
    summaryMeter_->setFixedWidth(meterWidth);
    chevron_ = new AppIcon(AppIcons::chevronUp, iconSize, &AppColors::textSecondary);
    row->addWidget(summaryIcon_);
    row->addWidget(summaryText_, 1);
    row->addWidget(summaryMeter_);
    row->addWidget(chevron_);
    summary_->setContent(face);
    summary_->setFixedHeight(summaryHeight);
    summary_->setHoverFill(true);
    summary_->setTapAction([this] { setExpanded(!expanded_); });
    column->addWidget(summary_);

    scroll_ = new QScrollArea;
    scroll_->setFrameShape(QFrame::NoFrame);
    scroll_->setWidgetResizable(true);
    scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    list_ = new QWidget;
    list_->setAutoFillBackground(false);
    scroll_->viewport()->setAutoFillBackground(false);
    listLayout_ = new QVBoxLayout(list_);
    listLayout_->setContentsMargins(0, 0, 0, 0);
    listLayout_->setSpacing(0);
    // The stretch stays behind the rows, which are inserted at their index from 0; it takes up
    // spare height so that short lists sit at the top.
    listLayout_->addStretch(1);
    scroll_->setWidget(list_);
    scroll_->hide();
    column->addWidget(scroll_);
    // An explicit hide keeps the panel hidden when its parent is shown, until follow finds
    // transfers and makes it visible.
    hide();
}

void TransfersPanel::start() {
    // A second call would register the state callback again, so follow would run more than once
    // for a change.
    if (following_) return;
    following_ = true;
    // The list's limit follows the window's height.
    if (QWidget* frame = window(); frame && frame != this) frame->installEventFilter(this);
    AppScope::of(this, StatePart::session | StatePart::files, [this] { follow(); });
    // Shows the transfers that exist already, without waiting for the next change.
    follow();
}

bool TransfersPanel::eventFilter(QObject* watched, QEvent* event) {
    // The event is only observed: the base class's answer is passed on, so the window still
    // handles its own resize.
    if (event->type() == QEvent::Resize && watched == window()) fitList();
    return QWidget::eventFilter(watched, event);
}

void TransfersPanel::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    fitList();
}

// Goes through the whole of follow, since the chevron, the labels, the list's visibility and its
// height depend on the flag. It therefore needs the state's scope, as start does.
void TransfersPanel::setExpanded(bool expanded) {
    expanded_ = expanded;
    follow();
}

QString TransfersPanel::summaryShown() const { return summaryText_->text(); }
const IconSpec* TransfersPanel::summaryIcon() const { return &summaryIcon_->spec(); }
QColor TransfersPanel::summaryColor() const { return summaryIcon_->color().resolve(); }

void TransfersPanel::follow() {
    AppState& state = AppScope::read(this);
    const Rows& transfers = state.files().transfersFor(deviceId_);
    if (transfers.isEmpty()) {
        // deleteLater keeps the rows alive until control returns to the event loop, so a row whose
        // tap led here isn't destroyed inside its own handler. Both containers are cleared at
        // once, leaving no pointer to a dying row. expanded_ is left alone: a list that was open
        // opens again with the next transfer.
        for (TransferLine* line : std::as_const(order_)) line->deleteLater();
        order_.clear();
        lines_.clear();
        setVisible(false);
        return;
    }
    // These tallies follow the same rules as summaryText and summaryInDanger; a change to which
    // rows count has to be made in all three, or icon, colour, meter and text would disagree.
    bool active = false;
    double progress = 0;
    int activeCount = 0;
    bool failed = false;
    for (const auto& row : transfers) {
        if (row->state == TransferState::inProgress) {
            active = true;
            progress += row->progress;
            ++activeCount;
        }
        failed = failed || row->state == TransferState::failed;
    }
    summaryText_->setText(summaryText(transfers));
    // One running and one failed row give the upload icon in the accent colour; once the running
    // one is done, the exclamation icon in the error colour.
    summaryIcon_->setSpec(active ? AppIcons::upload : failed ? AppIcons::exclaim : AppIcons::check);
    summaryIcon_->setColor(summaryInDanger(transfers) ? ColorRef(&AppColors::error) : ColorRef(&AppColors::accent));
    summaryMeter_->setVisible(active);
    // Skipped without running rows, where activeCount is 0 and the division would have no meaning;
    // the meter is hidden then.
    if (active) summaryMeter_->setValue(progress / activeCount);
    chevron_->setSpec(expanded_ ? AppIcons::chevronDown : AppIcons::chevronUp);
    summary_->setSemanticLabel(expanded_ ? QStringLiteral("Hide transfers") : QStringLiteral("Show transfers"));
    summary_->setAccessibleName(expanded_ ? QStringLiteral("Hide transfers") : QStringLiteral("Show transfers"));

    // Rows: made when a transfer appears, updated in place, gone when it leaves.
    QHash<const FileTransfer*, TransferLine*> kept;
    QList<TransferLine*> order;
    for (const auto& row : transfers) {
        // take moves the row out of lines_, so whatever is left there after the loop belongs to
        // transfers no longer listed. The address is sound as a key because a row shares ownership
        // of its transfer: it can't be reused for another transfer while the row lives.
        TransferLine* line = lines_.take(row.get());
        if (!line) {
            const QString id = deviceId_;
            // The taps hold the transfer weakly, so they don't prolong its life themselves;
            // locking it in the tap keeps it alive for the length of the call.
            const std::weak_ptr<FileTransfer> weak = row;
            line = new TransferLine(
                row,
                life_.guard([this, id, weak] {
                    if (const auto held = weak.lock()) AppScope::read(this).files().cancelTransfer(id, held);
                }),
                life_.guard([this, weak] {
                    if (const auto held = weak.lock()) AppScope::read(this).files().retryTransfer(held);
                }));
        }
        kept.insert(row.get(), line);
        order << line;
    }
    for (TransferLine* gone : std::as_const(lines_)) gone->deleteLater();
    lines_ = kept;
    for (int i = 0; i < order.size(); ++i) {
        // Rows already in place aren't touched. Removed rows stay in the layout until their
        // deferred deletion, so positions can differ: when A goes from A, B, row B is still at 1,
        // is moved to 0, and A waits behind it.
        if (listLayout_->indexOf(order[i]) != i) listLayout_->insertWidget(i, order[i]);
        // The last row gets no hairline: of three rows, those at 0 and 1 do.
        order[i]->refresh(i + 1 < order.size());
    }
    // Has to be set before fitList, which adds up the heights of the rows in order_.
    order_ = order;
    scroll_->setVisible(expanded_);
    setVisible(true);
    fitList();
}

void TransfersPanel::fitList() {
    // A collapsed list needs no height; follow calls this again on opening.
    if (!expanded_) return;
    int wanted = 0;
    // Counts the rows of order_ and not the layout's items, so rows awaiting deletion add no
    // height. In a window 800 high the limit is 240: two rows of 60 get their full 120, while five
    // would want 300, are held to 240 and scroll.
    for (TransferLine* line : std::as_const(order_)) wanted += line->sizeHint().height();
    const int limit = window() ? int(window()->height() * listShare) : wanted;
    scroll_->setFixedHeight(std::min(wanted, std::max(limit, 0)));
}

void TransfersPanel::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), AppColors::surface1());
    painter.fillRect(QRect(0, 0, width(), 1), AppColors::divider());
}

// ---- A row

TransferLine::TransferLine(std::shared_ptr<FileTransfer> transfer, std::function<void()> cancel,
                           std::function<void()> retry, QWidget* parent)
    : QWidget(parent), transfer_(std::move(transfer)) {
    // The body reads transfer_, not the parameter, which has been moved from and is empty by now.
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(sidePadding, rowPadding, sidePadding, rowPadding);
    row->setSpacing(12);
    icon_ = new AppIcon(transfer_->direction == TransferDirection::toPhone ? AppIcons::upload : AppIcons::download, iconSize,
                        &AppColors::textSecondary);
    row->addWidget(icon_, 0, Qt::AlignTop);
    auto* column = new QVBoxLayout;
    column->setSpacing(4);
    name_ = new StyledText(transfer_->fileName, [] { return AppText::labelStrong(); });
    meter_ = new MeterBar(0, meterHeight);
    // Failed rows give their reason in the danger colour, done rows their facts muted.
    detail_ = new StyledText(QString(), [weak = std::weak_ptr<FileTransfer>(transfer_)] {
        // The colour is worked out from the state whenever the style is asked for, so one label
        // serves both a failure and a later success after a retry.
        const auto shown = weak.lock();
        const bool failed = shown && shown->state == TransferState::failed;
        return AppText::caption().withColor(failed ? ColorRef(&AppColors::error) : ColorRef(&AppColors::textMuted));
    });
    column->addWidget(name_);
    column->addWidget(meter_);
    column->addWidget(detail_);
    row->addLayout(column, 1);
    auto* cancelButton = new AppTextButton(QStringLiteral("Cancel"), std::move(cancel));
    cancelButton->setColor(&AppColors::textSecondary);
    auto* retryButton = new AppTextButton(QStringLiteral("Retry"), std::move(retry));
    retryButton->setColor(&AppColors::error);
    // Cancel, Retry and the check mark share the trailing place. All are added here and refresh
    // then picks by state, so it has to run before the row is shown; follow does this right after
    // making one.
    cancel_ = cancelButton;
    retry_ = retryButton;
    done_ = new AppIcon(AppIcons::check, iconSize, &AppColors::online);
    row->addWidget(cancel_, 0, Qt::AlignVCenter);
    row->addWidget(retry_, 0, Qt::AlignVCenter);
    row->addWidget(done_, 0, Qt::AlignVCenter);
}

void TransferLine::refresh(bool hairline) {
    const FileTransfer& t = *transfer_;
    hairline_ = hairline;
    name_->setText(t.fileName);
    // Many rows show the same two words: a screen reader names the file each one acts on.
    cancel_->setAccessibleName(QStringLiteral("Cancel ") + t.fileName);
    retry_->setAccessibleName(QStringLiteral("Retry ") + t.fileName);
    const bool running = t.state == TransferState::inProgress;
    const bool failed = t.state == TransferState::failed;
    // Meter and detail line take turns: progress while running, text otherwise.
    meter_->setVisible(running);
    if (running) meter_->setValue(t.progress);
    detail_->setVisible(!running);
    if (failed) {
        // A missing and an empty reason both fall back to the general sentence, so a failed row
        // never has a blank line.
        detail_->setText(t.error && !t.error->isEmpty() ? *t.error : QStringLiteral("Transfer failed"));
        detail_->setMaximumLines(2);
    } else if (!running) {
        detail_->setText(t.sizeLabel + QStringLiteral(" · ") +
                         (t.direction == TransferDirection::toPhone ? QStringLiteral("to phone") : QStringLiteral("from phone")) +
                         QStringLiteral(" · ") + t.timeLabel);
    }
    cancel_->setVisible(running);
    retry_->setVisible(failed);
    done_->setVisible(t.state == TransferState::done);
    // The hairline is painted rather than being a widget, so a change of the flag needs a repaint.
    QWidget::update();
}

QString TransferLine::name() const { return name_->text(); }
// isVisibleTo asks whether the label would show if this row did, so the answer holds in a
// collapsed list too; isVisible would be false there.
QString TransferLine::detail() const { return detail_->isVisibleTo(this) ? detail_->text() : QString(); }
PressScale* TransferLine::action() const {
    if (cancel_->isVisibleTo(this)) return cancel_;
    if (retry_->isVisibleTo(this)) return retry_;
    return nullptr;
}
const IconSpec* TransferLine::leadingIcon() const { return &icon_->spec(); }

void TransferLine::paintEvent(QPaintEvent*) {
    if (!hairline_) return;
    QPainter painter(this);
    // Inset by the padding at both ends: a row 200 wide gets a line of 168, starting at 16.
    painter.fillRect(QRect(sidePadding, height() - 1, width() - 2 * sidePadding, 1), AppColors::divider());
}
