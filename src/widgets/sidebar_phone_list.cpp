#include "widgets/sidebar_phone_list.h"

#include "theme/app_colors.h"
#include "theme/app_icons.h"
#include "theme/app_text.h"
#include "theme/icon_painter.h"
#include "theme/indicator_styles.h"
#include "theme/press_style.h"
#include "widgets/phone_status_mark.h"
#include "widgets/phone_time_left.h"
#include "widgets/setting_up_line.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QStyledItemDelegate>
#include <QVariantAnimation>

#include <algorithm>
#include <array>
#include <cmath>

namespace {

constexpr int rowMarginX = 12;          // outside the row's box
constexpr int rowMarginY = 1;
constexpr qreal rowInsetX = 10;         // inside it
constexpr qreal rowInsetY = 9;
constexpr qreal rowRadius = 10;
constexpr qreal rowMarkGap = 10;
constexpr qreal rowTrailingGap = 6;
constexpr qreal rowWindowIconSize = 12;
constexpr qreal rowNameSize = 13;
constexpr qreal rowPressFactor = 0.99;

AppTextStyle rowNameStyle(bool provisioning) {
    return AppText::label().withSize(rowNameSize).withColor(provisioning ? &AppColors::textSecondary : &AppColors::textPrimary);
}

class PhoneRowDelegate final : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex&) const override {
        return {option.rect.width(), SidebarPhoneList::rowHeight()};
    }

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        const auto* list = qobject_cast<const SidebarPhoneList*>(option.widget);
        if (!list || !index.isValid()) return;
        const SidebarPhoneModel& model = *list->phoneModel();
        const int row = index.row();
        const RozorOdive& phone = model.phoneAt(row);
        QPainter& p = *painter;
        p.save();
        p.setRenderHint(QPainter::Antialiasing);
        const QRectF box = SidebarPhoneList::rowBox(option.rect);
        const bool pressed = list->pressedRow() == row;
        if (pressed) {
            p.translate(box.center());
            p.scale(rowPressFactor, rowPressFactor);
            p.translate(-box.center());
        }
        const auto& press = style::Press::standard();
        const bool hovered = option.state & QStyle::State_MouseOver;
        if (model.isSelected(row)) {
            p.setPen(Qt::NoPen);
            p.setBrush(AppColors::accentSoft());
            p.drawRoundedRect(box, rowRadius, rowRadius);
        }
        if (hovered || pressed) {
            p.setPen(Qt::NoPen);
            p.setBrush(AppColors::withAlpha(press.hoverColor.resolve(), pressed ? press.pressedAlpha : press.hoverAlpha));
            p.drawRoundedRect(box, rowRadius, rowRadius);
        }
        if (list->focusRingShown() && list->currentIndex() == index) {
            const qreal gap = -press.ringWidth / 2;
            p.setPen(QPen(press.ringColor.resolve(), press.ringWidth));
            p.setBrush(Qt::NoBrush);
            p.drawRoundedRect(box.adjusted(-gap, -gap, gap, gap), rowRadius, rowRadius);
        }

        const QRectF content = box.adjusted(rowInsetX, rowInsetY, -rowInsetX, -rowInsetY);
        const qreal mid = content.center().y();
        const qreal markSide = PhoneStatusMark::box;
        PhoneStatusMark::of(phone).paint(p, QRectF(content.left(), mid - markSide / 2, markSide, markSide),
                                         list->turnAngle());
        qreal right = content.right();
        if (model.inWindow(row)) {
            IconPainter::paint(p, AppIcons::popOut, QRectF(right - rowWindowIconSize, mid - rowWindowIconSize / 2, rowWindowIconSize,
                                                           rowWindowIconSize),
                               AppColors::accent());
            right -= rowWindowIconSize + rowTrailingGap;
        }
        const qreal nameLeft = content.left() + markSide + rowMarkGap;
        if (auto note = sidebarRowNote(phone, model.isOpening(row))) {
            const QString& text = note->text;
            const AppTextStyle style = AppText::monoXs().withColor(note->color);
            // The name keeps at least a little room; the trailing text gives way past that.
            const qreal width = std::min(std::ceil(style.advance(text)), std::max<qreal>(0, right - nameLeft - 24));
            style.drawLine(p, QRectF(right - width, content.top(), width, content.height()), text,
                           Qt::AlignRight | Qt::AlignVCenter);
            right -= width + rowTrailingGap;
        }
        const bool provisioning = phone.status == DeviceStatus::provisioning;
        rowNameStyle(provisioning).drawLine(p, QRectF(nameLeft, content.top(), std::max<qreal>(0, right - nameLeft), content.height()),
                                         phone.name);
        p.restore();
    }
};

}  // namespace

std::optional<SidebarRowNote> sidebarRowNote(const RozorOdive& phone, bool opening) {
    if (opening) return SidebarRowNote{QStringLiteral("Opening…"), AppColors::accent()};
    if (phone.status == DeviceStatus::provisioning)
        return SidebarRowNote{SettingUpLine::words(phone), style::SettingUpLine::standard().color.resolve()};
    if (auto left = PhoneTimeLeft::of(phone)) return SidebarRowNote{left->text, left->color()};
    return std::nullopt;
}

// ---- The model

bool SidebarPhoneModel::matches(const RozorOdive& phone, const QString& query) {
    if (query.isEmpty()) return true;
    return phone.name.toLower().contains(query) || phone.deviceCode.toLower().contains(query) ||
           phone.plan.name.toLower().contains(query);
}

SidebarPhoneModel::Entry SidebarPhoneModel::entryOf(const RozorOdive& phone) {
    return {phone, phone.name.toLower(), phone.deviceCode.toLower(), phone.plan.name.toLower()};
}

// Only what a row shows or searches; the rest of the record is read from the state when used.
bool SidebarPhoneModel::sameLook(const RozorOdive& a, const RozorOdive& b) {
    return a.id == b.id && a.name == b.name && a.deviceCode == b.deviceCode && a.plan.name == b.plan.name &&
           a.status == b.status && a.setUpProgress == b.setUpProgress && a.settingUp == b.settingUp &&
           a.daysLeft == b.daysLeft && a.paidUntil == b.paidUntil;
}

bool SidebarPhoneModel::entryMatches(const Entry& entry) const {
    return query_.isEmpty() || entry.nameKey.contains(query_) || entry.codeKey.contains(query_) ||
           entry.planKey.contains(query_);
}

void SidebarPhoneModel::setPhones(const QList<RozorOdive>& phones) {
    bool sameSet = qsizetype(all_.size()) == phones.size();
    for (qsizetype i = 0; sameSet && i < phones.size(); ++i) sameSet = all_[size_t(i)].phone.id == phones[i].id;
    if (!sameSet) {
        all_.clear();
        all_.reserve(size_t(phones.size()));
        indexOf_.clear();
        for (const RozorOdive& phone : phones) {
            indexOf_.insert(phone.id, int(all_.size()));
            all_.push_back(entryOf(phone));
        }
        shown_.clear();   // the rows are rebuilt whatever the query finds
        rowOfAll_.assign(all_.size(), -1);
        refilter(false);
        return;
    }
    bool keysChanged = false;
    for (qsizetype i = 0; i < phones.size(); ++i) {
        Entry& entry = all_[size_t(i)];
        const RozorOdive& phone = phones[i];
        if (sameLook(entry.phone, phone)) continue;
        const bool keys = entry.phone.name != phone.name || entry.phone.deviceCode != phone.deviceCode ||
                          entry.phone.plan.name != phone.plan.name;
        if (keys) {
            entry = entryOf(phone);
            keysChanged = true;
        } else {
            entry.phone = phone;
        }
        if (const int row = rowOfAll_[size_t(i)]; row >= 0) emit dataChanged(index(row), index(row));
    }
    if (keysChanged && !query_.isEmpty()) refilter(false);
}

void SidebarPhoneModel::setSearch(const QString& text) {
    const QString query = text.trimmed().toLower();
    if (query == query_) return;
    query_ = query;
    refilter(true);
}

void SidebarPhoneModel::refilter(bool searched) {
    std::vector<int> shown;
    shown.reserve(all_.size());
    for (size_t i = 0; i < all_.size(); ++i)
        if (entryMatches(all_[i])) shown.push_back(int(i));
    if (shown == shown_ && rowOfAll_.size() == all_.size()) return;
    beginResetModel();
    shown_ = std::move(shown);
    rowOfAll_.assign(all_.size(), -1);
    for (size_t row = 0; row < shown_.size(); ++row) rowOfAll_[size_t(shown_[row])] = int(row);
    endResetModel();
    emit rowsRebuilt(searched);
}

void SidebarPhoneModel::setMarks(const std::optional<QString>& selectedId, const QSet<QString>& inWindows,
                                 const QSet<QString>& opening) {
    QSet<QString> changed;
    if (selectedId != selectedId_) {
        if (selectedId_) changed.insert(*selectedId_);
        if (selectedId) changed.insert(*selectedId);
    }
    const std::array<const QSet<QString>*, 4> sets = {&inWindows, &inWindows_, &opening, &opening_};
    for (const QSet<QString>* set : sets)
        for (const QString& id : *set)
            if (inWindows.contains(id) != inWindows_.contains(id) || opening.contains(id) != opening_.contains(id))
                changed.insert(id);
    if (changed.isEmpty()) return;
    selectedId_ = selectedId;
    inWindows_ = inWindows;
    opening_ = opening;
    for (const QString& id : changed) changedRow(id);
}

void SidebarPhoneModel::changedRow(const QString& id) {
    if (const int row = rowOf(id); row >= 0) emit dataChanged(index(row), index(row));
}

int SidebarPhoneModel::rowOf(const QString& id) const {
    const auto at = indexOf_.constFind(id);
    return at == indexOf_.cend() ? -1 : rowOfAll_[size_t(*at)];
}

QString SidebarPhoneModel::spokenAt(int row) const {
    const RozorOdive& phone = phoneAt(row);
    QString spoken = phone.name + QStringLiteral(", ") + phone.status.label();
    if (inWindow(row)) spoken += QStringLiteral(", open in a window");
    return spoken;
}

int SidebarPhoneModel::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : int(shown_.size()); }

QVariant SidebarPhoneModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= int(shown_.size())) return {};
    switch (role) {
    case Qt::DisplayRole: return phoneAt(index.row()).name;
    case Qt::AccessibleTextRole: return spokenAt(index.row());
    case idRole: return idAt(index.row());
    default: return {};
    }
}

// ---- The view

SidebarPhoneList::SidebarPhoneList(SidebarPhoneModel* model, QWidget* parent)
    : QListView(parent), model_(model), turn_(new QVariantAnimation(this)) {
    setModel(model);
    setItemDelegate(new PhoneRowDelegate(this));
    setUniformItemSizes(true);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    setMouseTracking(true);
    viewport()->setAttribute(Qt::WA_Hover);
    viewport()->setAutoFillBackground(false);
    setAutoFillBackground(false);
    QPalette palette = this->palette();
    palette.setColor(QPalette::Base, Qt::transparent);
    setPalette(palette);
    setViewportMargins(0, 0, 0, endSpace);
    setAccessibleName(QStringLiteral("Phones"));

    turn_->setStartValue(0.0);
    turn_->setEndValue(360.0);
    turn_->setDuration(int(style::Spinner::standard().turn.count()));
    turn_->setLoopCount(-1);
    connect(turn_, &QVariantAnimation::valueChanged, this, &SidebarPhoneList::repaintTurning);
    connect(model_, &QAbstractItemModel::modelAboutToBeReset, this, [this] {
        currentBefore_ = currentIndex().isValid() ? model_->idAt(currentIndex().row()) : QString();
        scrollBefore_ = verticalScrollBar()->value();
    });
    connect(model_, &SidebarPhoneModel::rowsRebuilt, this, [this](bool searched) {
        setPressedRow(-1);
        syncSelection();
        // A phone come or gone leaves the keyboard and the scroll where they were; new search
        // results start at their top.
        if (const int row = currentBefore_.isEmpty() ? -1 : model_->rowOf(currentBefore_); row >= 0)
            selectionModel()->setCurrentIndex(model_->index(row), QItemSelectionModel::NoUpdate);
        doItemsLayout();
        verticalScrollBar()->setValue(searched ? 0 : scrollBefore_);
        refreshTurning();
    });
    connect(model_, &QAbstractItemModel::dataChanged, this, [this] {
        syncSelection();
        refreshTurning();
    });
}

int SidebarPhoneList::rowHeight() {
    const qreal content = std::max(rowNameStyle(false).lineHeight(), PhoneStatusMark::box);
    return int(std::ceil(content + 2 * rowInsetY)) + 2 * rowMarginY;
}

QRectF SidebarPhoneList::rowBox(const QRect& itemRect) { return QRectF(itemRect).adjusted(rowMarginX, rowMarginY, -rowMarginX, -rowMarginY); }

qreal SidebarPhoneList::turnAngle() const { return turn_->state() == QAbstractAnimation::Running ? turn_->currentValue().toReal() : 0; }

void SidebarPhoneList::syncSelection() {
    const int chosen = model_->selectedRow();
    const QModelIndexList selected = selectionModel()->selectedIndexes();
    if (chosen < 0) {
        if (!selected.isEmpty()) selectionModel()->clearSelection();
        return;
    }
    const QModelIndex at = model_->index(chosen);
    if (selected.size() == 1 && selected.first() == at) return;
    selectionModel()->select(at, QItemSelectionModel::ClearAndSelect);
}

// Clicks and keys move the current row only: the selection is the phone the pane shows.
QItemSelectionModel::SelectionFlags SidebarPhoneList::selectionCommand(const QModelIndex&, const QEvent*) const {
    return QItemSelectionModel::NoUpdate;
}

void SidebarPhoneList::setPressedRow(int row) {
    if (row == pressedRow_) return;
    const int before = pressedRow_;
    pressedRow_ = row;
    for (int changed : {before, row})
        if (changed >= 0 && changed < model_->rowCount()) update(model_->index(changed));
}

void SidebarPhoneList::mousePressEvent(QMouseEvent* event) {
    const QModelIndex at = indexAt(event->position().toPoint());
    if (event->button() == Qt::RightButton) {
        event->accept();
        if (at.isValid()) {
            setCurrentIndex(at);
            askMenu(at.row(), event->position().toPoint());
        }
        return;
    }
    QListView::mousePressEvent(event);
    ringShown_ = false;
    if (event->button() == Qt::LeftButton) setPressedRow(at.isValid() ? at.row() : -1);
}

void SidebarPhoneList::mouseMoveEvent(QMouseEvent* event) {
    QListView::mouseMoveEvent(event);
    const bool overRow = indexAt(event->position().toPoint()).isValid();
    viewport()->setCursor(overRow ? Qt::PointingHandCursor : Qt::ArrowCursor);
    // A press dragged off its row is no tap.
    if (pressedRow_ >= 0 && indexAt(event->position().toPoint()).row() != pressedRow_) setPressedRow(-1);
}

void SidebarPhoneList::mouseReleaseEvent(QMouseEvent* event) {
    QListView::mouseReleaseEvent(event);
    if (event->button() != Qt::LeftButton) return;
    const int row = pressedRow_;
    setPressedRow(-1);
    if (row >= 0 && indexAt(event->position().toPoint()).row() == row) open(row);
}

void SidebarPhoneList::contextMenuEvent(QContextMenuEvent* event) {
    // The right press asked already; the menu key asks here for the current row.
    event->accept();
    if (event->reason() == QContextMenuEvent::Mouse) return;
    const QModelIndex at = currentIndex();
    if (at.isValid()) askMenu(at.row(), visualRect(at).center());
}

void SidebarPhoneList::keyPressEvent(QKeyEvent* event) {
    ringShown_ = true;
    const QModelIndex at = currentIndex();
    switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Space:
        if (event->modifiers() & ~Qt::KeypadModifier) break;
        event->accept();
        if (at.isValid()) open(at.row());
        return;
    default: break;
    }
    QListView::keyPressEvent(event);
    viewport()->update();
}

void SidebarPhoneList::focusInEvent(QFocusEvent* event) {
    QListView::focusInEvent(event);
    ringShown_ = event->reason() == Qt::TabFocusReason || event->reason() == Qt::BacktabFocusReason ||
                 event->reason() == Qt::ShortcutFocusReason;
    // Tabbing in lands on the phone shown, else the first.
    if (!currentIndex().isValid() && model_->rowCount() > 0) {
        const int row = std::max(0, model_->selectedRow());
        selectionModel()->setCurrentIndex(model_->index(row), QItemSelectionModel::NoUpdate);
    }
    viewport()->update();
}

void SidebarPhoneList::focusOutEvent(QFocusEvent* event) {
    QListView::focusOutEvent(event);
    viewport()->update();
}

void SidebarPhoneList::open(int row) {
    if (row < 0 || row >= model_->rowCount()) return;
    const QString id = model_->idAt(row);
    if (onOpen) onOpen(id);
}

void SidebarPhoneList::askMenu(int row, QPoint viewportPosition) {
    if (row < 0 || row >= model_->rowCount()) return;
    const QString id = model_->idAt(row);
    if (onMenu) onMenu(id, viewport()->mapTo(window(), viewportPosition));
}

void SidebarPhoneList::showEvent(QShowEvent* event) {
    QListView::showEvent(event);
    refreshTurning();
}

void SidebarPhoneList::hideEvent(QHideEvent* event) {
    QListView::hideEvent(event);
    turn_->stop();
}

void SidebarPhoneList::scrollContentsBy(int dx, int dy) {
    QListView::scrollContentsBy(dx, dy);
    refreshTurning();
}

// Only rows in view are looked at, so a long list costs nothing while its marks stand still.
void SidebarPhoneList::refreshTurning() {
    bool wanted = false;
    if (isVisible()) {
        const int rows = model_->rowCount();
        const QModelIndex first = indexAt(QPoint(0, 0));
        for (int row = first.isValid() ? first.row() : 0; row < rows && !wanted; ++row) {
            if (visualRect(model_->index(row)).top() > viewport()->height()) break;
            wanted = PhoneStatusMark::of(model_->phoneAt(row)).turns();
        }
    }
    if (wanted && turn_->state() != QAbstractAnimation::Running)
        turn_->start();
    else if (!wanted)
        turn_->stop();
}

void SidebarPhoneList::repaintTurning() {
    const int rows = model_->rowCount();
    const QModelIndex first = indexAt(QPoint(0, 0));
    for (int row = first.isValid() ? first.row() : 0; row < rows; ++row) {
        const QRect rect = visualRect(model_->index(row));
        if (rect.top() > viewport()->height()) break;
        if (PhoneStatusMark::of(model_->phoneAt(row)).turns()) viewport()->update(rect);
    }
}
