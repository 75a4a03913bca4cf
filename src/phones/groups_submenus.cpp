/*
 * Builds the menu panels that edit device groups: a searchable list of tickable rows, used once
 * for the groups of some phones and once for the phones of a group, and a grid of colour swatches.
 * The searchable list owns the search text and the row widgets, while functions handed over by its
 * subclasses turn the application state and the query into plain row descriptions. A tap on a row
 * or swatch starts a detached write to the preferences, and the new tick or ring appears when the
 * state change makes the panel redraw. That redraw hangs on the subscription made at construction
 * or at first show.
 */
#include "phones/groups_submenus.h"

#include "api/api_exception.h"
#include "phones/device_groups.h"
#include "state/app_scope.h"
#include "state/app_state.h"
#include "state/phone_query.h"
#include "state/phones_area.h"
#include "state/preferences_area.h"
#include "theme/app_colors.h"
#include "theme/app_icons.h"
#include "theme/app_text.h"
#include "theme/icon_painter.h"
#include "util/detach.h"
#include "widgets/after_frame.h"
#include "widgets/app_checkbox.h"
#include "theme/app_icon.h"
#include "widgets/group_colors.h"
#include "widgets/hairline.h"
#include "widgets/modal_route.h"
#include "widgets/status_dot.h"
#include "widgets/styled_text.h"
#include "widgets/toolbar_search.h"

#include <QHBoxLayout>
#include <QLineEdit>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

namespace {

const QString groupsArea = QStringLiteral("groups");
constexpr int padX = 10;
constexpr int rowPadY = 6;

// A submenu's rows follow the phones, the session and the preferences: from now on when it is
// made under a parent that leads to the state, else from its first show, which also builds its
// rows then.
void followState(QWidget* menu, bool parented, const std::function<void()>& refresh) {
    const StateParts shown = StatePart::session | StatePart::phones | StatePart::preferences;
    if (parented) {
        AppScope::of(menu, shown, refresh);
        return;
    }
    AppScope::onFirstShow(menu, [menu, shown, refresh] {
        AppScope::of(menu, shown, refresh);
        // Subscribing only covers later changes, so the state as it is now has to be drawn by
        // hand.
        refresh();
    });
}

// Runs a group write and toasts its refusal while `view` is shown.
QCoro::Task<> writing(QPointer<QWidget> view, QCoro::Task<> write) {
    // Both parameters are taken by value and so live in the coroutine while the write is pending;
    // references would dangle once the tap that started it returned. Only ApiException is handled
    // here, and any other exception passes on to the caller.
    try {
        co_await std::move(write);
    } catch (const ApiException& error) {
        toastGroupError(view, error);
    }
}

}  // namespace

// ---- TickRow

TickRow::TickRow(const Face& face, QWidget* parent) : PressScale(1, parent) {
    auto* content = new QWidget;
    auto* row = new QHBoxLayout(content);
    row->setContentsMargins(padX, rowPadY, padX, rowPadY);
    row->setSpacing(8);
    box_ = new AppCheckbox(false, {}, 16);
    row->addWidget(box_, 0, Qt::AlignVCenter);
    dot_ = new StatusDot(&AppColors::online, 6);
    row->addWidget(dot_, 0, Qt::AlignVCenter);
    label_ = new StyledText(QString(), [] { return AppText::label().withSize(13); });
    row->addWidget(label_, 1, Qt::AlignVCenter);
    count_ = new StyledText(QString(), [] { return AppText::monoXs().withColor(&AppColors::textMuted); });
    row->addWidget(count_, 0, Qt::AlignVCenter);
    setContent(content);
    setHoverFill(true);
    setFocusRadius(8);
    // Everything that can vary goes through setFace, so a new row and a reused one take the same
    // path. It has to come last because it writes to the child widgets made above.
    setFace(face);
}

// Also runs on a row that is kept across a rebuild, so it must overwrite whatever the previous
// face left behind. That is why the dot and the count are hidden again when the new face has none.
void TickRow::setFace(const Face& face) {
    face_ = face;
    box_->setValue(face.ticked);
    box_->setPartial(face.partial);
    dot_->setVisible(face.dot.has_value());
    if (face.dot) dot_->setColor(*face.dot);
    label_->setText(face.label);
    count_->setText(face.count);
    count_->setVisible(!face.count.isEmpty());
    setSemanticLabel(face.label);
    // The action may rebuild the submenu that holds us: it runs from a copy.
    setTapAction([this] {
        // A rebuild calls setFace on this row, and assigning face_ would destroy the function
        // while it is still running. The local copy lives until the call returns.
        const auto tap = face_.tap;
        if (tap) tap();
    });
}

AccessibleNode TickRow::accessibleNode() const {
    AccessibleNode node = PressScale::accessibleNode();
    node.role = AccessibleNode::Role::checkbox;
    node.checked = face_.ticked;
    // Ticked wins over partial: a face with both set is reported as checked and not as mixed.
    node.mixed = face_.partial && !face_.ticked;
    return node;
}

// ---- SearchableSubmenu

SearchableSubmenu::SearchableSubmenu(QString hint, Rows rows, std::function<QString()> emptyText,
                                     std::optional<Footer> footer, QWidget* parent)
    : QWidget(parent), rowsOf_(std::move(rows)), emptyText_(std::move(emptyText)), footerSpec_(std::move(footer)) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 4, 0, 4);
    layout->setSpacing(4);

    ToolbarSearch::Options options;
    options.hint = hint;
    options.onChanged = [this](const QString& text) {
        // text_ is set before the rebuild because the query and the footer text are both read from
        // it, not from the field.
        text_ = text;
        search_->setText(text);
        rebuild();
    };
    options.onClear = [this] {
        text_.clear();
        search_->setText(QString());
        rebuild();
    };
    search_ = new ToolbarSearch(std::move(options));
    search_->setAccessibleName(hint);
    auto* searchRow = new QHBoxLayout;
    searchRow->setContentsMargins(6, 0, 6, 0);
    searchRow->addWidget(search_);
    layout->addLayout(searchRow);

    // The list and the empty line both stay in the layout, and rebuild shows exactly one of them.
    scroll_ = new QScrollArea;
    scroll_->setFrameShape(QFrame::NoFrame);
    scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll_->setWidgetResizable(true);
    scroll_->viewport()->setAutoFillBackground(false);
    QPalette ground = scroll_->palette();   // the menu card's own surface shows through
    ground.setColor(QPalette::Base, Qt::transparent);
    ground.setColor(QPalette::Window, Qt::transparent);
    scroll_->setPalette(ground);
    scroll_->viewport()->setPalette(ground);
    column_ = new QWidget;
    column_->setAutoFillBackground(false);
    columnLayout_ = new QVBoxLayout(column_);
    columnLayout_->setContentsMargins(0, 0, 0, 0);
    columnLayout_->setSpacing(0);
    scroll_->setWidget(column_);
    layout->addWidget(scroll_);

    empty_ = new StyledText(QString(), [] { return AppText::footnote().withColor(&AppColors::textMuted); });
    auto* emptyRow = new QHBoxLayout;
    emptyRow->setContentsMargins(14, 6, 14, 6);
    emptyRow->addWidget(empty_);
    layout->addLayout(emptyRow);

    // Without a footer, footer_ and footerLabel_ stay null, so whatever uses them has to check
    // first, as footerText does.
    if (footerSpec_) {
        layout->addWidget(new Hairline);
        footer_ = new PressScale(1);
        auto* face = new QWidget;
        auto* row = new QHBoxLayout(face);
        row->setContentsMargins(padX, 7, padX, 7);
        row->setSpacing(8);
        row->addWidget(new AppIcon(AppIcons::plus, 14, &AppColors::accent), 0, Qt::AlignVCenter);
        footerLabel_ = new StyledText(QString(), [] { return AppText::label().withSize(13).withColor(&AppColors::accent); });
        row->addWidget(footerLabel_, 1, Qt::AlignVCenter);
        footer_->setContent(face);
        footer_->setHoverFill(true);
        footer_->setFocusRadius(8);
        footer_->setSemanticLabel(footerSpec_->semanticLabel);
        footer_->setTapAction([this] {
            // The function and the text are copied out first because the tap may close the menu
            // and take this submenu with it. Nothing here touches a member after the call.
            const auto tap = footerSpec_->tap;
            const QString typed = text_.trimmed();
            if (tap) tap(typed);
        });
        auto* footerRow = new QHBoxLayout;
        footerRow->setContentsMargins(5, 0, 5, 0);
        footerRow->addWidget(footer_);
        layout->addLayout(footerRow);
    }
    // Rows follow the state from now on. The subclass builds the first rows once its own
    // members are set, before the menu sizes the card. Made without a parent, the submenu
    // reaches the state only once it is shown.
    followState(this, parent != nullptr, [this] { rebuild(); });
}

// Keeps the case as typed, unlike the query handed to the row function, which is lower-cased too:
// " Work " gives "Work" here and "work" there.
QString SearchableSubmenu::typed() const { return text_.trimmed(); }

// Walks the layout and not rows_, because the hash has no order and the layout holds the rows as
// they are shown, top to bottom.
QList<TickRow*> SearchableSubmenu::rows() const {
    QList<TickRow*> out;
    for (int i = 0; i < columnLayout_->count(); ++i)
        if (auto* row = qobject_cast<TickRow*>(columnLayout_->itemAt(i)->widget())) out.append(row);
    return out;
}

QString SearchableSubmenu::footerText() const { return footerLabel_ ? footerLabel_->text() : QString(); }

// Matches the new faces to the existing rows by key. With rows a, b, c and new faces c, a, the
// rows c and a are taken out of rows_, refilled and laid out in that order, while b is left behind
// in rows_ and removed. Keeping the widgets lets a row survive the rebuild that its own tap
// caused.
void SearchableSubmenu::rebuild() {
    const QList<TickRow::Face> faces = rowsOf_ ? rowsOf_(text_.trimmed().toLower()) : QList<TickRow::Face>();
    // Emptying the layout deletes only its items. The row widgets remain children of column_ and
    // are still found through rows_.
    QHash<QString, TickRow*> kept;
    while (columnLayout_->count() > 0) delete columnLayout_->takeAt(0);
    for (const TickRow::Face& face : faces) {
        // Taking the row out, rather than looking it up, is what leaves only the outdated rows in
        // rows_ after the loop. Keys must be unique within one list: a second face with the same
        // key would get a new row and push the first one out of kept, so no later rebuild would
        // find it.
        TickRow* row = rows_.take(face.key);
        if (row)
            row->setFace(face);
        else
            row = new TickRow(face, column_);
        columnLayout_->addWidget(row);
        // A child added to a parent that is already visible stays hidden until it is shown
        // explicitly.
        row->show();
        kept.insert(face.key, row);
    }
    // A row that goes may be the one whose tap got us here: it leaves on the next turn.
    for (TickRow* gone : std::as_const(rows_)) {
        // The row is out of the layout but still a child of column_, so without hiding it would be
        // painted at its old place until it is deleted.
        gone->hide();
        gone->deleteLater();
    }
    rows_ = kept;
    empty_->setText(emptyText_ ? emptyText_() : QString());
    empty_->setVisible(faces.isEmpty());
    scroll_->setVisible(!faces.isEmpty());
    column_->adjustSize();
    // The list is as high as its rows up to the limit: rows of 180 in all give 180 with the scroll
    // bar off, rows of 450 give 300 with the bar allowed.
    const int listHeight = std::min(column_->sizeHint().height(), listMaxHeight);
    scroll_->setFixedHeight(faces.isEmpty() ? 0 : listHeight);
    scroll_->setVerticalScrollBarPolicy(column_->sizeHint().height() > listMaxHeight ? Qt::ScrollBarAsNeeded
                                                                                     : Qt::ScrollBarAlwaysOff);
    // The footer names the text as typed, so it has to be renewed on a search change even when the
    // rows stay the same.
    if (footerSpec_ && footerSpec_->label) footerLabel_->setText(footerSpec_->label(text_.trimmed()));
    // The height in sizeHint depends on the rows just laid out, so the surrounding layout is told
    // to ask for it again.
    updateGeometry();
}

// The width is fixed, so long names and search results do not make the menu jump sideways; only
// the height follows the content.
QSize SearchableSubmenu::sizeHint() const { return QSize(240, layout()->sizeHint().height()); }

void SearchableSubmenu::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // The guard covers a submenu destroyed before the frame arrives, and the visibility test one
    // that was hidden but still exists.
    afterNextFrame(this, life_.guard([this] {
        if (isVisible()) search_->editor()->setFocus(Qt::OtherFocusReason);
    }));
}

// ---- GroupsSubmenu

GroupsSubmenu::GroupsSubmenu(QStringList phoneIds, QWidget* origin, QWidget* parent)
    : SearchableSubmenu(
          QStringLiteral("Search groups"),
          [this](const QString& query) {
              QList<TickRow::Face> faces;
              const AppState& state = AppScope::read(this);
              for (const DeviceGroup& group : state.preferences().deviceGroups()) {
                  // The query arrives trimmed and lower-cased, so only the name needs lowering. An
                  // empty query is contained in every name and lets all groups through.
                  if (!group.name.toLower().contains(query)) continue;
                  int held = 0;
                  for (const QString& id : ids_) held += group.devices.contains(id);
                  // Without the test for an empty list, no phones at all would compare as 0 == 0
                  // and tick every group.
                  const bool all = !ids_.isEmpty() && held == ids_.size();
                  TickRow::Face face;
                  face.key = group.id;
                  face.label = group.name;
                  face.ticked = all;
                  face.partial = held > 0 && !all;
                  // Counts the devices of the whole group, not just those this menu was opened
                  // for.
                  face.count = QString::number(devicesInGroup(state, group.id).size());
                  // The id and the tick are copied, since the group reference ends with the loop.
                  // A tap on a partly ticked group completes it: with 2 of 3 phones inside, all is
                  // false and the write adds all three ids; with 3 of 3 it takes them out.
                  face.tap = [this, id = group.id, all] {
                      AppState& app = AppScope::read(this);
                      detach(writing(this, app.preferences().setGroupMembers(id, ids_, !all)), groupsArea);
                  };
                  faces.append(face);
              }
              return faces;
          },
          [this] {
              // Tells an account without groups from a search that found none, as both leave the
              // list empty.
              return AppScope::read(this).preferences().deviceGroups().isEmpty() ? QStringLiteral("No groups yet")
                                                                                 : QStringLiteral("No groups match");
          },
          Footer{[](const QString& typed) {
                     return typed.isEmpty() ? QStringLiteral("New group") : QStringLiteral("New group \"%1\"").arg(typed);
                 },
                 phoneIds.size() == 1 ? QStringLiteral("New group with this phone")
                                      : QStringLiteral("New group with these phones"),
                 [this](const QString& typed) {
                     // Closing the route may destroy this submenu, so the members needed later are
                     // copied first. The typed text is already a local of the footer's tap action.
                     const QPointer<QWidget> origin = origin_;
                     const QStringList ids = ids_;
                     if (auto* route = ModalRoute::of(this)) route->close();
                     // The new group is made from the view beneath the menu, so nothing is created
                     // when that view has gone or is hidden.
                     if (!origin || !origin->isVisible()) return;
                     detach(createGroupInline(origin, ids, typed.isEmpty() ? std::nullopt : std::optional(typed)),
                            groupsArea);
                 }},
          parent),
      ids_(std::move(phoneIds)), origin_(origin) {
    // ids_ is set only after the base constructor has returned, and the row function reads it, so
    // this is the earliest point at which rows can be built.
    rebuild();
}

// ---- PhonesSubmenu

PhonesSubmenu::PhonesSubmenu(QString groupId, QWidget* parent)
    : SearchableSubmenu(
          QStringLiteral("Search phones"),
          [this, groupId](const QString& query) {
              QList<TickRow::Face> faces;
              const AppState& state = AppScope::read(this);
              // The group is looked up afresh on each rebuild. If it no longer exists, the phones
              // are still listed, with none of them ticked.
              const auto group = state.preferences().deviceGroup(groupId);
              const PhoneQuery phoneQuery(query, PhoneQuery::groupMenu);
              for (const RozorOdive& phone : state.phones().devices()) {
                  if (!phoneQuery.matches(phone)) continue;
                  const bool in = group && group->devices.contains(phone.id);
                  TickRow::Face face;
                  face.key = phone.id;
                  face.label = phone.name;
                  face.ticked = in;
                  // fromRgba keeps the alpha part of the packed colour, which the plain QColor
                  // constructor would drop.
                  face.dot = ColorRef(QColor::fromRgba(phone.status.color()));
                  face.tap = [this, groupId, id = phone.id, in] {
                      AppState& app = AppScope::read(this);
                      // The list holds just this phone, so the other members of the group are left
                      // as they are.
                      detach(writing(this, app.preferences().setGroupMembers(groupId, {id}, !in)), groupsArea);
                  };
                  faces.append(face);
              }
              return faces;
          },
          [] { return QStringLiteral("No phones match"); }, std::nullopt, parent) {
    rebuild();
}

// ---- GroupColorSubmenu

namespace {

// One round swatch of the colour chooser; "No colour" is the surface with a cross.
class ColorSwatch final : public PressScale {
public:
    ColorSwatch(std::optional<QColor> color, QWidget* parent = nullptr) : PressScale(0.9, parent), color_(color) {
        setHoverFill(false);
        // The focus ring runs 2 outside the disc: 26 / 2 + 2 = 15.
        setFocusRadius(GroupColorSubmenu::swatchSize / 2.0 + 2);
    }
    void setChosen(bool chosen) {
        chosen_ = chosen;
        update();
    }

protected:
    QSize faceSizeHint() const override { return {GroupColorSubmenu::swatchSize, GroupColorSubmenu::swatchSize}; }
    void paintFace(QPainter& p, const QRectF& face) override {
        p.setRenderHint(QPainter::Antialiasing);
        const qreal border = chosen_ ? 2 : 1;
        // A pen is centred on its path, so the disc is drawn in by half the border to keep the
        // ring inside the face. On a face 26 wide, a chosen swatch gets a disc of 24 with a ring
        // of 2.
        const QRectF disc = face.adjusted(border / 2, border / 2, -border / 2, -border / 2);
        p.setPen(QPen(chosen_ ? AppColors::textPrimary() : AppColors::border(), border));
        p.setBrush(color_ ? *color_ : AppColors::surface2());
        p.drawEllipse(disc);
        const qreal mark = face.width() * 0.5;
        const QRectF box(face.center().x() - mark / 2, face.center().y() - mark / 2, mark, mark);
        // "No colour" keeps its cross even when chosen; only the thicker, stronger ring marks it
        // then.
        if (!color_)
            IconPainter::paint(p, AppIcons::close, box, AppColors::textMuted());
        else if (chosen_)
            IconPainter::paint(p, AppIcons::check, box, Qt::white);
    }

private:
    std::optional<QColor> color_;
    bool chosen_ = false;
};

}  // namespace

GroupColorSubmenu::GroupColorSubmenu(QString groupId, QWidget* parent) : QWidget(parent), groupId_(std::move(groupId)) {
    auto* grid = new QGridLayout(this);
    grid->setContentsMargins(14, 12, 14, 12);
    grid->setHorizontalSpacing(swatchGap);
    grid->setVerticalSpacing(swatchGap);
    // The list starts with a pair of empty values, which stands for "No colour" and puts that
    // swatch first.
    QList<std::pair<std::optional<QString>, std::optional<QColor>>> choices{{std::nullopt, std::nullopt}};
    for (const GroupColor& entry : GroupColors::all()) choices.append({entry.key, entry.color});
    // One gap is added to the width because the last swatch of a row needs none after it: (170 +
    // 10) / (26 + 10) = 5, and 5 swatches with 4 gaps fill exactly 170. Index 6 then lands in row
    // 1, column 1.
    const int perRow = (wrapWidth + swatchGap) / (swatchSize + swatchGap);
    for (int i = 0; i < choices.size(); ++i) {
        auto* swatch = new ColorSwatch(choices[i].second);
        // refresh reads the key back from this property; an invalid value means "No colour".
        swatch->setProperty("colorKey", choices[i].first ? QVariant(*choices[i].first) : QVariant());
        swatch->setTapAction([this, key = choices[i].first] {
            AppState& app = AppScope::read(this);
            detach(writing(this, app.preferences().setDeviceGroupColor(groupId_, key)), groupsArea);
        });
        grid->addWidget(swatch, i / perRow, i % perRow);
        swatches_.append(swatch);
    }
    // The empty column after the last swatch takes up spare width, so the swatches keep their set
    // gap.
    grid->setColumnStretch(perRow, 1);
    followState(this, parent != nullptr, [this] { refresh(); });
    refresh();
}

void GroupColorSubmenu::refresh() {
    const auto group = AppScope::read(this).preferences().deviceGroup(groupId_);
    // A missing group and a colour key that is not known both end up as no entry, and "No colour"
    // is then shown as chosen.
    const GroupColor* known = group ? GroupColors::find(group->color) : nullptr;
    chosen_ = known ? std::optional(known->key) : std::nullopt;
    for (PressScale* swatch : swatches_) {
        const QVariant key = swatch->property("colorKey");
        const bool chosen = key.isValid() ? chosen_ == key.toString() : !chosen_;
        const GroupColor* entry = key.isValid() ? GroupColors::find(key.toString()) : nullptr;
        const QString label = entry ? entry->label : QStringLiteral("No colour");
        swatch->setSemanticLabel(chosen ? label + QStringLiteral(", chosen") : label);
        // swatches_ holds the base type because ColorSwatch exists only in this source file. The
        // cast holds as long as the constructor adds nothing but ColorSwatch to the list.
        static_cast<ColorSwatch*>(swatch)->setChosen(chosen);
    }
}

// The 28 is the left and right margin of the grid, 14 each, giving a width of 198.
QSize GroupColorSubmenu::sizeHint() const { return QSize(wrapWidth + 28, layout()->sizeHint().height()); }

