/*
 * Edits a phone group's name and members in a sheet, and asks before a group is deleted. The
 * editor keeps its own draft in chosen_ and error_; refresh() writes that draft and the account's
 * phone list into the widgets, so each change to the draft ends in a call to it. A tap on a
 * PhoneTick goes through its callback to setChosen(), then refresh(), and comes back to the row as
 * setPhone(). save() builds a DeviceGroup from the draft and hands it to the preferences, and the
 * sheet closes once that succeeds. Deleting goes through confirmDeleteGroup(), which works for any
 * widget and reports whether the group is gone.
 */
#include "phones/device_group_editor.h"

#include "api/api_exception.h"
#include "phones/device_groups.h"
#include "state/app_scope.h"
#include "state/app_state.h"
#include "state/phones_area.h"
#include "state/preferences_area.h"
#include "theme/app_colors.h"
#include "theme/app_icons.h"
#include "theme/app_text.h"
#include "widgets/app_checkbox.h"
#include "widgets/app_sheet.h"
#include "widgets/app_sheet_route.h"
#include "widgets/app_text_button.h"
#include "widgets/app_text_field.h"
#include "widgets/confirmation_sheet.h"
#include "widgets/modal_route.h"
#include "widgets/primary_button.h"
#include "widgets/secondary_button.h"
#include "widgets/status_dot.h"
#include "widgets/styled_text.h"
#include "widgets/toast.h"

#include <QHBoxLayout>
#include <QLineEdit>
#include <QPointer>
#include <QScrollArea>
#include <QVBoxLayout>

namespace {

const QString editorArea = QStringLiteral("groups[editor]");
constexpr qreal phonesMaxShare = 0.4;   // of the window's height
constexpr qreal buttonHeight = 40;

// A scrolled list on the sheet's own ground.
void clearGround(QScrollArea* scroll) {
    // A scroll area draws its content through its viewport, so both get the palette; with only one
    // changed, the other could still paint its own background over the sheet.
    QPalette palette = scroll->palette();
    palette.setColor(QPalette::Base, Qt::transparent);
    palette.setColor(QPalette::Window, Qt::transparent);
    scroll->setPalette(palette);
    scroll->viewport()->setPalette(palette);
}

}  // namespace

// ---- PhoneTick

PhoneTick::PhoneTick(const RozorOdive& phone, bool chosen, std::function<void(bool)> onChange, QWidget* parent)
    : PressScale(0.99, parent), chosen_(chosen), onChange_(std::move(onChange)) {
    auto* face = new QWidget;
    auto* row = new QHBoxLayout(face);
    row->setContentsMargins(8, 7, 8, 7);
    row->setSpacing(10);
    box_ = new AppCheckbox(chosen, {}, 18);
    row->addWidget(box_, 0, Qt::AlignVCenter);
    dot_ = new StatusDot(&AppColors::online, 7);
    row->addWidget(dot_, 0, Qt::AlignVCenter);
    name_ = new StyledText(QString(), [] { return AppText::label().withSize(13); });
    row->addWidget(name_, 1, Qt::AlignVCenter);
    code_ = new StyledText(QString(), [] { return AppText::monoXs().withColor(&AppColors::textMuted); });
    row->addWidget(code_, 0, Qt::AlignVCenter);
    setContent(face);
    setHoverFill(true);
    setFocusRadius(10);
    // The tap does not flip chosen_ itself: it offers the opposite value to the owner, and the
    // tick changes when the owner calls setPhone(). The callback is copied first, so the function
    // being run stays alive whatever happens to this row meanwhile.
    setTapAction([this] {
        const auto change = onChange_;
        if (change) change(!chosen_);
    });
    setPhone(phone, chosen);
}

// Used for the first fill and for each later update, so a row can be kept while its phone is
// renamed, changes status or is chosen elsewhere, as by "Choose all".
void PhoneTick::setPhone(const RozorOdive& phone, bool chosen) {
    chosen_ = chosen;
    box_->setValue(chosen);
    dot_->setColor(ColorRef(QColor::fromRgba(phone.status.color())));
    name_->setText(phone.name);
    code_->setText(phone.deviceCode);
    setSemanticLabel(phone.name);
}

// Keeps what PressScale reports and replaces only the role and the checked state, so the whole row
// reads as one check box.
AccessibleNode PhoneTick::accessibleNode() const {
    AccessibleNode node = PressScale::accessibleNode();
    node.role = AccessibleNode::Role::checkbox;
    node.checked = chosen_;
    return node;
}

// ---- The editor

DeviceGroupEditor::DeviceGroupEditor(std::optional<DeviceGroup> group, QWidget* parent)
    : QWidget(parent), group_(std::move(group)), saving_(editorArea, {.busyAfterSuccess = true, .quietWhenDisposed = true}) {
    // An existing group starts with its stored phones chosen; a new one starts with none. From
    // here on only chosen_ changes, and group_ keeps the stored id, colour and name.
    if (group_) chosen_ = QSet<QString>(group_->devices.cbegin(), group_->devices.cend());
    auto* content = new QWidget;
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(new StyledText(group_ ? QStringLiteral("Edit group") : QStringLiteral("New group"),
                                     [] { return AppText::headingSm(); }, true));
    column->addSpacing(4);
    column->addWidget(new StyledText(
        QStringLiteral("A group keeps phones together, to show them on their own. A phone can be in more than one."),
        [] { return AppText::bodyXs(); }, true));
    column->addSpacing(16);

    AppTextField::Options field;
    field.label = QStringLiteral("Group name");
    field.hint = QStringLiteral("Name, like Work or Testing");
    field.autofocus = !group_;
    field.onSubmitted = [this](const QString&) { save(); };
    // The message under the field goes at the first edit after it was shown. Without an error
    // there is nothing to redraw, so ordinary typing skips the full refresh.
    field.onChanged = [this](const QString&) {
        if (!error_) return;
        error_.reset();
        refresh();
    };
    name_ = new AppTextField(field);
    if (group_) name_->setText(group_->name);
    column->addWidget(name_);
    column->addSpacing(16);

    auto* head = new QHBoxLayout;
    head->setContentsMargins(0, 0, 0, 0);
    count_ = new StyledText(QString(), [] { return AppText::labelStrong().withSize(12.5); });
    head->addWidget(count_, 1, Qt::AlignVCenter);
    // Chooses every phone on the account, or clears the choice when all of them are chosen
    // already. With phones a, b, c and a, b chosen, the first press adds c and the next one
    // empties the set. The test is made at the press, from the list as it is then, and it matches
    // the one refresh() uses for the label.
    chooseAll_ = new AppTextButton(QString(), [this] {
        const AppState& state = AppScope::read(this);
        const QList<RozorOdive>& phones = state.phones().devices();
        bool all = !phones.isEmpty();
        for (const RozorOdive& phone : phones) all = all && chosen_.contains(phone.id);
        if (all) {
            chosen_.clear();
        } else {
            for (const RozorOdive& phone : phones) chosen_.insert(phone.id);
        }
        refresh();
    });
    head->addWidget(chooseAll_, 0, Qt::AlignVCenter);
    column->addLayout(head);
    column->addSpacing(6);

    phonesScroll_ = new QScrollArea;
    phonesScroll_->setFrameShape(QFrame::NoFrame);
    phonesScroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    phonesScroll_->setWidgetResizable(true);
    phonesScroll_->viewport()->setAutoFillBackground(false);
    clearGround(phonesScroll_);
    phonesColumn_ = new QWidget;
    phonesLayout_ = new QVBoxLayout(phonesColumn_);
    phonesLayout_->setContentsMargins(0, 0, 0, 0);
    phonesLayout_->setSpacing(0);
    phonesScroll_->setWidget(phonesColumn_);
    column->addWidget(phonesScroll_);
    noPhones_ = new StyledText(QStringLiteral("No phones on this account yet."),
                               [] { return AppText::bodyXs().withColor(&AppColors::textMuted); }, true);
    column->addWidget(noPhones_);
    column->addSpacing(18);

    auto* buttons = new QHBoxLayout;
    buttons->setContentsMargins(0, 0, 0, 0);
    buttons->setSpacing(10);
    // Only a stored group can be deleted, so delete_ stays null for a new one, and refresh() tests
    // it before use.
    if (group_) {
        delete_ = new AppTextButton(QStringLiteral("Delete group"), [this] { deleteGroup(); });
        delete_->setColor(ColorRef(&AppColors::error));
        buttons->addWidget(delete_, 0, Qt::AlignVCenter);
    }
    buttons->addStretch(1);
    auto* cancel = new SecondaryButton(QStringLiteral("Cancel"), [this] {
        if (ModalRoute* route = ModalRoute::of(this)) route->close();
    });
    cancel->setFullWidth(false);
    cancel->setButtonHeight(buttonHeight);
    buttons->addWidget(cancel);
    save_ = new PrimaryButton(QString(), [this] { save(); });
    save_->setFullWidth(false);
    save_->setButtonHeight(buttonHeight);
    buttons->addWidget(save_);
    column->addLayout(buttons);

    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(new AppSheet(content, AppSheet::defaultPadding(), this));
    // A change in any of these state parts redraws the editor, so phones that join or leave the
    // account show up while it is open. An editor made without a parent is not subscribed;
    // showEvent() still refreshes it.
    if (parent) AppScope::of(this, StatePart::session | StatePart::phones | StatePart::preferences, [this] { refresh(); });
    refresh();
}

// The draft changes first and refresh() then carries it to the count, the "Choose all" label and
// the tick itself.
void DeviceGroupEditor::setChosen(const QString& id, bool chosen) {
    if (chosen)
        chosen_.insert(id);
    else
        chosen_.remove(id);
    refresh();
}

// Brings every widget in line with the draft, the account's phones and saving_. It can be called
// at any time and as often as needed, since it reads everything afresh and reuses the rows it has.
void DeviceGroupEditor::refresh() {
    const AppState& state = AppScope::read(this);
    const QList<RozorOdive>& phones = state.phones().devices();
    count_->setText(QStringLiteral("Phones · %1 chosen").arg(chosen_.size()));
    // Starting from whether the list is empty keeps an account without phones from counting as all
    // chosen.
    bool all = !phones.isEmpty();
    for (const RozorOdive& phone : phones) all = all && chosen_.contains(phone.id);
    chooseAll_->setLabel(all ? QStringLiteral("Clear") : QStringLiteral("Choose all"));
    chooseAll_->setVisible(!phones.isEmpty());
    chooseAll_->setEnabled(!saving_.busy());

    // The rows follow the account's list, made once per phone and updated in place.
    QHash<QString, PhoneTick*> kept;
    while (phonesLayout_->count() > 0) delete phonesLayout_->takeAt(0);
    // Emptying the layout above deletes only its items, not the tick widgets, which are put back
    // here in the account's order. Each phone takes its tick out of ticks_, so what remains there
    // afterwards belongs to phones that left. With ticks for a and b and an account of b and c, b
    // is updated, c is made and a is left over.
    for (const RozorOdive& phone : phones) {
        PhoneTick* tick = ticks_.take(phone.id);
        if (tick)
            tick->setPhone(phone, chosen_.contains(phone.id));
        else
            tick = new PhoneTick(phone, chosen_.contains(phone.id),
                                 [this, id = phone.id](bool chosen) { setChosen(id, chosen); }, phonesColumn_);
        phonesLayout_->addWidget(tick);
        tick->show();
        kept.insert(phone.id, tick);
    }
    // refresh() can be running inside a tick's own tap, so the leftover rows are hidden at once
    // but deleted only when control is back in the event loop.
    for (PhoneTick* gone : std::as_const(ticks_)) {
        gone->hide();
        gone->deleteLater();
    }
    ticks_ = kept;
    phonesScroll_->setVisible(!phones.isEmpty());
    noPhones_->setVisible(phones.isEmpty());
    phonesColumn_->adjustSize();
    // The list takes the height its rows need, up to 40% of the window but with that limit never
    // under 120. In a window 700 high the limit is 280: rows needing 200 get 200, rows needing 500
    // get 280 and scroll. In one 200 high, 80 is raised to 120.
    const int limit = window() ? int(window()->height() * phonesMaxShare) : 320;
    phonesScroll_->setFixedHeight(std::min(phonesColumn_->sizeHint().height(), std::max(limit, 120)));

    name_->setError(error_);
    save_->setLabel(saving_.busy() ? QStringLiteral("Saving...") : group_ ? QStringLiteral("Save") : QStringLiteral("Make group"));
    save_->setEnabled(!saving_.busy());
    if (delete_) delete_->setEnabled(!saving_.busy());
    updateGeometry();
}

// The height limit depends on the window, which may not have had its final size when the
// constructor called refresh(), so it is worked out again on showing.
void DeviceGroupEditor::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    refresh();
}

// Only the list's height depends on the size, so the rows and labels are left alone here. The
// limit follows the same rule as in refresh(); the two must change together.
void DeviceGroupEditor::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    const int limit = int(window()->height() * phonesMaxShare);
    phonesScroll_->setFixedHeight(std::min(phonesColumn_->sizeHint().height(), std::max(limit, 120)));
}

// Runs from the button and from submitting the name field, so the busy test here is needed even
// though the button is disabled during a save.
void DeviceGroupEditor::save() {
    if (saving_.busy()) return;
    const QString name = name_->text().trimmed();
    if (name.isEmpty()) {
        error_ = QStringLiteral("Give the group a name");
        refresh();
        return;
    }
    error_.reset();
    AppState& state = AppScope::read(this);
    // An edited group keeps its id and colour; a new one gets a fresh id and no colour.
    DeviceGroup group{group_ ? group_->id : DeviceGroup::newId(), name, {}, group_ ? group_->color : std::nullopt};
    // Members are taken from the account's list, not straight from the set: this gives them a
    // steady order and leaves out chosen ids whose phones are no longer there.
    for (const RozorOdive& phone : state.phones().devices())
        if (chosen_.contains(phone.id)) group.devices.append(phone.id);
    // The group is copied into the task, so edits made while it runs do not reach the write. On
    // success the route closes with true; on failure the message appears under the name field and
    // the draft stays for another try.
    saving_.start([&state, group] { return state.preferences().saveDeviceGroup(group); },
                  [this] {
                      if (ModalRoute* route = ModalRoute::of(this)) route->close(true);
                  },
                  [this](const ActionFailure& failure) {
                      error_ = failure.message;
                      refresh();
                  });
    // Shows the "Saving..." label and disables the buttons now that the action has started.
    refresh();
}

void DeviceGroupEditor::deleteGroup() {
    if (!group_ || saving_.busy()) return;
    // The editor closes only after a real deletion; a cancelled question or a refused write leaves
    // it open with the draft untouched.
    life_.start(confirmDeleteGroup(this, *group_), editorArea, [this](bool deleted) {
        if (!deleted) return;
        if (ModalRoute* route = ModalRoute::of(this)) route->close(true);
    });
}

QCoro::Task<> showDeviceGroupEditor(QWidget* context, std::optional<DeviceGroup> group) {
    co_await showAppSheet(context, [group](QWidget* scope) { return new DeviceGroupEditor(group, scope); });
}

QCoro::Task<bool> confirmDeleteGroup(QWidget* context, DeviceGroup group) {
    // The sheet can outlast the widget that asked for it, so the context is watched from before
    // the first wait.
    QPointer<QWidget> view(context);
    ConfirmationOptions options;
    options.destructive = true;
    const bool confirmed = co_await showConfirmationSheet(
        context, QStringLiteral("Delete group"),
        QStringLiteral("Only the group goes. Its phones stay on your account, running as they are."),
        QStringLiteral("Delete \"%1\"?").arg(group.name), options);
    // A context that went away while the question was open counts as a no: nothing is deleted,
    // even if the answer was yes.
    if (!confirmed || !view) co_return false;
    try {
        co_await AppScope::read(view).preferences().deleteDeviceGroup(group.id);
    } catch (const ApiException& error) {
        // A refusal becomes a toast and a false answer, so callers need no handling of
        // ApiException for it.
        toastGroupError(view, error);
        co_return false;
    }
    co_return true;
}
