#include "widgets/sidebar_phone_list.h"

#include "theme/app_colors.h"
#include "theme/app_icons.h"
#include "theme/app_text.h"
#include "theme/curves.h"
#include "theme/icon_painter.h"
#include "theme/indicator_styles.h"
#include "theme/press_style.h"
#include "util/clock.h"
#include "widgets/app_theme.h"
#include "widgets/device_drag.h"
#include "widgets/phone_status_mark.h"
#include "widgets/phone_time_left.h"
#include "widgets/setting_up_line.h"
#include "widgets/tween.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QResizeEvent>
#include <QScrollBar>
#include <QStyledItemDelegate>
#include <QVariantAnimation>

#include <algorithm>
#include <array>
#include <cmath>

namespace {

constexpr qreal draggedOpacity = 0.45;   // the row a drag carries stays in place, faded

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
constexpr std::chrono::milliseconds selectedFade{120};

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
        if (phone.id == list->draggedId()) p.setOpacity(draggedOpacity);
        const QRectF box = SidebarPhoneList::rowBox(option.rect);
        const bool pressed = list->pressedRow() == row;
        if (pressed) {
            p.translate(box.center());
            p.scale(rowPressFactor, rowPressFactor);
            p.translate(-box.center());
        }
        const auto& press = style::Press::standard();
        const bool hovered = option.state & QStyle::State_MouseOver;
        if (const qreal chosen = list->selectedLook(phone.id); chosen > 0) {
            QColor ground = AppColors::accentSoft();
            ground.setAlphaF(ground.alphaF() * float(chosen));
            p.setPen(Qt::NoPen);
            p.setBrush(ground);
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
        const auto note = sidebarRowNote(phone, model.isOpening(row), list->paintedAt());
        list->noteDrawn(phone.id, note ? note->text : QString());
        if (note) {
            const QString& text = note->text;
            const AppTextStyle style = AppText::monoXs().withColor(note->color);
            // The name keeps at least a little room; the trailing text gives way past that.
            const qreal width = std::min(std::ceil(style.advance(text)), std::max<qreal>(0, right - nameLeft - 24));
            style.drawLine(p, QRectF(right - width, content.top(), width, content.height()), text,
                           Qt::AlignRight | Qt::AlignVCenter);
            right -= width + rowTrailingGap;
        }
        const bool provisioning = phone.status == DeviceStatus::provisioning;
        // The name the user gave the phone: what does not fit is cut, the row keeps its figures.
        rowNameStyle(provisioning).drawLine(p, QRectF(nameLeft, content.top(), std::max<qreal>(0, right - nameLeft), content.height()),
                                         phone.name, Qt::AlignLeft | Qt::AlignVCenter, AppTextStyle::Elision::byDesign);
        p.restore();
    }
};

}  // namespace

std::optional<SidebarRowNote> sidebarRowNote(const RozorOdive& phone, bool opening) {
    return sidebarRowNote(phone, opening, Clock::current().now());
}

std::optional<SidebarRowNote> sidebarRowNote(const RozorOdive& phone, bool opening, const QDateTime& now) {
    if (opening) return SidebarRowNote{QStringLiteral("Opening…"), AppColors::accent()};
    if (phone.status == DeviceStatus::provisioning)
        return SidebarRowNote{SettingUpLine::words(phone), style::SettingUpLine::standard().color.resolve()};
    if (auto left = PhoneTimeLeft::of(phone, now)) return SidebarRowNote{left->text, left->color()};
    return std::nullopt;
}

// ---- The model

SidebarPhoneModel::Entry SidebarPhoneModel::entryOf(const RozorOdive& phone) {
    return {phone, PhoneQuery::keysOf(phone, PhoneQuery::sidebar.fields)};
}

// Only what a row shows or searches; the rest of the record is read from the state when used.
bool SidebarPhoneModel::sameLook(const RozorOdive& a, const RozorOdive& b) {
    return a.id == b.id && a.name == b.name && a.deviceCode == b.deviceCode && a.plan.name == b.plan.name &&
           a.status == b.status && a.setUpProgress == b.setUpProgress && a.settingUp == b.settingUp &&
           a.daysLeft == b.daysLeft && a.paidUntil == b.paidUntil;
}

const RozorOdive& SidebarPhoneModel::phoneAt(int row) const { return entries_.find(shown_[size_t(row)])->phone; }

void SidebarPhoneModel::setPhones(const QList<RozorOdive>& phones) {
    bool sameOrder = order_.size() == size_t(phones.size());
    for (qsizetype i = 0; sameOrder && i < phones.size(); ++i) sameOrder = order_[size_t(i)] == phones[i].id;
    QStringList changed;
    bool keysChanged = false;
    const auto take = [&](const RozorOdive& phone, Entry& entry) {
        if (sameLook(entry.phone, phone)) return;
        if (!PhoneQuery::sameKeys(entry.phone, phone, PhoneQuery::sidebar.fields)) {
            entry = entryOf(phone);
            keysChanged = true;
        } else {
            entry.phone = phone;
        }
        changed << phone.id;
    };
    if (sameOrder) {
        for (const RozorOdive& phone : phones) take(phone, *entries_.find(phone.id));
        if (keysChanged && !query_.isEmpty()) showRows(wantedRows());
    } else {
        // New phones join the entries first; the gone ones stay until their rows are removed,
        // so a view that asks about a row before it goes gets an answer.
        QSet<QString> present;
        std::vector<QString> order;
        order.reserve(size_t(phones.size()));
        for (const RozorOdive& phone : phones) {
            if (present.contains(phone.id)) continue;   // listed twice: shown once
            present.insert(phone.id);
            order.push_back(phone.id);
            if (auto at = entries_.find(phone.id); at != entries_.end())
                take(phone, *at);
            else
                entries_.insert(phone.id, entryOf(phone));
        }
        order_ = std::move(order);
        showRows(wantedRows());
        for (auto at = entries_.begin(); at != entries_.end();)
            at = present.contains(at.key()) ? std::next(at) : entries_.erase(at);
    }
    for (const QString& id : changed) changedRow(id);
    emit phonesSet();
}

void SidebarPhoneModel::updatePhones(const QList<const RozorOdive*>& phones) {
    QStringList changed;
    bool keysChanged = false;
    for (const RozorOdive* phone : phones) {
        const auto at = entries_.find(phone->id);
        if (at == entries_.end() || sameLook(at->phone, *phone)) continue;
        if (!PhoneQuery::sameKeys(at->phone, *phone, PhoneQuery::sidebar.fields)) {
            *at = entryOf(*phone);
            keysChanged = true;
        } else {
            at->phone = *phone;
        }
        changed << phone->id;
    }
    if (keysChanged && !query_.isEmpty()) showRows(wantedRows());
    for (const QString& id : changed) changedRow(id);
    emit phonesSet();
}

void SidebarPhoneModel::setSearch(const QString& text) {
    PhoneQuery query(text, PhoneQuery::sidebar);
    if (query.text() == query_.text()) return;
    query_ = std::move(query);
    std::vector<QString> wanted = wantedRows();
    // The same rows for another search are shown from their top all the same.
    if (wanted == shown_) return emit searched();
    // The views hear of it before the rows change, while they can still read the old ones.
    beginResetModel();
    shown_ = std::move(wanted);
    rowsChanged_ = true;
    endResetModel();
    emit searched();
}

std::vector<QString> SidebarPhoneModel::wantedRows() const {
    std::vector<QString> wanted;
    wanted.reserve(order_.size());
    for (const QString& id : order_)
        if (entryMatches(*entries_.find(id))) wanted.push_back(id);
    return wanted;
}

void SidebarPhoneModel::showRows(std::vector<QString> wanted) {
    if (wanted == shown_) return;
    const QSet<QString> keep(wanted.begin(), wanted.end());
    // Gone rows, a run at a time from the end, so the rows before a run keep their numbers.
    for (int row = int(shown_.size()) - 1; row >= 0;) {
        if (keep.contains(shown_[size_t(row)])) {
            --row;
            continue;
        }
        const int last = row;
        while (row >= 0 && !keep.contains(shown_[size_t(row)])) --row;
        beginRemoveRows({}, row + 1, last);
        shown_.erase(shown_.begin() + (row + 1), shown_.begin() + (last + 1));
        rowsChanged_ = true;
        endRemoveRows();
    }
    // The rows that stay, in their new order.
    const QSet<QString> had(shown_.begin(), shown_.end());
    std::vector<QString> staying;
    staying.reserve(shown_.size());
    for (const QString& id : wanted)
        if (had.contains(id)) staying.push_back(id);
    if (staying != shown_) {
        emit layoutAboutToBeChanged({}, QAbstractItemModel::VerticalSortHint);
        const QModelIndexList before = persistentIndexList();
        QStringList ids;
        for (const QModelIndex& index : before) ids << (index.isValid() ? idAt(index.row()) : QString());
        shown_ = std::move(staying);
        rowsChanged_ = true;
        for (qsizetype i = 0; i < before.size(); ++i) {
            const int row = rowOf(ids[i]);
            changePersistentIndex(before[i], row >= 0 ? index(row) : QModelIndex());
        }
        emit layoutChanged({}, QAbstractItemModel::VerticalSortHint);
    }
    // New rows, a run at a time in order: the rows before each run are the wanted ones.
    for (size_t row = 0; row < wanted.size();) {
        if (had.contains(wanted[row])) {
            ++row;
            continue;
        }
        size_t end = row;
        while (end < wanted.size() && !had.contains(wanted[end])) ++end;
        beginInsertRows({}, int(row), int(end) - 1);
        shown_.insert(shown_.begin() + qsizetype(row), wanted.begin() + qsizetype(row), wanted.begin() + qsizetype(end));
        rowsChanged_ = true;
        endInsertRows();
        row = end;
    }
}

void SidebarPhoneModel::setMarks(const std::optional<QString>& selectedId, const QSet<QString>& inWindows,
                                 const QSet<QString>& opening) {
    QSet<QString> changed;
    const std::optional<QString> selectedBefore = selectedId_;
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
    if (selectedBefore != selectedId_) emit selectionMoved(selectedBefore);
    for (const QString& id : changed) changedRow(id);
}

void SidebarPhoneModel::changedRow(const QString& id) {
    if (const int row = rowOf(id); row >= 0) emit dataChanged(index(row), index(row));
}

int SidebarPhoneModel::rowOf(const QString& id) const {
    if (rowsChanged_) {
        rowOf_.clear();
        rowOf_.reserve(qsizetype(shown_.size()));
        for (size_t row = 0; row < shown_.size(); ++row) rowOf_.insert(shown_[row], int(row));
        rowsChanged_ = false;
    }
    return rowOf_.value(id, -1);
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
    : QListView(parent), model_(model), turn_(new QVariantAnimation(this)),
      selectIn_(new Tween(1, selectedFade, Curves::easeOut(), this)),
      selectOut_(new Tween(0, selectedFade, Curves::easeOut(), this)) {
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
    setAccessibleName(QStringLiteral("Phones"));

    turn_->setStartValue(0.0);
    turn_->setEndValue(360.0);
    turn_->setDuration(int(style::Spinner::standard().turn.count()));
    turn_->setLoopCount(-1);
    connect(turn_, &QVariantAnimation::valueChanged, this, &SidebarPhoneList::repaintTurning);
    connect(model_, &QAbstractItemModel::modelAboutToBeReset, this, [this] {
        currentBefore_ = currentIndex().isValid() ? model_->idAt(currentIndex().row()) : QString();
    });
    connect(model_, &SidebarPhoneModel::searched, this, [this] {
        // New results start at their top; the keyboard stays on its phone when it is found (rows
        // kept as they were keep it anyway).
        if (const int row = currentBefore_.isEmpty() || currentIndex().isValid() ? -1 : model_->rowOf(currentBefore_); row >= 0)
            selectionModel()->setCurrentIndex(model_->index(row), QItemSelectionModel::NoUpdate);
        currentBefore_.clear();
        doItemsLayout();
        verticalScrollBar()->setValue(0);
        rowsMoved();
    });
    // Notes drawn for rows that leave are forgotten; a row that comes back is read when drawn.
    connect(model_, &QAbstractItemModel::rowsAboutToBeRemoved, this, [this](const QModelIndex&, int first, int last) {
        for (int row = first; row <= last; ++row) drawnNotes_.remove(model_->idAt(row));
    });
    connect(model_, &QAbstractItemModel::rowsInserted, this, &SidebarPhoneList::rowsMoved);
    connect(model_, &QAbstractItemModel::rowsRemoved, this, &SidebarPhoneList::rowsMoved);
    connect(model_, &QAbstractItemModel::layoutChanged, this, &SidebarPhoneList::rowsMoved);
    connect(model_, &QAbstractItemModel::dataChanged, this, [this] {
        syncSelection();
        refreshTurning();
    });
    connect(model_, &SidebarPhoneModel::phonesSet, this, &SidebarPhoneList::refreshNotes);
    connect(model_, &SidebarPhoneModel::selectionMoved, this, &SidebarPhoneList::fadeSelection);
    connect(selectIn_, &Tween::changed, this, [this] { repaintPhone(selectedShown_); });
    connect(selectOut_, &Tween::changed, this, [this] { repaintPhone(selectedLeft_); });
    if (model_->selectedId()) selectedShown_ = *model_->selectedId();
}

SidebarPhoneList::~SidebarPhoneList() = default;

int SidebarPhoneList::rowHeight() {
    const qreal content = std::max(rowNameStyle(false).lineHeight(), PhoneStatusMark::box);
    return int(std::ceil(content + 2 * rowInsetY)) + 2 * rowMarginY;
}

QRectF SidebarPhoneList::rowBox(const QRect& itemRect) { return QRectF(itemRect).adjusted(rowMarginX, rowMarginY, -rowMarginX, -rowMarginY); }

qreal SidebarPhoneList::turnAngle() const { return turn_->state() == QAbstractAnimation::Running ? turn_->currentValue().toReal() : 0; }

qreal SidebarPhoneList::selectedLook(const QString& id) const {
    if (id == selectedShown_) return selectIn_->value();
    if (id == selectedLeft_) return selectOut_->value();
    return 0;
}

void SidebarPhoneList::fadeSelection(const std::optional<QString>& before) {
    const QString chosen = model_->selectedId().value_or(QString());
    const bool animate = isVisible();
    const qreal leaving = before ? selectedLook(*before) : 0;
    repaintPhone(selectedLeft_);
    selectedLeft_ = before.value_or(QString());
    selectedShown_ = chosen;
    selectOut_->jumpTo(leaving);
    selectOut_->animateTo(0, animate);
    selectIn_->jumpTo(0);
    selectIn_->animateTo(1, animate);
}

void SidebarPhoneList::repaintPhone(const QString& id) {
    if (id.isEmpty()) return;
    if (const int row = model_->rowOf(id); row >= 0) update(model_->index(row));
}

void SidebarPhoneList::rowsMoved() {
    syncSelection();
    refreshTurning();
}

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

std::pair<int, int> SidebarPhoneList::rowsInView() const {
    const int rows = model_->rowCount();
    // Embedded, the list is as tall as its rows: what is in view is what the tree shows of it.
    const QRect port = embedded_ ? viewport()->visibleRegion().boundingRect() : viewport()->rect();
    if (rows == 0 || port.height() <= 0) return {-1, -1};
    const QModelIndex first = indexAt(QPoint(rowMarginX, port.top()));
    int top = first.isValid() ? first.row() : 0;
    if (visualRect(model_->index(top)).top() > port.bottom()) return {-1, -1};
    int bottom = top;
    while (bottom + 1 < rows && visualRect(model_->index(bottom + 1)).top() <= port.bottom()) ++bottom;
    return {top, bottom};
}

// Every row in view is a tab stop of its own, in the order drawn; past the first or the last
// one in view the focus leaves the list.
bool SidebarPhoneList::focusNextPrevChild(bool next) {
    if (hasFocus() && currentIndex().isValid()) {
        const auto [first, last] = rowsInView();
        const int row = currentIndex().row() + (next ? 1 : -1);
        if (first >= 0 && row >= first && row <= last) {
            ringShown_ = true;
            selectionModel()->setCurrentIndex(model_->index(row), QItemSelectionModel::NoUpdate);
            scrollTo(currentIndex(), QAbstractItemView::EnsureVisible);
            viewport()->update();
            return true;
        }
    }
    return QListView::focusNextPrevChild(next);
}

// The free space after the last row belongs to the scrolled content, not to the frame: it is
// laid out as part of the contents, so the list's own scroll range, and with it whether the
// scroll bar shows, counts it. Added to the range only afterwards, rows that fit only without it
// made the list show the bar, narrow the rows, lay them out again and drop the bar, without end.
// The list asks for this on every change of a row; with nothing laid out anew the scroll bar is
// left alone, since setting its range twice over repaints it each time.
void SidebarPhoneList::updateGeometries() {
    if (embedded_) {
        const int height = model_->rowCount() * rowHeight();
        if (minimumHeight() != height || maximumHeight() != height) setFixedHeight(height);
        QListView::updateGeometries();
        return;
    }
    if (const int rows = model_->rowCount(); rows > 0) {
        const int height = rectForIndex(model_->index(rows - 1)).bottom() + 1 + endSpace;
        if (contentsSize().height() != height) resizeContents(contentsSize().width(), height);
    }
    const QSize contents = contentsSize();
    const QSize port = viewport()->size();
    if (contents == laidOutContents_ && port == laidOutViewport_) return;
    laidOutContents_ = contents;
    laidOutViewport_ = port;
    QListView::updateGeometries();
}

void SidebarPhoneList::setPressed(const QModelIndex& index) {
    if (index == pressed_) return;
    const QModelIndex before = pressed_;
    pressed_ = index;
    if (before.isValid()) update(before);
    if (index.isValid()) update(index);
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
    if (event->button() == Qt::LeftButton) {
        setPressed(at);
        pressedId_ = at.isValid() ? model_->idAt(at.row()) : QString();
        if (drag_ && at.isValid()) drag_->press(event->globalPosition().toPoint());
    }
}

void SidebarPhoneList::mouseMoveEvent(QMouseEvent* event) {
    if (drag_ && (event->buttons() & Qt::LeftButton) && drag_->move(event->globalPosition().toPoint())) {
        setPressed({});
        event->accept();
        return;
    }
    QListView::mouseMoveEvent(event);
    const QModelIndex at = indexAt(event->position().toPoint());
    viewport()->setCursor(at.isValid() ? Qt::PointingHandCursor : Qt::ArrowCursor);
    // A press dragged off its row is no tap.
    if (pressed_.isValid() && at != pressed_) setPressed({});
}

void SidebarPhoneList::mouseReleaseEvent(QMouseEvent* event) {
    if (drag_ && event->button() == Qt::LeftButton && drag_->release(event->globalPosition().toPoint())) {
        setPressed({});
        event->accept();
        return;
    }
    QListView::mouseReleaseEvent(event);
    if (event->button() != Qt::LeftButton) return;
    const QModelIndex pressed = pressed_;
    setPressed({});
    if (pressed.isValid() && indexAt(event->position().toPoint()) == pressed) open(pressed.row());
}

void SidebarPhoneList::contextMenuEvent(QContextMenuEvent* event) {
    // The right press asked already; the menu key asks here for the current row.
    event->accept();
    if (event->reason() == QContextMenuEvent::Mouse) return;
    const QModelIndex at = currentIndex();
    if (at.isValid()) askMenu(at.row(), visualRect(at).center());
}

void SidebarPhoneList::setEmbedded(bool embedded) {
    embedded_ = embedded;
    setVerticalScrollBarPolicy(embedded ? Qt::ScrollBarAlwaysOff : Qt::ScrollBarAsNeeded);
    laidOutContents_ = {};
    updateGeometries();
}

void SidebarPhoneList::setDragSource(std::optional<QString> group) {
    dragGroup_ = std::move(group);
    if (drag_) return;
    drag_ = new DeviceDragTracker(this, [this]() -> std::optional<DeviceDragTracker::Start> {
        const int row = model_->rowOf(pressedId_);
        if (row < 0) return std::nullopt;
        // A sidebar row drags its own phone only: the sidebar has no choice of phones.
        return DeviceDragTracker::Start{DeviceDrag{{pressedId_}, dragGroup_}, model_->phoneAt(row).name};
    });
    connect(drag_, &DeviceDragTracker::draggingChanged, this, [this](bool dragging) {
        draggedId_ = dragging ? pressedId_ : QString();
        viewport()->update();
    });
}

void SidebarPhoneList::paintEvent(QPaintEvent* event) {
    // In UTC: comparing a local time with the records' times asks the time zone every time.
    paintedAt_ = Clock::current().now().toUTC();
    QListView::paintEvent(event);
}

bool SidebarPhoneList::event(QEvent* event) {
    // A new text scale changes the rows' height: they are laid out again.
    if (event->type() == AppTheme::rebuildEvent()) doItemsLayout();
    return QListView::event(event);
}

void SidebarPhoneList::keyPressEvent(QKeyEvent* event) {
    // Only keys that move or act on the current row show where it is: holding Ctrl for the key
    // hints does not.
    switch (event->key()) {
    case Qt::Key_Up:
    case Qt::Key_Down:
    case Qt::Key_Home:
    case Qt::Key_End:
    case Qt::Key_PageUp:
    case Qt::Key_PageDown:
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Space:
    case Qt::Key_Menu: ringShown_ = true; break;
    default: break;
    }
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
    const Qt::FocusReason reason = event->reason();
    ringShown_ = reason == Qt::TabFocusReason || reason == Qt::BacktabFocusReason || reason == Qt::ShortcutFocusReason;
    // Tabbing in lands on the first row in view, tabbing back on the last; otherwise on the
    // row the keyboard was on, else the phone shown, else the first.
    const auto [first, last] = rowsInView();
    int row = -1;
    if (reason == Qt::TabFocusReason && first >= 0)
        row = first;
    else if (reason == Qt::BacktabFocusReason && last >= 0)
        row = last;
    else if (!currentIndex().isValid() && model_->rowCount() > 0)
        row = std::max(0, model_->selectedRow());
    if (row >= 0) selectionModel()->setCurrentIndex(model_->index(row), QItemSelectionModel::NoUpdate);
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
    if (!noteTick_) {
        noteTick_.reset(Clock::current().createTimer());
        connect(noteTick_.get(), &ClockTimer::timeout, this, &SidebarPhoneList::refreshNotes);
    }
    noteTick_->start(timeLeftCheck);
    refreshNotes();
}

void SidebarPhoneList::hideEvent(QHideEvent* event) {
    QListView::hideEvent(event);
    turn_->stop();
    if (noteTick_) noteTick_->stop();
}

// The rows are as wide as the view: rows laid out at another width follow it at once.
void SidebarPhoneList::resizeEvent(QResizeEvent* event) {
    QListView::resizeEvent(event);
    if (event->size().width() != event->oldSize().width()) doItemsLayout();
}

void SidebarPhoneList::scrollContentsBy(int dx, int dy) {
    QListView::scrollContentsBy(dx, dy);
    refreshTurning();
}

void SidebarPhoneList::refreshNotes() {
    const auto [first, last] = rowsInView();
    if (first < 0) return;
    // In UTC: comparing a local time with the records' times asks the time zone every time.
    const QDateTime now = Clock::current().now().toUTC();
    for (int row = first; row <= last; ++row) {
        const QString id = model_->idAt(row);
        const auto drawn = drawnNotes_.constFind(id);
        if (drawn == drawnNotes_.cend()) continue;   // not drawn yet: it will be read when it is
        const auto note = sidebarRowNote(model_->phoneAt(row), model_->isOpening(row), now);
        if ((note ? note->text : QString()) != *drawn) update(model_->index(row));
    }
}

// Only rows in view are looked at, so a long list costs nothing while its marks stand still.
void SidebarPhoneList::refreshTurning() {
    bool wanted = false;
    if (isVisible()) {
        const auto [first, last] = rowsInView();
        for (int row = first; first >= 0 && row <= last && !wanted; ++row)
            wanted = PhoneStatusMark::of(model_->phoneAt(row)).turns();
    }
    if (wanted && turn_->state() != QAbstractAnimation::Running)
        turn_->start();
    else if (!wanted)
        turn_->stop();
}

void SidebarPhoneList::repaintTurning() {
    const auto [first, last] = rowsInView();
    for (int row = first; first >= 0 && row <= last; ++row)
        if (PhoneStatusMark::of(model_->phoneAt(row)).turns()) update(model_->index(row));
}
