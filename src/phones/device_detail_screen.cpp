/*
 * Shows the page of the one phone named by phoneId_ and keeps it in step with the app's state. On
 * first show it subscribes to the state, and each change that touches this phone runs rebuild(),
 * which looks the record up afresh, builds the widgets if there are none yet and passes the record
 * on through followPhone(). The grid of tiles is replaced only when its shape changes, and the
 * proxy tile then moves into the new grid. The user's actions come back through callbacks given to
 * the bar and the panel. Content switches between the wide and narrow arrangement as its width
 * changes.
 */
#include "phones/device_detail_screen.h"

#include "api/api_exception.h"
#include "phones/device_detail_parts.h"
#include "phones/leave_gone_phone.h"
#include "state/app_scope.h"
#include "state/app_state.h"
#include "state/phones_area.h"
#include "state/previews_area.h"
#include "theme/app_colors.h"
#include "theme/app_icons.h"
#include "theme/content_column.h"
#include "util/build_phase.h"
#include "util/detach.h"
#include "widgets/navigator.h"
#include "widgets/toast.h"

#include <QBoxLayout>
#include <QPainter>
#include <QResizeEvent>
#include <QScrollArea>

namespace {

const QString detailArea = QStringLiteral("phone page");
constexpr QMargins detailMargins{20, 18, 20, 26};
constexpr int detailColumnGap = 20;

// Decides both the "Open phone" label and whether a long press may refresh the picture.
bool phoneIsRunning(const RozorOdive& phone) {
    return phone.status == DeviceStatus::online || phone.status == DeviceStatus::reconnecting;
}

}  // namespace

// The tiles and the panel: side by side from wideFrom, else the panel above the tiles.
class DeviceDetailScreen::Content final : public QWidget {
public:
    Content() {
        layout_ = new QBoxLayout(QBoxLayout::LeftToRight, this);
        layout_->setContentsMargins(0, 0, 0, 0);
        layout_->setSpacing(detailColumnGap);
        setMaximumWidth(contentMax);
    }

    void fill(QWidget* grid, QWidget* panel) {
        grid_ = grid;
        panel_ = panel;
        // Forced because wide_ starts as true: a first width that is already wide would look
        // unchanged, and neither widget would be added. arrange() uses both pointers, so they are
        // set first.
        arrange(width(), true);
    }
    void replaceGrid(QWidget* grid) {
        // replaceWidget() hands back the old layout item, which is the caller's to delete. The old
        // grid widget itself is left for followPhone() to delete.
        delete layout_->replaceWidget(grid_, grid);
        layout_->setAlignment(grid, Qt::AlignTop | Qt::AlignLeft);
        // Must match the alignment and stretch arrange() gives the grid, or the look would depend
        // on whether the grid was replaced or rearranged.
        layout_->setStretchFactor(grid, wide_ ? 1 : 0);
        grid_ = grid;
    }
    bool wide() const { return wide_; }
    // As wide as allowed: the holder centres it and gives it no more than there is.
    QSize sizeHint() const override { return {contentMax, QWidget::sizeHint().height()}; }

protected:
    void resizeEvent(QResizeEvent* event) override {
        QWidget::resizeEvent(event);
        arrange(event->size().width());
    }

private:
    // Wide: the tiles, then the panel in its column; narrow: the panel above the tiles.
    void arrange(int width, bool force = false) {
        const bool wide = width >= wideFrom;
        if (wide == wide_ && !force) return;
        wide_ = wide;
        // A box layout shows its widgets in the order they were added, and the two modes need
        // opposite orders, so both are taken out and added again. On the first call neither is in
        // the layout and nothing is removed.
        layout_->removeWidget(grid_);
        layout_->removeWidget(panel_);
        layout_->setDirection(wide ? QBoxLayout::LeftToRight : QBoxLayout::TopToBottom);
        if (wide) {
            panel_->setFixedWidth(panelWidth);
            layout_->addWidget(grid_, 1, Qt::AlignTop | Qt::AlignLeft);
            layout_->addWidget(panel_, 0, Qt::AlignTop);
        } else {
            // setFixedWidth() sets the minimum and the maximum, so both have to be lifted for the
            // panel to follow the narrow width.
            panel_->setMinimumWidth(0);
            panel_->setMaximumWidth(QWIDGETSIZE_MAX);
            layout_->addWidget(panel_);
            layout_->addWidget(grid_, 0, Qt::AlignTop | Qt::AlignLeft);
        }
    }

    QBoxLayout* layout_;
    QWidget* grid_ = nullptr;
    QWidget* panel_ = nullptr;
    bool wide_ = true;
};

DeviceDetailScreen::DeviceDetailScreen(const QString& phoneId, QWidget* parent) : QWidget(parent), phoneId_(phoneId), previewAction_(detailArea) {
    setAccessibleName(QStringLiteral("Phone details"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    // The subscription and the building wait for the first show; until then the page has just its
    // empty layout.
    AppScope::onFirstShow(this, [this] {
        // The page reads its phone's record and whether it may be shared or is offered away;
        // another phone's record changing shows nowhere here.
        const StateParts shown = StatePart::session | StatePart::phones | StatePart::sharing;
        AppScope::of(this, shown, [this, shown](const StateChange& change) {
            if (change.touches(shown, phoneId_)) rebuild();
        });
        // Fills the page from the present state without waiting for a change.
        rebuild();
    });
}

DeviceDetailScreen::~DeviceDetailScreen() = default;

QString DeviceDetailScreen::primaryLabel(const RozorOdive& phone) {
    const bool own = !phone.sharedFrom;
    // The reason counts only while the phone is suspended, so one left on an online phone is
    // ignored and the label is "Open phone". An empty reason equals none of those tested below.
    const auto reason = phone.status == DeviceStatus::suspended ? phone.suspensionReason : std::nullopt;
    if (phone.status == DeviceStatus::provisioning) return QStringLiteral("Setting up");
    // The user's own phone names the step that helps, a shared one just the state, since paying is
    // not offered there: with walletOwing, "Add money" against "Not paid". A suspension for
    // another reason falls through to "Start".
    if (phone.status == DeviceStatus::expired) return own ? QStringLiteral("Renew") : QStringLiteral("Expired");
    if (reason == SuspensionReason::walletOwing) return own ? QStringLiteral("Add money") : QStringLiteral("Not paid");
    if (reason == SuspensionReason::dunningExhausted) return own ? QStringLiteral("Pay renewal") : QStringLiteral("Not paid");
    if (phoneIsRunning(phone)) return QStringLiteral("Open phone");
    return QStringLiteral("Start");
}

bool DeviceDetailScreen::primaryEnabled(const RozorOdive& phone) {
    // An expired phone can be renewed when it is the user's own; a shared one shows "Expired" on a
    // disabled button.
    return !phone.status.isTransitional() && !(phone.status == DeviceStatus::expired && phone.sharedFrom);
}

bool DeviceDetailScreen::isWide() const { return content_ && content_->wide(); }

QWidget* DeviceDetailScreen::content() const { return scroll_ && !scroll_->isHidden() ? content_ : nullptr; }

// Looked up on each call and null once the phone is gone, so callers test it and copy what they
// need later.
const RozorOdive* DeviceDetailScreen::phone() const { return AppScope::read(this).phones().deviceOrNull(phoneId_); }

void DeviceDetailScreen::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), AppColors::pageOf(this));
}

void DeviceDetailScreen::rebuild() {
    BuildPhase::Scope building;
    AppState& state = AppScope::read(this);
    const RozorOdive* phone = state.phones().deviceOrNull(phoneId_);
    if (!phone) {
        // The widgets are hidden, not deleted, so a record that comes back is shown without
        // building again. They may still be null if the phone was gone before the first build.
        if (bar_) bar_->hide();
        if (scroll_) scroll_->hide();
        leaveGonePhone(this, state, phoneId_);
        return;
    }
    if (!bar_) build(*phone);
    bar_->show();
    scroll_->show();
    followPhone(*phone);
}

void DeviceDetailScreen::build(const RozorOdive& phone) {
    // Wraps a member function without arguments into a callback that goes through life_.guard(),
    // like the lambdas below.
    const auto run = [this](void (DeviceDetailScreen::*action)()) {
        return life_.guard([this, action] { (this->*action)(); });
    };
    bar_ = new detail::DetailBar({
        .back = life_.guard([this] {
            if (Navigator* navigator = Navigator::of(this); navigator && navigator->canPop()) navigator->maybePop();
        }),
        .rename = run(&DeviceDetailScreen::rename),
        .primary = run(&DeviceDetailScreen::primaryAction),
        .restart = run(&DeviceDetailScreen::restart),
        .powerOff = run(&DeviceDetailScreen::powerOff),
        .report = run(&DeviceDetailScreen::report),
        .more = life_.guard([this] { showMore(); }),
    });
    layout()->addWidget(bar_);

    // A tap on the picture runs the same action as the bar's primary button.
    panel_ = new detail::PhonePanel(
        run(&DeviceDetailScreen::primaryAction),
        life_.guard([this] { refreshPreview(); }),
        run(&DeviceDetailScreen::leave));
    content_ = new Content;
    qsizetype proxyAt = 0;
    const QList<GridAction::Spec> specs = gridSpecs(phone, &proxyAt);
    // Stored now so that followPhone(), which rebuild() calls next, finds the same shape and keeps
    // this new grid.
    gridShape_ = gridShape(specs);
    grid_ = actionGrid(specs, proxyAt, !phone.sharedFrom);
    content_->fill(grid_, panel_);

    // The holder carries the margins and centres the content. It follows the scroll area's width,
    // which is how Content learns of a resize and changes its arrangement.
    auto* holder = new QWidget;
    auto* row = new QHBoxLayout(holder);
    row->setContentsMargins(detailMargins);
    row->addWidget(content_, 1, Qt::AlignTop | Qt::AlignHCenter);
    scroll_ = new QScrollArea;
    scroll_->setFrameShape(QFrame::NoFrame);
    scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll_->setWidgetResizable(true);
    setClearWidget(scroll_, holder);
    layout()->addWidget(scroll_);
    static_cast<QVBoxLayout*>(layout())->setStretchFactor(scroll_, 1);
}

void DeviceDetailScreen::followPhone(const RozorOdive& phone) {
    bar_->setPhone(phone);
    panel_->setPhone(phone, phoneIsRunning(phone));
    qsizetype proxyAt = 0;
    const QList<GridAction::Spec> specs = gridSpecs(phone, &proxyAt);
    const QStringList shape = gridShape(specs);
    // The same tiles in the same shape are updated in place, so they keep their state.
    if (shape == gridShape_) {
        showInGrid(specs);
        return;
    }
    gridShape_ = shape;
    // The old grid lingers until the event loop; it must neither show nor lay out the proxy
    // tile, which the new grid has taken over.
    grid_->hide();
    if (auto* cells = grid_->findChild<detail::TileGrid*>()) cells->release(proxyTile_);
    QWidget* grid = actionGrid(specs, proxyAt, !phone.sharedFrom);
    content_->replaceGrid(grid);
    // Deleted after the new grid has taken the proxy tile as its child; a parent's deletion takes
    // its children along.
    grid_->deleteLater();
    grid_ = grid;
}

void DeviceDetailScreen::refreshPreview() {
    const RozorOdive* shown = phone();
    if (!shown) return;
    // The work captures the phone's id and the previews, not the page. The name is copied for the
    // failure text because the record may have changed or gone by then.
    previewAction_.start(
        [&previews = AppScope::read(this).previews(), id = phoneId_] { return previews.refreshPreview(id); },
        [this] {
            // Tested when the result arrives, since the user may have left the page in the
            // meantime.
            if (!Navigator::holds(this)) return;
            ToastOptions options;
            options.icon = &AppIcons::screenshot;
            options.accent = ColorRef(&AppColors::accent);
            Toast::show(this, QStringLiteral("Preview updated"), options);
        },
        [this, name = shown->name](const ActionFailure& failure) {
            // Only the service's refusal is told; anything else is the log's.
            if (!failure.refusal || !Navigator::holds(this)) return;
            ToastOptions options;
            options.icon = &AppIcons::exclaim;
            options.accent = ColorRef(&AppColors::warning);
            const bool notRunning = failure.refusal && failure.refusal->isDeviceNotRunning();
            Toast::show(this, notRunning ? name + QStringLiteral(" is not running") : failure.message, options);
        });
}
