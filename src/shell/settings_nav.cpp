/*
 * These widgets show the settings sections in two ways, a strip of tabs under the title and a rail
 * of grouped rows with a search field. A tap on a tab or row only calls the pick callback; the
 * highlight moves when setSections is called with the new current section. Both containers rebuild
 * their children only if the list of sections differs, and otherwise just move the highlight.
 * Scrolling to the current entry is queued to the event loop, so it runs against finished layouts
 * and looks the entry up at that time. The corner radius handed to the containers shapes only the
 * ground they paint.
 */
#include "shell/settings_nav.h"

#include "theme/app_colors.h"
#include "theme/app_text.h"
#include "theme/content_column.h"
#include "theme/icon_painter.h"
#include "widgets/app_theme.h"
#include "widgets/bare_layout.h"
#include "widgets/modal_close_button.h"
#include "widgets/shared_text.h"
#include "widgets/styled_text.h"
#include "widgets/toolbar_search.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>

namespace {

// Shared by tabs and rail rows, so both give way equally under a press.
constexpr qreal pressShrink = 0.97;
// The rail row's tint is drawn with 10-pixel corners too, so change the two together.
constexpr qreal ringRadius = 10;
// Used for the column's left margin, the list's right margin and twice in fitWidth(); the width
// sum holds only while all of them agree.
constexpr int railInset = 8;
constexpr int searchInset = 2;
constexpr int revealMargin = 12;   // a current row scrolled into view keeps this much of the list beyond it

// The card's rounded corners on the sides named, so a ground painted here stays inside them.
QPainterPath cornered(const QRectF& box, qreal radius, bool topLeft, bool topRight, bool bottomLeft) {
    // The outline runs clockwise from the left edge. The bottom right corner has no flag and stays
    // square. Without a radius a plain rectangle is enough.
    QPainterPath path;
    if (radius <= 0) {
        path.addRect(box);
        return path;
    }
    const qreal d = 2 * radius;
    path.moveTo(box.left(), box.top() + (topLeft ? radius : 0));
    // Qt measures arc angles counter-clockwise from three o'clock, so 180 with a sweep of -90 goes
    // from the left edge up to the top. With a radius of 20 the arc's box is 40 by 40, set into
    // the corner.
    if (topLeft) path.arcTo(QRectF(box.left(), box.top(), d, d), 180, -90);
    path.lineTo(box.right() - (topRight ? radius : 0), box.top());
    if (topRight) path.arcTo(QRectF(box.right() - d, box.top(), d, d), 90, -90);
    path.lineTo(box.right(), box.bottom());
    path.lineTo(box.left() + (bottomLeft ? radius : 0), box.bottom());
    // Starts at the bottom (270) and sweeps to the left edge (180); closing the path then draws
    // the left side.
    if (bottomLeft) path.arcTo(QRectF(box.left(), box.bottom() - d, d, d), 270, -90);
    path.closeSubpath();
    return path;
}

}  // namespace

// The callback is moved into the tap action, which reads section_ at the tap. Tapping does not
// mark the tab itself; that waits for setCurrent().
SettingsTab::SettingsTab(SettingsSection section, PickSection onPick, QWidget* parent)
    : PressScale(pressShrink, parent), section_(section) {
    setSemanticLabel(SettingsSections::label(section));
    setFocusRadius(ringRadius);
    setSelected(false);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setTapAction([this, onPick = std::move(onPick)] { onPick(section_); });
}

// The early return spares a repaint, since setSections calls this on each tab, changed or not.
void SettingsTab::setCurrent(bool current) {
    if (current == current_) return;
    current_ = current;
    setSelected(current);
    update();
}

// Rounded up so the label is not cut by a fraction of a pixel: an advance of 50.3 plus 12 on
// either side is 74.3, giving 75.
QSize SettingsTab::faceSizeHint() const {
    const AppTextStyle style = AppText::label().withSize(fontSize);
    return {int(std::ceil(style.advance(SettingsSections::label(section_)) + 2 * paddingX)), int(height)};
}

void SettingsTab::paintFace(QPainter& painter, const QRectF& face) {
    const AppTextStyle style =
        AppText::label().withSize(fontSize).withColor(current_ ? AppColors::accent() : AppColors::textSecondary());
    // The label leaves out the bottom 2 pixels whether the tab is current or not, so it does not
    // shift when the underline appears there.
    style.drawLine(painter, face.adjusted(paddingX, 0, -paddingX, -2), SettingsSections::label(section_),
                   Qt::AlignCenter);
    if (current_) painter.fillRect(QRectF(face.left(), face.bottom() - 2, face.width(), 2), AppColors::accent());
}

SettingsRailRow::SettingsRailRow(SettingsSection section, PickSection onPick, QWidget* parent)
    : PressScale(pressShrink, parent), section_(section) {
    setSemanticLabel(SettingsSections::label(section));
    setFocusRadius(ringRadius);
    setSelected(false);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setTapAction([this, onPick = std::move(onPick)] { onPick(section_); });
}

void SettingsRailRow::setCurrent(bool current) {
    if (current == current_) return;
    current_ = current;
    setSelected(current);
    update();
}

// The taller of icon and text line decides the height: a line of 18.2 gives 36.2, rounded up to
// 37. The width of 100 is only a hint, as the Expanding policy lets the row fill the list.
QSize SettingsRailRow::faceSizeHint() const {
    return {100, int(std::ceil(std::max<qreal>(iconSize, labelStyle().lineHeight()) + 18))};
}

AppTextStyle SettingsRailRow::labelStyle() { return AppText::label().withSize(13); }

// Must add up the same parts that labelBox() takes away: 10 + 15 + 10 before the label and 10
// after it, so 45 plus the label's advance.
int SettingsRailRow::naturalWidth(SettingsSection section) {
    return int(std::ceil(iconInset + iconSize + labelGap + labelStyle().advance(SettingsSections::label(section)) + labelEnd));
}

// In a face 196 wide starting at 0, the label begins at 35 and has 196 - 10 - 35 = 151 pixels.
QRectF SettingsRailRow::labelBox(const QRectF& face) {
    const qreal left = face.left() + iconInset + iconSize + labelGap;
    return {left, face.top(), face.right() - labelEnd - left, face.height()};
}

void SettingsRailRow::paintFace(QPainter& painter, const QRectF& face) {
    // The save and restore pair keeps the antialiasing, pen and brush set here from leaking into
    // whatever is painted next with this painter.
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    if (current_) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(AppColors::accentSoft());
        painter.drawRoundedRect(face, 10, 10);
    }
    const QRectF icon(face.left() + iconInset, face.center().y() - iconSize / 2, iconSize, iconSize);
    IconPainter::paint(painter, SettingsSections::icon(section_), icon,
                       current_ ? AppColors::accent() : AppColors::textSecondary(), std::nullopt,
                       current_ ? AppColors::accentSubtleSolid() : AppColors::navSurface());
    const AppTextStyle style = labelStyle().withColor(current_ ? AppColors::accent() : AppColors::textPrimary());
    style.drawLine(painter, labelBox(face), SettingsSections::label(section_), Qt::AlignLeft | Qt::AlignVCenter);
    painter.restore();
}

// Builds both forms of the bar at once, the gap for the wide dialog and the strip for the narrow
// one. The tabs come later, from setSections.
SettingsTitleBar::SettingsTitleBar(PickSection onPick, QWidget* parent) : QWidget(parent), onPick_(std::move(onPick)) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(18, 12, 12, 0);
    column->setSpacing(0);
    auto* row = new QHBoxLayout;
    row->setContentsMargins(0, 0, 0, 0);
    auto* heading = new StyledText(QStringLiteral("Settings"), [] { return AppText::headingSm(); });
    row->addWidget(heading, 1, Qt::AlignVCenter);
    row->addWidget(new ModalCloseButton(QStringLiteral("Close settings")), 0, Qt::AlignVCenter);
    column->addLayout(row);
    gap_ = new QWidget;
    gap_->setFixedHeight(12);
    column->addWidget(gap_);

    auto* tabs = new QWidget;
    tabRow_ = new QHBoxLayout(tabs);
    tabRow_->setContentsMargins(0, 0, 0, 0);
    tabRow_->setSpacing(2);
    // The trailing stretch keeps the tabs to the left; setSections inserts them in front of it by
    // index.
    tabRow_->addStretch(1);
    // The strip scrolls with the wheel and with focus, with no bar: one would cover the tabs.
    strip_ = clearScroll(tabs);
    strip_->setFixedHeight(int(SettingsTab::height));
    strip_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Two filters on purpose: the viewport gets the wheel events, while the tabs' own widget
    // reports when its size changes.
    strip_->viewport()->installEventFilter(this);
    tabs->installEventFilter(this);
    column->addWidget(strip_);
    // Needs gap_ and strip_ to exist, so it comes last.
    setNarrow(false);
}

// Gap and strip take turns below the heading. A reveal asked while the strip is hidden is dropped,
// so showing the strip has to ask again.
void SettingsTitleBar::setNarrow(bool narrow) {
    gap_->setVisible(!narrow);
    strip_->setVisible(narrow);
    if (narrow) revealCurrent();
}

void SettingsTitleBar::setSections(const QList<SettingsSection>& shown, SettingsSection current) {
    QList<SettingsSection> have;
    for (SettingsTab* tab : tabs_) have << tab->section();
    // With an equal list the tabs survive, so a plain change of section deletes nothing and only
    // moves the underline.
    if (have != shown) {
        qDeleteAll(tabs_);
        tabs_.clear();
        for (int i = 0; i < shown.size(); ++i) {
            auto* tab = new SettingsTab(shown[i], onPick_);
            tabRow_->insertWidget(i, tab);
            tabs_ << tab;
        }
    }
    for (SettingsTab* tab : tabs_) tab->setCurrent(tab->section() == current);
    revealCurrent();
}

SettingsTab* SettingsTitleBar::currentTab() const {
    for (SettingsTab* tab : tabs_)
        if (tab->isCurrent()) return tab;
    // Reached when there are no tabs or the current section is not among those shown.
    return nullptr;
}

void SettingsTitleBar::revealCurrent() {
    // Queued: the tabs have their places only once the strip's layout has run.
    QMetaObject::invokeMethod(this, [this] {
        // Looked up when the queued call runs, not when it was asked: setSections may have deleted
        // the earlier tabs in between.
        SettingsTab* tab = currentTab();
        if (!tab || !strip_->isVisibleTo(this)) return;
        // Applies any pending layout now, otherwise the scroll would aim at stale positions. The
        // 24 keeps some of the neighbouring tab in view.
        if (QLayout* layout = strip_->widget()->layout()) layout->activate();
        strip_->ensureWidgetVisible(tab, 24, 0);
    }, Qt::QueuedConnection);
}

void SettingsTitleBar::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    revealCurrent();
}

bool SettingsTitleBar::eventFilter(QObject* watched, QEvent* event) {
    // A plain wheel turns the strip sideways: it has no height to scroll.
    if (watched == strip_->viewport() && event->type() == QEvent::Wheel) {
        auto* wheel = static_cast<QWheelEvent*>(event);
        // Pixel deltas are finer but not every device sends them, so a null one falls back to the
        // angle delta. A sideways movement wins over a vertical one.
        const QPoint delta = wheel->pixelDelta().isNull() ? wheel->angleDelta() : wheel->pixelDelta();
        const int step = delta.x() != 0 ? delta.x() : delta.y();
        if (step != 0) {
            QScrollBar* bar = strip_->horizontalScrollBar();
            // Wheel down gives a negative step: from 0, a step of -120 moves the bar to 120,
            // towards the later tabs. The scroll bar clamps the value, and the event is consumed
            // even at either end.
            bar->setValue(bar->value() - step);
            return true;
        }
    }
    // The tabs' widget changes size when tabs are added or their text grows, which can push the
    // current one out of view.
    if (watched == strip_->widget() && event->type() == QEvent::Resize) revealCurrent();
    return QWidget::eventFilter(watched, event);
}

void SettingsTitleBar::setCornerRadius(qreal radius) {
    radius_ = radius;
    update();
}

void SettingsTitleBar::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF box = rect();
    // Only the top corners are rounded, as the rail or body continues below.
    p.fillPath(cornered(box, radius_, true, true, false), AppColors::sheen(AppColors::navSurface(), 0.02));
    p.fillRect(QRectF(0, height() - 1, width(), 1), AppColors::divider());
}

SettingsRail::SettingsRail(SharedText* controller, std::function<void(const QString&)> onSearch, PickSection onPick,
                           QWidget* parent)
    : QWidget(parent), onPick_(std::move(onPick)) {
    auto* column = new QVBoxLayout(this);
    // 8 inside on either side; the 1-pixel line on the right is the outermost of those 8, where
    // only the floating scroll bar's outer gap reaches.
    column->setContentsMargins(railInset, 12, 0, 12);
    column->setSpacing(0);
    ToolbarSearch::Options options;
    options.controller = controller;
    options.hint = QStringLiteral("Search settings");
    options.onChanged = onSearch;
    // Clearing goes through the same callback as typing, with an empty text.
    options.onClear = [onSearch] { onSearch(QString()); };
    search_ = new ToolbarSearch(options);
    auto* searchRow = new QHBoxLayout;
    // The column has no right margin, so the rail's 8 is added here: 8 + 2 on the left equals 2 +
    // 8 on the right.
    searchRow->setContentsMargins(searchInset, 0, searchInset + railInset, 4);
    searchRow->addWidget(search_);
    column->addLayout(searchRow);

    auto* list = new QWidget;
    list_ = new QVBoxLayout(list);
    list_->setContentsMargins(0, 0, railInset, 0);
    list_->setSpacing(0);
    scroll_ = clearScroll(list);
    // The thin bar fits in the list's right inside, so the rows keep their width whether the
    // list scrolls or not.
    scroll_->verticalScrollBar()->setProperty(AppTheme::scrollBarFloatsProperty, true);
    column->addWidget(scroll_, 1);
    fitWidth();
}

// Every section counts, listed or not, so a search does not change the rail's width; only a
// larger text scale makes it wider.
void SettingsRail::fitWidth() {
    int widest = 0;
    // Walks the enum by number, so the values must stay contiguous with developer last; a section
    // added after it would not be measured.
    for (int i = 0; i <= int(SettingsSection::developer); ++i)
        widest = std::max(widest, SettingsRailRow::naturalWidth(SettingsSection(i)));
    // A widest row of 190 needs 206 and leaves the rail at 212; one of 200 makes it 216.
    setFixedWidth(std::max(leastWidth, railInset + widest + railInset));
}

bool SettingsRail::event(QEvent* event) {
    if (event->type() == AppTheme::rebuildEvent()) fitWidth();   // the labels follow the text scale
    return QWidget::event(event);
}

void SettingsRail::setSections(const QList<SettingsSection>& listed, SettingsSection current, const QString& searchText) {
    search_->setText(searchText);
    // The second half covers a first call with an empty list: it equals the initial listed_, yet
    // "Nothing matches" still has to be built. After that the layout is no longer empty.
    const bool rebuilt = listed != listed_ || (rows_.isEmpty() && list_->count() == 0);
    // Only a new current section or a new list moves the list: a scroll of the user's stays.
    const bool moved = current_ != current;
    if (rebuilt) {
        listed_ = listed;
        // The rows belong to the layout emptied next, so the pointers are dropped first. Spacers
        // have no widget, and deleting null does nothing.
        rows_.clear();
        while (QLayoutItem* item = list_->takeAt(0)) {
            delete item->widget();
            delete item;
        }
        if (listed.isEmpty()) {
            auto* none = new StyledText(QStringLiteral("Nothing matches"), [] { return AppText::footnote(); }, true);
            list_->addWidget(padded(none, QMargins(10, 10, 10, 0)));
        }
        QString group;
        for (SettingsSection section : listed) {
            const QString next = SettingsSections::group(section);
            // A caption appears whenever the group differs from the previous section's, so
            // sections of one group must be adjacent or its caption repeats.
            if (next != group) {
                auto* caption = new StyledText(next, [] { return AppText::eyebrow(); });
                list_->addWidget(padded(caption, QMargins(10, group.isEmpty() ? 10 : 14, 10, 6)));
                group = next;
            }
            auto* row = new SettingsRailRow(section, onPick_);
            list_->addWidget(row);
            list_->addSpacing(2);
            rows_ << row;
        }
        list_->addStretch(1);
    }
    for (SettingsRailRow* row : rows_) row->setCurrent(row->section() == current);
    // Assigned after `moved` was worked out, and before the queued reveal reads it. Being
    // optional, it starts empty, so the first call counts as a move.
    current_ = current;
    if (rebuilt || moved) {
        revealPending_ = true;
        revealCurrent();
    }
}

// A reveal asked before the rail had its height waits for it; later resizes keep the user's scroll.
void SettingsRail::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    if (revealPending_) revealCurrent();
}

// Finds the row when the queued call runs, as rows may have been rebuilt since. The request stays
// pending until the row lies wholly inside the viewport; if the search has hidden the current
// section, no row is found and it stays pending as well.
void SettingsRail::revealCurrent() {
    QMetaObject::invokeMethod(this, [this] {
        for (SettingsRailRow* row : std::as_const(rows_)) {
            if (row->section() != current_) continue;
            if (QLayout* layout = scroll_->widget()->layout()) layout->activate();
            scroll_->ensureWidgetVisible(row, 0, revealMargin);
            const QRect shown(row->mapTo(scroll_->viewport(), QPoint(0, 0)), row->size());
            if (scroll_->viewport()->rect().contains(shown)) revealPending_ = false;
        }
    }, Qt::QueuedConnection);
}

void SettingsRail::setCornerRadius(qreal radius) {
    radius_ = radius;
    update();
}

void SettingsRail::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // Only the bottom left corner is rounded: the title bar lies above and the body to the right.
    p.fillPath(cornered(rect(), radius_, false, false, true), AppColors::navSurface());
    p.fillRect(QRectF(width() - 1, 0, 1, height()), AppColors::divider());
}
