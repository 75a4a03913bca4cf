#include "widgets/sidebar_group_tree.h"

#include "state/app_scope.h"
#include "state/app_state.h"
#include "state/phones_area.h"
#include "state/preferences_area.h"
#include "theme/app_colors.h"
#include "theme/app_icon.h"
#include "theme/app_icons.h"
#include "theme/app_text.h"
#include "theme/content_column.h"
#include "theme/curves.h"
#include "theme/icon_painter.h"
#include "util/clock.h"
#include "util/detach.h"
#include "widgets/after_frame.h"
#include "widgets/app_sidebar.h"
#include "widgets/app_text_button.h"
#include "widgets/device_drag.h"
#include "widgets/group_colors.h"
#include "widgets/group_naming.h"
#include "widgets/rune_limit.h"
#include "widgets/sidebar_phone_list.h"
#include "widgets/styled_text.h"
#include "widgets/tween.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPainter>
#include <QScrollBar>
#include <QVBoxLayout>

namespace {

const QString treeArea = QStringLiteral("sidebar[groups]");
const QString ungroupedKey = QStringLiteral("_ungrouped");
const QString allKey = QStringLiteral("_all");
constexpr std::chrono::milliseconds groupFade{120};
constexpr qreal groupRadius = 10;
constexpr int groupMarginX = 12;
constexpr int groupMarginY = 1;
constexpr qreal groupPressFactor = 0.99;
constexpr qreal chevronSize = 12;
constexpr qreal groupIconSize = 15;
constexpr qreal nameSize = 13;
constexpr int treeEndSpace = 12;
constexpr qreal hintSize = 11.5;
constexpr qreal hintLineHeight = 1.45;
constexpr qreal fieldRadius = 6;

}  // namespace

// ---- GroupNameField

GroupNameField::GroupNameField(const QString& name, Finish onFinish, QWidget* parent)
    : QWidget(parent), editor_(new QLineEdit(this)), onFinish_(std::move(onFinish)) {
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(6, 5, 6, 5);
    layout->addWidget(editor_);
    editor_->setFrame(false);
    editor_->setPlaceholderText(QStringLiteral("Group name"));
    editor_->setAccessibleName(QStringLiteral("Group name"));
    editor_->setFont(AppText::label().withSize(nameSize).font());
    editor_->setAttribute(Qt::WA_MacShowFocusRect, false);
    QPalette palette = editor_->palette();
    palette.setColor(QPalette::Base, Qt::transparent);
    palette.setColor(QPalette::Text, AppColors::textPrimary());
    editor_->setPalette(palette);
    editor_->setText(RuneLimit::cut(name, maxRunes));
    editor_->selectAll();
    editor_->installEventFilter(this);
    // Counted in runes, not UTF-16 units: a pasted name is cut without splitting a character.
    connect(editor_, &QLineEdit::textChanged, this, [this](const QString& text) {
        if (RuneLimit::lengthOf(text) <= maxRunes) return;
        editor_->setText(RuneLimit::cut(text, maxRunes));
    });
    connect(editor_, &QLineEdit::textEdited, this, [this] { engaged_ = true; });
    setFocusProxy(editor_);
    QPointer<QLineEdit> editor(editor_);
    afterNextFrame(this, [editor] {
        if (editor && editor->isVisible()) editor->setFocus(Qt::OtherFocusReason);
    });
}

GroupNameField::~GroupNameField() {
    editor_->removeEventFilter(this);
    // Taken away while still open (its row rebuilt, the sidebar closed): as if the focus left.
    // A field nobody used has no name to give: its text is the one shown when it opened, which
    // may be out of date by now.
    finish(engaged_ ? std::optional(editor_->text()) : std::nullopt);
}

void GroupNameField::finish(std::optional<QString> name) {
    if (finished_) return;
    finished_ = true;
    const Finish done = onFinish_;   // the call may take us away
    if (done) done(std::move(name));
}

bool GroupNameField::eventFilter(QObject* watched, QEvent* event) {
    if (watched == editor_) {
        switch (event->type()) {
        case QEvent::ShortcutOverride:
            // Escape cancels the naming only: the window's own Escape must not see it.
            if (static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape) {
                event->accept();
                return true;
            }
            break;
        case QEvent::KeyPress: {
            const int key = static_cast<QKeyEvent*>(event)->key();
            if (key == Qt::Key_Escape) {
                finish(std::nullopt);
                return true;
            }
            if (key == Qt::Key_Return || key == Qt::Key_Enter) {
                finish(editor_->text());
                return true;
            }
            break;
        }
        case QEvent::FocusIn: engaged_ = true; break;
        case QEvent::FocusOut:
            if (!finished_ && static_cast<QFocusEvent*>(event)->reason() != Qt::PopupFocusReason) finish(editor_->text());
            break;
        default: break;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void GroupNameField::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(AppColors::accent(), 1));
    p.setBrush(AppColors::surface1());
    p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), fieldRadius, fieldRadius);
}

// ---- SidebarGroup

SidebarGroup::SidebarGroup(QWidget* parent)
    : PressScale(groupPressFactor, parent), ground_(new Tween(0, groupFade, Curves::easeOut(), this)),
      dropEdge_(new Tween(0, groupFade, Curves::easeOut(), this)), hover_(new Tween(0, groupFade, Curves::easeOut(), this)), turn_(new Tween(0, groupFade, Curves::easeOut(), this)) {
    auto* content = new QWidget;
    auto* row = new QHBoxLayout(content);
    row->setContentsMargins(0, 0, 10, 0);
    row->setSpacing(0);
    // The chevron paints its own face: a pressable inside the row's content must not carry
    // content of its own, as nested fades paint badly.
    class Chevron final : public PressScale {
    public:
        explicit Chevron(Tween* turn) : PressScale(0.9), turn_(turn) {
            connect(turn_, &Tween::changed, this, qOverload<>(&QWidget::update));
        }

    protected:
        QSize faceSizeHint() const override { return {28, rowHeight}; }
        void paintFace(QPainter& p, const QRectF& face) override {
            p.save();
            p.translate(face.center());
            p.rotate(90 * turn_->value());
            IconPainter::paint(p, AppIcons::chevronRight, QRectF(-chevronSize / 2, -chevronSize / 2, chevronSize, chevronSize),
                               AppColors::textMuted());
            p.restore();
        }

    private:
        Tween* turn_;
    };
    chevron_ = new Chevron(turn_);
    chevron_->setFixedSize(28, rowHeight);
    chevron_->setFocusRadius(8);
    chevron_->setTapAction([this] {
        const auto toggle = onToggleFold;
        if (toggle) toggle();
    });
    row->addWidget(chevron_, 0, Qt::AlignVCenter);
    icon_ = new AppIcon(AppIcons::folder, groupIconSize, &AppColors::textSecondary);
    row->addWidget(icon_, 0, Qt::AlignVCenter);
    row->addSpacing(9);
    nameBox_ = new QWidget;
    auto* nameRow = new QHBoxLayout(nameBox_);
    nameRow->setContentsMargins(0, 0, 0, 0);
    name_ = new StyledText(QString(), [this] {
        return AppText::label().withSize(nameSize).withColor(face_.selected ? &AppColors::accent : &AppColors::textPrimary);
    });
    nameRow->addWidget(name_);
    row->addWidget(nameBox_, 1, Qt::AlignVCenter);
    count_ = new StyledText(QString(), [] { return AppText::monoXs().withColor(&AppColors::textMuted); });
    row->addWidget(count_, 0, Qt::AlignVCenter);
    setContent(content);
    setHoverFill(false);
    setFocusRadius(groupRadius);
    setFixedHeight(rowHeight);
    connect(ground_, &Tween::changed, this, qOverload<>(&QWidget::update));
    connect(dropEdge_, &Tween::changed, this, qOverload<>(&QWidget::update));
    connect(hover_, &Tween::changed, this, qOverload<>(&QWidget::update));
    connect(this, &PressScale::pressStateChanged, this, [this] { hover_->animateTo(pressState().hovered ? 1 : 0); });
}

QColor SidebarGroup::iconColor() const {
    if (face_.color) return *face_.color;
    return face_.selected ? AppColors::accent() : AppColors::textSecondary();
}

void SidebarGroup::setFace(const Face& face) {
    if (built_ && face == face_) return;
    const bool first = !built_;
    built_ = true;
    const bool wasNaming = face_.naming;
    face_ = face;
    icon_->setSpec(face.loose ? AppIcons::phone : AppIcons::folder);
    icon_->setColor(face.color ? ColorRef(*face.color) : face.selected ? ColorRef(&AppColors::accent) : ColorRef(&AppColors::textSecondary));
    name_->setText(face.name);
    name_->update();
    count_->setText(QString::number(face.count));
    count_->setVisible(!face.naming);
    setSelected(face.selected);
    setSemanticLabel(QStringLiteral("%1, %2 phones").arg(face.name).arg(face.count));
    chevron_->setSemanticLabel(face.unfolded ? QStringLiteral("Fold ") + face.name : QStringLiteral("Open out"));
    turn_->animateTo(face.unfolded ? 1 : 0, !first);
    ground_->animateTo(face.selected || dropHover_ ? 1 : 0, !first);
    if (face.naming && !wasNaming) {
        name_->hide();
        field_ = new GroupNameField(face.name, [this](std::optional<QString> name) {
            const auto named = onNamed;
            if (named) named(std::move(name));
        });
        nameBox_->layout()->addWidget(field_);
    } else if (!face.naming && field_) {
        // Not deleted at once: the field may be the one telling us it ended.
        GroupNameField* field = field_;
        field_.clear();
        field->hide();
        field->deleteLater();
        name_->show();
    }
    refreshActions();
    update();
}

void SidebarGroup::refreshActions() {
    if (face_.naming) {
        setTapAction({});
        setSecondaryTapAction({});
        return;
    }
    setTapAction([this] {
        const auto tap = onTap;
        if (tap) tap();
    });
    setSecondaryTapAction([this](const QPoint& at) {
        const auto menu = onMenu;
        if (menu) menu(at);
    });
}

void SidebarGroup::setDropHover(bool on) {
    if (dropHover_ == on) return;
    dropHover_ = on;
    ground_->animateTo(face_.selected || on ? 1 : 0);
    dropEdge_->animateTo(on ? 1 : 0);
    update();
}

QSize SidebarGroup::faceSizeHint() const { return {200, rowHeight}; }

void SidebarGroup::paintFace(QPainter& p, const QRectF& face) {
    const QRectF box = face.adjusted(0.5, 0.5, -0.5, -0.5);
    p.setPen(Qt::NoPen);
    if (const qreal hover = hover_->value(); hover > 0 && ground_->value() < 1) {
        p.setBrush(AppColors::withAlpha(AppColors::textPrimary(), 0.05 * hover * (1 - ground_->value())));
        p.drawRoundedRect(box, groupRadius, groupRadius);
    }
    if (const qreal ground = ground_->value(); ground > 0) {
        QColor soft = AppColors::accentSoft();
        soft.setAlphaF(soft.alphaF() * float(ground));
        p.setBrush(soft);
        p.drawRoundedRect(box, groupRadius, groupRadius);
    }
    if (const qreal edge = dropEdge_->value(); edge > 0) {
        QColor accent = AppColors::accent();
        accent.setAlphaF(accent.alphaF() * float(edge));
        p.setPen(QPen(accent, 1));
        p.setBrush(Qt::NoBrush);
        p.drawRoundedRect(box, groupRadius, groupRadius);
    }
}

// ---- SidebarGroupTree

SidebarGroupTree::SidebarGroupTree(QWidget* parent) : QScrollArea(parent) {
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setWidgetResizable(true);
    setAutoFillBackground(false);
    column_ = new QWidget;
    layout_ = new QVBoxLayout(column_);
    layout_->setContentsMargins(0, 0, 0, treeEndSpace);
    layout_->setSpacing(0);
    setClearWidget(this, column_);   // the sidebar's ground shows through
    setAccessibleName(QStringLiteral("Groups"));
    setFocusPolicy(Qt::NoFocus);

    hint_ = new QWidget(column_);
    auto* hint = new QVBoxLayout(hint_);
    hint->setContentsMargins(22, 12, 20, 0);
    hint->setSpacing(4);
    hint->addWidget(new StyledText(QStringLiteral("Group phones to keep them apart: Work, Testing, a client."),
                                   [] { return AppText::footnote().withSize(hintSize).withHeight(hintLineHeight); }, true));
    hintButton_ = new AppTextButton(QStringLiteral("New group"), [this] {
        if (const auto& make = AppSidebar::calls().createGroupInline) detach(make(this), treeArea);
    });
    hint->addWidget(hintButton_, 0, Qt::AlignLeft);
    hint_->hide();
    connect(&GroupNaming::instance(), &GroupNaming::changed, this, &SidebarGroupTree::namingChanged);
}

SidebarGroupTree::~SidebarGroupTree() {
    // An open name field ends now, while we can still take its name; nothing is rebuilt.
    closing_ = true;
    disconnect(&GroupNaming::instance(), nullptr, this, nullptr);
    for (SidebarGroup* row : std::as_const(rows_))
        if (GroupNameField* field = row->nameField()) delete field;
}

void SidebarGroupTree::showEvent(QShowEvent* event) {
    QScrollArea::showEvent(event);
    // Hidden while the search showed its results, the state may have moved on.
    attached_ = true;
    rebuild();
}

void SidebarGroupTree::updatePhones(const QList<const RozorOdive*>& phones) {
    if (closing_ || !isVisible()) return;
    for (QWidget* block : std::as_const(blocks_))
        if (auto* list = block->findChild<SidebarPhoneList*>()) list->phoneModel()->updatePhones(phones);
}

QList<SidebarGroup*> SidebarGroupTree::groupRows() const {
    QList<SidebarGroup*> out;
    for (int i = 0; i < layout_->count(); ++i)
        if (QWidget* widget = layout_->itemAt(i)->widget())
            if (auto* row = widget->findChild<SidebarGroup*>(QString(), Qt::FindDirectChildrenOnly)) out.append(row);
    return out;
}

SidebarPhoneList* SidebarGroupTree::phonesOf(const QString& id) const {
    QWidget* block = blocks_.value(id);
    return block && block->isVisibleTo(column_) ? block->findChild<SidebarPhoneList*>() : nullptr;
}

void SidebarGroupTree::setMarks(const std::optional<QString>& selectedId, const QSet<QString>& inWindows,
                                const QSet<QString>& opening) {
    selectedPhone_ = selectedId;
    inWindows_ = inWindows;
    opening_ = opening;
    for (QWidget* block : std::as_const(blocks_))
        if (auto* list = block->findChild<SidebarPhoneList*>()) list->phoneModel()->setMarks(selectedId, inWindows, opening);
}

void SidebarGroupTree::setOpenGroup(const std::optional<QString>& groupId) {
    if (openGroup_ == groupId) return;
    openGroup_ = groupId;
    if (attached_) rebuild();
}

QList<SidebarGroupTree::Entry> SidebarGroupTree::entries() const {
    const AppState& state = AppScope::read(this);
    const auto& calls = AppSidebar::calls();
    const auto phonesOf = [&](const QString& id) {
        return calls.devicesInGroup ? calls.devicesInGroup(state, id) : QList<RozorOdive>();
    };
    QList<Entry> out;
    const QList<DeviceGroup> groups = state.preferences().deviceGroups();
    for (const DeviceGroup& group : groups) {
        Entry entry;
        entry.phones = phonesOf(group.id);
        entry.foldKey = group.id;
        entry.face = {group.id,
                      group.name,
                      GroupColors::colorOf(group.color),
                      // Only a tree on screen opens a field: a hidden one (the docked sidebar
                      // while the overlay shows) would hold a second field for the same name.
                      isVisible() && GroupNaming::instance().isNaming(group.id),
                      openGroup_ == group.id,
                      int(entry.phones.size()),
                      unfolded_.contains(group.id),
                      false};
        out.append(entry);
    }
    const QList<RozorOdive> ungrouped = state.preferences().ungroupedDevices();
    if (groups.isEmpty() || !ungrouped.isEmpty()) {
        Entry entry;
        entry.phones = ungrouped;
        entry.foldKey = groups.isEmpty() ? allKey : ungroupedKey;
        entry.face = {ungroupedKey,
                      groups.isEmpty() ? QStringLiteral("All phones") : QStringLiteral("Not in a group"),
                      std::nullopt,
                      false,
                      openGroup_ == ungroupedKey,
                      int(ungrouped.size()),
                      unfolded_.contains(entry.foldKey),
                      true};
        out.append(entry);
    }
    return out;
}

SidebarPhoneList* SidebarGroupTree::blockFor(const QString& id) {
    if (QWidget* block = blocks_.value(id)) return block->findChild<SidebarPhoneList*>();
    auto* block = new QWidget(column_);
    auto* inset = new QVBoxLayout(block);
    inset->setContentsMargins(phoneIndent, 0, 0, 0);
    auto* model = new SidebarPhoneModel(block);
    auto* list = new SidebarPhoneList(model);
    list->setEmbedded(true);
    list->setDragSource(id);
    list->setAccessibleName(QStringLiteral("Phones"));
    list->onOpen = [this](const QString& phone) {
        const auto open = onOpenPhone;
        if (open) open(phone);
    };
    list->onMenu = [this](const QString& phone, QPoint at) {
        const auto menu = onPhoneMenu;
        if (menu) menu(phone, at);
    };
    // The keyboard moving through a long group scrolls the tree to the current row.
    connect(list->selectionModel(), &QItemSelectionModel::currentChanged, this, [this, list](const QModelIndex& at) {
        if (at.isValid())
            ensureVisible(0, list->viewport()->mapTo(column_, list->visualRect(at).center()).y(), 0,
                          SidebarPhoneList::rowHeight() / 2);
    });
    model->setMarks(selectedPhone_, inWindows_, opening_);
    inset->addWidget(list);
    blocks_.insert(id, block);
    return list;
}

void SidebarGroupTree::rebuild() {
    if (closing_) return;
    const QList<Entry> wanted = entries();
    while (layout_->count() > 0) delete layout_->takeAt(0);
    QHash<QString, SidebarGroup*> keptRows;
    QSet<QString> keptBlocks;
    for (const Entry& entry : wanted) {
        const QString id = entry.face.id;
        SidebarGroup* row = rows_.take(id);
        if (!row) {
            // The row keeps its margin in a holder of its own.
            auto* holder = new QWidget(column_);
            auto* inset = new QHBoxLayout(holder);
            inset->setContentsMargins(groupMarginX, groupMarginY, groupMarginX, groupMarginY);
            row = new SidebarGroup(holder);
            inset->addWidget(row);
            row->onToggleFold = [this, row] { toggle(row->property("foldKey").toString()); };
            row->onTap = [this, row] { tapped(row->face().id, row->property("foldKey").toString()); };
            row->onMenu = [this, row](QPoint at) {
                const QString groupId = row->face().id;
                if (const auto& show = AppSidebar::calls().showDeviceGroupMenu)
                    detach(show(this, at, groupId,
                                life_.guard([this, groupId] {
                                    if (onOpenGroup) onOpenGroup(groupId);
                                })),
                           treeArea);
            };
            row->onNamed = [this, row](std::optional<QString> name) { named(row->face().id, std::move(name)); };
            DeviceDropTargets::add(row, DeviceDropHooks{
                [this, row](const DeviceDrag& drag) {
                    const auto& can = AppSidebar::calls().canDropOnGroup;
                    return can && can(AppScope::read(this), drag, row->face().id);
                },
                [row](bool acceptable) { row->setDropHover(acceptable); },
                [row] { row->setDropHover(false); },
                [this, row](const DeviceDrag& drag) {
                    unfolded_.insert(row->property("foldKey").toString());
                    rebuild();
                    if (const auto& drop = AppSidebar::calls().dropDeviceOnGroup) detach(drop(this, drag, row->face().id), treeArea);
                }});
        }
        row->setProperty("foldKey", entry.foldKey);
        row->setFace(entry.face);
        layout_->addWidget(row->parentWidget());
        row->parentWidget()->show();
        keptRows.insert(id, row);
        if (entry.face.unfolded) {
            SidebarPhoneList* list = blockFor(id);
            list->phoneModel()->setPhones(entry.phones);
            QWidget* block = blocks_.value(id);
            layout_->addWidget(block);
            block->show();
            keptBlocks.insert(id);
        }
        if (entry.foldKey == allKey) {
            layout_->addWidget(hint_);
        }
    }
    hint_->setVisible(!wanted.isEmpty() && wanted.last().foldKey == allKey);
    for (SidebarGroup* gone : std::as_const(rows_)) {
        gone->parentWidget()->hide();
        gone->parentWidget()->deleteLater();
    }
    rows_ = keptRows;
    for (auto it = blocks_.begin(); it != blocks_.end();) {
        if (keptBlocks.contains(it.key())) {
            ++it;
            continue;
        }
        // Folded blocks go: a group folded away holds no rows.
        it.value()->hide();
        it.value()->deleteLater();
        it = blocks_.erase(it);
    }
    layout_->addStretch(1);
    orderTabs();
}

// Rows are made after the rest of the sidebar: the keyboard reaches them in the order drawn,
// between the search field and the account.
void SidebarGroupTree::orderTabs() {
    // Chained after the nearest tab stop before us (Qt orders nothing after a widget that
    // takes no focus, as the tree itself does not).
    QWidget* previous = previousInFocusChain();
    while (previous && previous != this && !(previous->focusPolicy() & Qt::TabFocus)) previous = previous->previousInFocusChain();
    if (!previous || previous == this) return;
    const auto next = [&previous](QWidget* widget) {
        QWidget::setTabOrder(previous, widget);
        previous = widget;
    };
    for (int i = 0; i < layout_->count(); ++i) {
        QWidget* widget = layout_->itemAt(i)->widget();
        if (!widget || widget->isHidden()) continue;
        if (auto* row = widget->findChild<SidebarGroup*>(QString(), Qt::FindDirectChildrenOnly)) {
            next(row);
            next(row->chevron());
            if (GroupNameField* field = row->nameField()) next(field->editor());
        } else if (widget == hint_) {
            next(hintButton_);
        } else if (auto* list = widget->findChild<SidebarPhoneList*>()) {
            next(list);
        }
    }
}

void SidebarGroupTree::tapped(const QString& id, const QString& foldKey) {
    const qint64 now = Clock::current().nowMs();
    const auto previous = lastTap_;
    lastTap_ = std::pair(id, now);
    const AppState& state = AppScope::read(this);
    if (previous && previous->first == id && now - previous->second < doubleTap.count() &&
        state.preferences().deviceGroup(id)) {
        // The second tap of a double click renames; the first one opened the group already.
        lastTap_.reset();
        GroupNaming::instance().set(id);
        return;
    }
    unfolded_.insert(foldKey);
    rebuild();
    // Last: opening may close the overlay sidebar, and us with it.
    const auto open = onOpenGroup;
    if (open) open(id);
}

void SidebarGroupTree::toggle(const QString& foldKey) {
    if (!unfolded_.remove(foldKey)) unfolded_.insert(foldKey);
    rebuild();
}

void SidebarGroupTree::named(const QString& id, std::optional<QString> name) {
    if (GroupNaming::instance().isNaming(id)) GroupNaming::instance().set(std::nullopt);
    if (!name) return;
    if (const auto& rename = AppSidebar::calls().renameGroup) detach(rename(this, id, *name), treeArea);
}

void SidebarGroupTree::namingChanged() {
    if (closing_) return;
    rebuild();
    const auto& id = GroupNaming::instance().id();
    if (!id) return;
    const QList<DeviceGroup> groups = AppScope::read(this).preferences().deviceGroups();
    if (groups.isEmpty() || groups.first().id != *id) return;
    // A new group is made first: its row, with the field, is at the top of the tree.
    afterNextFrame(this, [this] { verticalScrollBar()->setValue(0); });
}
