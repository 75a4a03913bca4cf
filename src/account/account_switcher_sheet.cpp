/*
 * Shows the account in use, the parked accounts and an add row in a sheet, and hands the choice
 * back as the value the sheet closes with. From its first show it listens for session and account
 * changes. Each change goes through refresh(), which compares a list of the displayed values with
 * the last one and calls rebuild() only when they differ. A rebuild replaces all rows, so it notes
 * which row had the keyboard focus and restores it by position. Switching and adding close the
 * sheet, while signing out a parked account leaves it open and lets the state change update the
 * rows.
 */
#include "account/account_switcher_sheet.h"

#include "account/account_switcher.h"
#include "state/accounts_area.h"
#include "state/app_scope.h"
#include "state/app_state.h"
#include "theme/app_colors.h"
#include "theme/app_icon.h"
#include "theme/app_icons.h"
#include "theme/app_text.h"
#include "util/detach.h"
#include "widgets/account_avatar.h"
#include "widgets/app_icon_button.h"
#include "widgets/app_sheet.h"
#include "widgets/modal_route.h"
#include "widgets/press_scale.h"
#include "widgets/shimmer.h"
#include "widgets/styled_text.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QPainter>
#include <QPointer>
#include <QVBoxLayout>

#include <algorithm>

namespace {

constexpr int switcherTitleGap = 14;
constexpr int switcherRowHeight = 58;
constexpr int switcherRowInset = 10;
constexpr int switcherAvatarGap = 12;
constexpr int switcherLineGap = 2;
constexpr int switcherSkeletonWidth = 140;
constexpr int switcherSkeletonHeight = 13;
constexpr int switcherAddIcon = 18;
constexpr qreal switcherRowPress = 0.98;

const QString switcherArea = QStringLiteral("accounts");
const QString switcherAddKey = QStringLiteral("add");

// A 40 px circle with a border and a plus in it.
class AddCircle final : public QWidget {
public:
    explicit AddCircle(bool enabled) : enabled_(enabled) {
        setFixedSize(AccountSwitcherSheet::avatarSize, AccountSwitcherSheet::avatarSize);
        auto* layout = new QHBoxLayout(this);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(new AppIcon(AppIcons::plus, switcherAddIcon, enabled ? ColorRef(&AppColors::accent) : ColorRef(&AppColors::textMuted)),
                          0, Qt::AlignCenter);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(enabled_ ? AppColors::accent() : AppColors::border(), 1));
        p.setBrush(Qt::NoBrush);
        // The outline is centred on its path, so the half-pixel inset keeps the 1 px line inside
        // the widget: across 40 px the path runs from 0.5 to 39.5.
        p.drawEllipse(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5));
    }

private:
    bool enabled_;
};

// Name over e-mail address; the address only when it says something the name does not.
QWidget* switcherNameLines(const QString& name, const QString& email) {
    auto* lines = new QWidget;
    auto* column = new QVBoxLayout(lines);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(switcherLineGap);
    column->addWidget(new StyledText(name, [] { return AppText::labelStrong(); }));
    // An account labelled by its own address would otherwise show the same text twice.
    if (!email.isEmpty() && email != name) {
        column->addWidget(new StyledText(email, [] { return AppText::bodyXs().withColor(&AppColors::textMuted); }));
    }
    return lines;
}

// A row's pressable area around `content`.
PressScale* switcherPressable(QWidget* content, const QString& label) {
    auto* press = new PressScale(switcherRowPress);
    press->setContent(content);
    press->setSemanticLabel(label);
    press->setFocusRadius(10);
    // The same height as the content of activeRow(), so the rows line up although that one is not
    // pressable.
    press->setFixedHeight(switcherRowHeight);
    return press;
}

QHBoxLayout* switcherRowLayout(QWidget* row) {
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(switcherRowInset, 0, switcherRowInset, 0);
    layout->setSpacing(0);
    return layout;
}

}  // namespace

AccountSwitcherSheet::AccountSwitcherSheet(QWidget* parent) : QWidget(parent) {
    auto* column = new QWidget;
    auto* layout = new QVBoxLayout(column);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(new StyledText(QStringLiteral("Accounts"), [] { return AppText::headingSm(); }));
    layout->addSpacing(switcherTitleGap);
    rows_ = new QVBoxLayout;
    rows_->setSpacing(2);
    layout->addLayout(rows_);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(new AppSheet(column, AppSheet::listPadding(), this));
    // Account state is first read here rather than in the constructor. The direct refresh() fills
    // the list without waiting for a change; should the subscription call back as well, the
    // unchanged shape makes the second call do nothing.
    AppScope::onFirstShow(this, [this] {
        AppScope::of(this, StatePart::session | StatePart::accounts, [this] { refresh(); });
        refresh();
    });
}

// A plain string, while switchValue() gives a map, so no account id can be mistaken for the add
// choice.
QVariant AccountSwitcherSheet::addValue() { return switcherAddKey; }

QVariant AccountSwitcherSheet::switchValue(const QString& accountId) {
    return QVariantMap{{QStringLiteral("switch"), accountId}};
}

// A value that is not a map converts to an empty one, so the add value or an invalid value yields
// an empty id. Callers read that as "not a switch".
QString AccountSwitcherSheet::accountOf(const QVariant& value) {
    return value.toMap().value(QStringLiteral("switch")).toString();
}

void AccountSwitcherSheet::refresh() {
    const AccountsArea& accounts = AppScope::read(this).accounts();
    // Holds what the rows display, so a newly displayed value must be added here too, or its
    // changes will not reach the screen. With no picture the last two entries are 0 and -1, which
    // differs from an empty picture, whose size is 0.
    QStringList shape{accounts.displayName(), accounts.accountEmail(), accounts.initials(),
                      QString::number(accounts.identityLoading()), QString::number(accounts.canAddAccount()),
                      // The picture by its tag and its copy, not its bytes: this runs on every change.
                      accounts.avatarBytesEtag().value_or(QString()),
                      QString::number(accounts.avatarBytes() ? quintptr(accounts.avatarBytes()->constData()) : 0),
                      QString::number(accounts.avatarBytes() ? accounts.avatarBytes()->size() : -1)};
    // Three strings for each parked account, in list order, so adding, removing, renaming or
    // reordering accounts changes the shape.
    for (const ParkedAccount& parked : accounts.parkedAccounts()) shape << parked.id << parked.label() << parked.email;
    // Skipping a needless rebuild keeps the existing row widgets and their focus untouched. It
    // also requires rows to exist.
    if (shape == shape_ && rows_->count() > 0) return;
    shape_ = shape;
    rebuild();
}

void AccountSwitcherSheet::rebuild() {
    // Made anew, the rows would drop focus out of the sheet: it moves on to the row now in the
    // same place (the next one, or the add row at the end).
    const std::optional<int> refocus = focusedRow();
    // Cleared only after focusedRow() has used it: the index belongs to the old rows and means
    // nothing for the new ones.
    signingOutRow_.reset();
    // takeAt() hands over the layout item but leaves its widget with the parent, so both are
    // disposed of. The widget is hidden at once so that it does not show among the new rows, and
    // deleted later so that code still running in it can finish.
    while (QLayoutItem* item = rows_->takeAt(0)) {
        if (QWidget* row = item->widget()) {
            row->hide();
            row->deleteLater();
        }
        delete item;
    }
    const AccountsArea& accounts = AppScope::read(this).accounts();
    // This order sets the indexes used for focus: the active account is 0, parked accounts follow
    // from 1, and the add row is last. Two parked accounts give rows 0 to 3.
    rows_->addWidget(activeRow());
    for (const ParkedAccount& parked : accounts.parkedAccounts()) rows_->addWidget(parkedRow(parked.id, parked.label(), parked.email));
    rows_->addWidget(addRow(accounts.canAddAccount()));
    // With two parked accounts, signing out the one in row 1 leaves rows 0 to 2, and focus goes to
    // row 1, now the account that stood in row 2.
    if (refocus) focusRowFrom(*refocus);
}

// Gives the index of the row holding the keyboard focus, or nothing when focus is elsewhere, in
// which case rebuild() leaves it alone.
std::optional<int> AccountSwitcherSheet::focusedRow() const {
    const QWidget* focus = QApplication::focusWidget();
    if (!focus) return std::nullopt;
    for (int i = 0; i < rows_->count(); ++i) {
        // isAncestorOf() is false for the widget itself, so a row that has the focus directly is
        // tested separately.
        if (const QWidget* row = rows_->itemAt(i)->widget(); row && (row == focus || row->isAncestorOf(focus))) return i;
    }
    // A confirmation over the sheet hands focus back to the sheet's route, not to the row.
    const ModalRoute* route = ModalRoute::of(this);
    // The row whose sign-out button was pressed last stands in for the lost focus, but only while
    // focus rests on the sheet or its route.
    if (signingOutRow_ && (focus == this || focus == route)) return signingOutRow_;
    return std::nullopt;
}

// Tries the row at `index` and those after it, then the ones before it going upwards. With three
// rows, index 1 gives the order 1, 2, 0; index 3, past the end, gives 2, 1, 0.
void AccountSwitcherSheet::focusRowFrom(int index) {
    const auto stopIn = [](QWidget* row) -> QWidget* {
        if (!row) return nullptr;
        QList<QWidget*> candidates{row};
        candidates << row->findChildren<QWidget*>();
        for (QWidget* widget : candidates) {
            // Disabled widgets are passed over, so the add row cannot take the focus once the
            // account limit is reached.
            if (widget->isEnabled() && (widget->focusPolicy() & Qt::TabFocus)) return widget;
        }
        return nullptr;
    };
    QList<int> order;
    for (int i = std::max(0, index); i < rows_->count(); ++i) order << i;
    for (int i = std::min(index, int(rows_->count())) - 1; i >= 0; --i) order << i;
    for (int i : order) {
        if (QWidget* stop = stopIn(rows_->itemAt(i)->widget())) {
            stop->setFocus(Qt::OtherFocusReason);
            return;
        }
    }
    // When no row can take it, focus stays with the sheet's route instead of leaving the sheet.
    if (ModalRoute* route = ModalRoute::of(this)) route->setFocus(Qt::OtherFocusReason);
}

QWidget* AccountSwitcherSheet::activeRow() {
    const AccountsArea& accounts = AppScope::read(this).accounts();
    const bool loading = accounts.identityLoading();
    const QString name = accounts.displayName();
    auto* content = new QWidget;
    QHBoxLayout* layout = switcherRowLayout(content);
    auto* avatar = new AccountAvatar(accounts.initials(), avatarSize, loading);
    avatar->setPhoto(accounts.avatarBytes());
    layout->addWidget(avatar, 0, Qt::AlignVCenter);
    layout->addSpacing(switcherAvatarGap);
    if (loading) {
        layout->addWidget(new Shimmer(new SkeletonBlock(switcherSkeletonWidth, switcherSkeletonHeight, switcherSkeletonHeight / 2.0)), 0, Qt::AlignVCenter);
        // The skeleton has a fixed width, so the stretch pushes the check mark to the right edge;
        // in the other branch the name lines take up that space.
        layout->addStretch(1);
    } else {
        layout->addWidget(switcherNameLines(name, accounts.accountEmail()), 1, Qt::AlignVCenter);
    }
    layout->addWidget(new AppIcon(AppIcons::check, 18, &AppColors::accent), 0, Qt::AlignVCenter);
    // Nothing to press: it is the account in use.
    content->setFixedHeight(switcherRowHeight);
    content->setAccessibleName(name + QStringLiteral(", in use"));
    return content;
}

QWidget* AccountSwitcherSheet::parkedRow(const QString& id, const QString& label, const QString& email) {
    auto* row = new QWidget;
    auto* outer = new QHBoxLayout(row);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(4);
    auto* content = new QWidget;
    QHBoxLayout* layout = switcherRowLayout(content);
    layout->addWidget(new AccountAvatar(accountInitials(label), avatarSize, false), 0, Qt::AlignVCenter);
    layout->addSpacing(switcherAvatarGap);
    layout->addWidget(switcherNameLines(label, email), 1, Qt::AlignVCenter);
    PressScale* press = switcherPressable(content, QStringLiteral("Switch to ") + label);
    // `id` is captured by value, because the parameter refers to an account entry that may be gone
    // when the row is pressed.
    press->setTapAction([this, id] { close(switchValue(id)); });
    outer->addWidget(press, 1);
    // Beside the row rather than in it: inside, the row's label would hide it from screen readers.
    const QPointer<QWidget> rowGuard(row);
    auto* signOut = new AppIconButton(
        AppIcons::power,
        life_.guard([this, id, rowGuard] {
            if (rowGuard) {
                // The position is looked up at the press, not when the row is made, and is kept
                // for focusedRow() to use after the confirmation. A row no longer in the layout
                // gives -1 and is not recorded.
                const int index = rows_->indexOf(rowGuard.data());
                if (index >= 0) signingOutRow_ = index;
            }
            // The account is looked up by id in the current list, so a press for one that has
            // already gone does nothing. signOutOtherAccount() takes its own copy, which lets the
            // detached task outlive this loop.
            for (const ParkedAccount& parked : AppScope::read(this).accounts().parkedAccounts()) {
                // The sheet stays open meanwhile: its toast and list are the answer.
                if (parked.id == id) detach(signOutOtherAccount(this, parked), switcherArea);
            }
        }),
        QStringLiteral("Sign out of ") + label, signOutSize);
    outer->addWidget(signOut, 0, Qt::AlignVCenter);
    return row;
}

QWidget* AccountSwitcherSheet::addRow(bool canAdd) {
    auto* content = new QWidget;
    QHBoxLayout* layout = switcherRowLayout(content);
    layout->addWidget(new AddCircle(canAdd), 0, Qt::AlignVCenter);
    layout->addSpacing(switcherAvatarGap);
    const ColorRef color = canAdd ? ColorRef(&AppColors::accent) : ColorRef(&AppColors::textMuted);
    layout->addWidget(new StyledText(canAdd ? AccountTexts::addLabel : AccountTexts::limitLabel,
                                     [color] { return AppText::labelStrong().withColor(color); }),
                      1, Qt::AlignVCenter);
    PressScale* row = switcherPressable(content, AccountTexts::addLabel);
    // At the limit the row gets no action and is disabled as well; it stays in the list to show
    // the limit text.
    if (canAdd) row->setTapAction([this] { close(addValue()); });
    row->setEnabled(canAdd);
    return row;
}

// The value given here is what manageAccounts() receives from its wait on the sheet. Outside a
// modal route the call does nothing.
void AccountSwitcherSheet::close(const QVariant& value) {
    if (ModalRoute* route = ModalRoute::of(this)) route->close(value);
}
