/*
 * Shows the app's navigation in two forms, a full column and a narrow rail, both built once in the
 * constructor and switched by `applyInputs`. What the owner decides (tab, fold, marks, search)
 * arrives through `setInputs`; what the app knows (phones, identity, unread count) arrives through
 * `refreshFromState`, which starts with the first show. Both paths write to the two forms
 * together, so the hidden one is current when it appears. Clicks leave either through the
 * callbacks in `inputs_` or through the handlers shared by all sidebars, whose results are handed
 * to `detach`. The search text lives in a shared object that the field and the phone list both
 * follow.
 */
#include "widgets/app_sidebar.h"

#include "state/accounts_area.h"
#include "state/app_scope.h"
#include "state/notifications_area.h"
#include "state/phones_area.h"
#include "theme/app_colors.h"
#include "theme/app_icons.h"
#include "theme/app_text.h"
#include "util/detach.h"
#include "widgets/account_avatar.h"
#include "widgets/brand_mark.h"
#include "widgets/focus_handle.h"
#include "widgets/group_naming.h"
#include "widgets/key_hint.h"
#include "widgets/section_label.h"
#include "widgets/shared_text.h"
#include "widgets/sidebar_group_tree.h"
#include "widgets/sidebar_identity.h"
#include "widgets/sidebar_phone_list.h"
#include "widgets/sidebar_phones.h"
#include "widgets/sidebar_rows.h"
#include "widgets/styled_text.h"
#include "widgets/toolbar_search.h"

#include <QHBoxLayout>
#include <QLineEdit>
#include <QPainter>
#include <QVBoxLayout>

namespace {

// `index` is the section's number as the owner knows it, in `inputs_.tab` and `onSection`, and is
// separate from the place in the table. Wallet stands third but is section 4, so reordering the
// entries moves rows without changing what they open.
struct SidebarSection {
    int index;
    const IconSpec* icon;
    const char* label;
};

// The order here is the order drawn. `rows_` and `railItems_` are filled and read by position in
// this table, so a new entry needs room in both.
const std::array<SidebarSection, 5>& sidebarSections() {
    static const std::array<SidebarSection, 5> sections = {{
        {0, &AppIcons::phones, "Devices"},
        {1, &AppIcons::tag, "Store"},
        {4, &AppIcons::wallet, "Wallet"},
        {6, &AppIcons::shield, "Proxies"},
        {5, &AppIcons::book, "Learn"},
    }};
    return sections;
}

// One set for the whole process, empty until `setCalls` fills it. Callers therefore test a handler
// before running it, and a click with none installed does nothing.
AppSidebarCalls& installedCalls() {
    static AppSidebarCalls calls;
    return calls;
}

const QString sidebarArea = QStringLiteral("sidebar");

// Where the key hints sit: at the right centre of what they mark, moved left.
constexpr int sectionHintShift = 24;
constexpr int searchHintShift = 8;
constexpr int identityHintShift = 44;

// `child` inside the given margins.
QWidget* insetBy(QWidget* child, const QMargins& margins) {
    // The box has no parent until the caller lays it out, and it becomes the parent of `child`.
    // Deleting the box takes the child with it, which `bindSearch` relies on when it replaces the
    // search row.
    auto* box = new QWidget;
    auto* layout = new QHBoxLayout(box);
    layout->setContentsMargins(margins);
    layout->setSpacing(0);
    layout->addWidget(child);
    return box;
}

// The hint is aligned to the right edge, so the shift is negated to move it inwards: 24 becomes an
// offset of -24.
KeyHint* keyHinted(const QString& key, QWidget* child, int shift) {
    return new KeyHint(key, child, Qt::AlignRight | Qt::AlignVCenter, QPoint(-shift, 0));
}

// The brand mark and the product's name.
QWidget* sidebarWordmark() {
    auto* mark = new QWidget;
    auto* row = new QHBoxLayout(mark);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(10);
    row->addWidget(new BrandMark(22), 0, Qt::AlignVCenter);
    row->addWidget(new StyledText(QStringLiteral("Orvane Cloud"), [] { return AppText::headingXs(); }), 1, Qt::AlignVCenter);
    return mark;
}

}  // namespace

// `inputs_` is set before anything is built because `buildFull` and `buildSearch` read the search
// text and focus from it. `applyInputs` comes last, since it dereferences widgets of both forms.
AppSidebar::AppSidebar(AppSidebarInputs inputs, QWidget* parent) : QWidget(parent), inputs_(std::move(inputs)) {
    auto* layout = new QVBoxLayout(this);
    // The right border is the sidebar's own: nothing inside, a scroll bar included, covers it.
    layout->setContentsMargins(0, 0, dividerWidth, 0);
    layout->setSpacing(0);
    full_ = buildFull();
    rail_ = buildRail();
    layout->addWidget(full_);
    layout->addWidget(rail_);
    applyInputs();
}

// Looks up by section number, not by position: 5 gives "Learn", although that is the last of five
// entries. A number with no entry, such as 2 or -1, gives an empty string.
QString AppSidebar::sectionLabel(int section) {
    for (const auto& entry : sidebarSections())
        if (entry.index == section) return QString::fromLatin1(entry.label);
    return {};
}

// Replaces the whole set, so a handler left empty in `calls` is switched off. Handlers are looked
// up at the moment of a click, which lets sidebars that already exist use the new ones.
void AppSidebar::setCalls(AppSidebarCalls calls) { installedCalls() = std::move(calls); }

const AppSidebarCalls& AppSidebar::calls() { return installedCalls(); }

// ---- Building

QWidget* AppSidebar::buildFull() {
    auto* full = new QWidget(this);
    auto* column = new QVBoxLayout(full);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    // Made in the order drawn, so the tab order follows it.
    auto* header = new QWidget;
    auto* headerRow = new QHBoxLayout(header);
    headerRow->setContentsMargins(18, 20, 10, 18);
    headerRow->setSpacing(0);
    headerRow->addWidget(sidebarWordmark(), 1);
    auto* fold = new SidebarIconButton(AppIcons::chevronLeft, 14, QSizeF(28, 28), 0.9, &AppColors::textMuted,
                                       QStringLiteral("Collapse sidebar"));
    fold->setMinimumTapSize(28);
    fold->setToolTip(QStringLiteral("Collapse sidebar"));
    fold->setTapAction([this] {
        // A copy: folding may hand us new inputs.
        if (auto onFold = inputs_.onFold) onFold();
    });
    headerRow->addWidget(fold, 0, Qt::AlignVCenter);
    fold_ = fold;
    column->addWidget(header);

    // The key in the hint is the position plus one, while the click sends the section number:
    // Proxies is marked 4 and opens section 6.
    for (size_t i = 0; i < sidebarSections().size(); ++i) {
        const SidebarSection& entry = sidebarSections()[i];
        auto* row = new SidebarRow(*entry.icon, QString::fromLatin1(entry.label));
        row->setInMutuallyExclusiveGroup(true);
        row->setTapAction([this, section = entry.index] {
            if (auto onSection = inputs_.onSection) onSection(section);
        });
        rows_[i] = row;
        // The hint marks the row with its margin: its badge is placed from the outer edge.
        column->addWidget(keyHinted(QString::number(i + 1), insetBy(row, QMargins(12, 2, 12, 2)), sectionHintShift));
    }
    notifications_ = new SidebarRow(AppIcons::bell, QStringLiteral("Notifications"));
    notifications_->setInMutuallyExclusiveGroup(true);
    notifications_->setTapAction([this] { openNotifications(); });
    column->addWidget(insetBy(notifications_, QMargins(12, 2, 12, 2)));

    phonesBox_ = new QWidget;
    auto* phones = new QVBoxLayout(phonesBox_);
    phones->setContentsMargins(0, 18, 0, 0);
    phones->setSpacing(0);
    auto* newGroup = new SidebarIconButton(AppIcons::plus, 15, QSizeF(28, 28), 0.9, &AppColors::textSecondary,
                                           QStringLiteral("New group"));
    newGroup->setMinimumTapSize(28);
    newGroup->setTapAction([this] {
        if (const auto& create = calls().createGroupInline) detach(create(this), sidebarArea);
    });
    phones->addWidget(new SectionLabel(QStringLiteral("Groups"), newGroup, QMargins(20, 0, 14, 8)));
    // Must come before `buildSearch`, which makes the field over `boundSearch_` and sets
    // `searchRow_` for the line that adds it. The phone list is not tied to this text yet;
    // `applyInputs` does that through `bindSearch`.
    boundSearch_ = inputs_.search;
    buildSearch();
    phones->addWidget(searchRow_);
    phones_ = new SidebarPhones;
    // The flat list and the group tree report only an id, and both lead to the same two methods,
    // which look the phone up when the click comes. A row need not hold a record that may have
    // changed since.
    phones_->list()->onOpen = [this](const QString& id) { openPhone(id); };
    phones_->list()->onMenu = [this](const QString& id, QPoint at) { phoneMenu(id, at); };
    SidebarGroupTree* tree = phones_->tree();
    tree->onOpenPhone = [this](const QString& id) { openPhone(id); };
    tree->onPhoneMenu = [this](const QString& id, QPoint at) { phoneMenu(id, at); };
    tree->onOpenGroup = [this](const QString& id) {
        if (auto onOpenGroup = inputs_.onOpenGroup) onOpenGroup(id);
    };
    // A group being named must be seen: a search in the way is cleared.
    connect(&GroupNaming::instance(), &GroupNaming::changed, this, [this] {
        if (GroupNaming::instance().id() && boundSearch_ && !boundSearch_->text().isEmpty()) boundSearch_->clear();
    });
    phones->addWidget(phones_, 1);
    column->addWidget(phonesBox_, 1);
    // Takes the same stretch as `phonesBox_`. `applyInputs` shows one of the two and hides the
    // other, so the identity row stays at the bottom even when the phones are not shown.
    noPhonesGap_ = new QWidget;
    column->addWidget(noPhonesGap_, 1);

    identity_ = new SidebarIdentity([this](QPoint at) { showIdentityMenu(at); },
                                    [this](QWidget* anchor) { showAccountSwitcher(anchor); });
    column->addWidget(keyHinted(QStringLiteral(","), identity_, identityHintShift));
    return full;
}

QWidget* AppSidebar::buildRail() {
    auto* rail = new QWidget(this);
    auto* column = new QVBoxLayout(rail);
    column->setContentsMargins(0, 18, 0, 14);
    column->setSpacing(0);
    // Hands the item back so that the caller can wire it after it is laid out. The wrapper box
    // becomes its parent, so the column holds the box and not the item itself.
    const auto item = [column](SidebarRailItem* railItem) {
        // 2 pixels above and below each item.
        column->addWidget(insetBy(railItem, QMargins(0, 2, 0, 2)), 0, Qt::AlignHCenter);
        return railItem;
    };
    column->addWidget(new BrandMark(24), 0, Qt::AlignHCenter);
    column->addSpacing(12);
    auto* expand = item(new SidebarRailItem(AppIcons::chevronRight, QStringLiteral("Expand sidebar")));
    expand->setTapAction([this] {
        if (auto onFold = inputs_.onFold) onFold();
    });
    column->addSpacing(10);
    for (size_t i = 0; i < sidebarSections().size(); ++i) {
        const SidebarSection& entry = sidebarSections()[i];
        auto* railItem = item(new SidebarRailItem(*entry.icon, QString::fromLatin1(entry.label)));
        railItem->setInMutuallyExclusiveGroup(true);
        railItem->setTapAction([this, section = entry.index] {
            if (auto onSection = inputs_.onSection) onSection(section);
        });
        railItems_[i] = railItem;
    }
    railNotifications_ = item(new SidebarRailItem(AppIcons::bell, QStringLiteral("Notifications")));
    railNotifications_->setInMutuallyExclusiveGroup(true);
    railNotifications_->setTapAction([this] { openNotifications(); });
    column->addStretch(1);
    auto* switcher = item(new SidebarRailItem(AppIcons::swap, QStringLiteral("Switch account")));
    // Anchored at the whole sidebar: the switcher opens at its lower left corner.
    switcher->setTapAction([this] { showAccountSwitcher(this); });
    column->addSpacing(6);
    auto* account = new PressScale(0.95);
    railAvatar_ = new AccountAvatar(QStringLiteral("?"), 30, true);
    account->setContent(railAvatar_);
    account->setSemanticLabel(QStringLiteral("Account and settings"));
    account->setFocusRadius(15);
    // The position is worked out on each click, so the menu follows the avatar after the window is
    // resized.
    account->setTapAction([this] { showIdentityMenu(windowPositionOf(railAvatar_)); });
    column->addWidget(account, 0, Qt::AlignHCenter);
    return rail;
}

// ---- Inputs and state

void AppSidebar::setInputs(AppSidebarInputs inputs) {
    inputs_ = std::move(inputs);
    applyInputs();
}

// Brings every widget in line with `inputs_`, whatever was shown before, so it serves the first
// build and each later change alike. It does not read the app state, which may be out of reach
// until the sidebar is shown.
void AppSidebar::applyInputs() {
    const bool rail = inputs_.rail;
    setFixedWidth(preferredWidth());
    full_->setVisible(!rail);
    rail_->setVisible(rail);
    fold_->setVisible(bool(inputs_.onFold));
    for (size_t i = 0; i < sidebarSections().size(); ++i) {
        const int section = sidebarSections()[i].index;
        rows_[i]->setChosen(section == inputs_.tab);
        // The full rows follow `tab`, but the rail prefers `swapped` when it holds a value. With
        // `tab` 0 and `swapped` 4, the full form marks Devices and the rail marks Wallet.
        railItems_[i]->setChosen(section == (inputs_.swapped ? *inputs_.swapped : inputs_.tab));
    }
    // In `swapped`, -1 stands for the notifications. No section has that number, so the loop above
    // has cleared every section item and the bell alone is marked. An empty `swapped` does not
    // equal -1 and leaves the bell unmarked.
    railNotifications_->setChosen(inputs_.swapped == -1);
    phonesBox_->setVisible(inputs_.showPhones);
    noPhonesGap_->setVisible(!inputs_.showPhones);
    bindSearch();
    phones_->setMarks(inputs_.selectedPhoneId, inputs_.phonesInWindows, inputs_.phonesOpening);
    phones_->tree()->setOpenGroup(inputs_.openGroupId);
    updateGeometry();
}

// Makes a new field over `boundSearch_` and overwrites `search_` and `searchRow_`. The caller must
// keep the old row's pointer if it still needs it, and must lay out the new one. Without a shared
// text the field starts empty and its clear action does nothing.
void AppSidebar::buildSearch() {
    ToolbarSearch::Options options;
    options.controller = boundSearch_;
    options.text = boundSearch_ ? boundSearch_->text() : QString();
    options.onClear = [this] {
        if (boundSearch_) boundSearch_->clear();
    };
    options.hint = QStringLiteral("Search phones");
    options.focus = inputs_.searchFocus;
    search_ = new ToolbarSearch(std::move(options));
    searchRow_ = insetBy(keyHinted(QStringLiteral("F"), search_, searchHintShift), QMargins(12, 0, 12, 8));
    // On the first build there is no connection yet, and disconnecting an empty handle does
    // nothing. On a rebuild this drops the link between the former text and the former field.
    disconnect(searchEcho_);
    // The field shows its clear button from the text handed back to it, on every change.
    if (boundSearch_) searchEcho_ = connect(boundSearch_, &SharedText::textChanged, search_, &ToolbarSearch::setText);
}

// Three cases meet here. On the first call the text already matches but `searchFollow_` is unset,
// so only the connection is made. Later calls with the same text return early. A different text
// rebuilds the field and then moves the connection. With no text at all nothing is connected, so
// each call passes through and sets an empty search.
void AppSidebar::bindSearch() {
    // Done before the early return, because the focus handle can change while the text stays the
    // same. If the field is rebuilt below, the new one gets the handle through its options.
    if (inputs_.searchFocus) inputs_.searchFocus->attach(search_->editor());
    if (boundSearch_ == inputs_.search && searchFollow_) return;
    if (boundSearch_ != inputs_.search) {
        // Another shared text: the field is made anew over it, in the old one's place.
        boundSearch_ = inputs_.search;
        QWidget* before = searchRow_;
        // Asks whether the row itself was hidden, leaving aside whether the sidebar is on screen.
        // `refreshFromState` hides the row when there are no phones, and the replacement must keep
        // that state until the next refresh.
        const bool shown = before->isVisibleTo(phonesBox_);
        auto* column = static_cast<QVBoxLayout*>(phonesBox_->layout());
        const int at = column->indexOf(before);
        buildSearch();
        // The new row goes in at the old one's index and pushes it down by one; deleting the old
        // row then closes the gap. Deleting first would be just as final for the old field but
        // would make `before` useless for finding the place.
        column->insertWidget(at, searchRow_);
        searchRow_->setVisible(shown);
        delete before;
    }
    disconnect(searchFollow_);
    if (boundSearch_) searchFollow_ = connect(boundSearch_, &SharedText::textChanged, phones_, &SidebarPhones::setSearch);
    // The connection reports later changes only, so the current text is passed on once by hand.
    // Otherwise the list would keep filtering by the former text until the next keystroke.
    phones_->setSearch(boundSearch_ ? boundSearch_->text() : QString());
}

void AppSidebar::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // Show events come again after each hide, and the state must be subscribed to only once. The
    // full refresh that follows fills widgets that were built without any data.
    if (attached_) return;
    attached_ = true;
    // Shown: the state above us is reachable now. What the sidebar reads: the phones and their
    // groups, the account's identity and the unread count.
    const StateParts shown = StatePart::session | StatePart::phones | StatePart::preferences | StatePart::accounts |
                             StatePart::notifications;
    AppScope::of(this, shown, [this](const StateChange& change) { refreshFromState(change); });
    refreshFromState(StateChange::everything());
}

// Identity and phones are judged separately, so one change can refresh both. For phones there are
// two levels: a change that may affect the whole set hands over the full list, while one that
// names two ids updates at most those two rows.
void AppSidebar::refreshFromState(const StateChange& change) {
    const AppState& app = AppScope::read(this);
    if (change.touches(StatePart::session | StatePart::accounts | StatePart::notifications)) refreshIdentity(app);
    // The group tree reads the groups; the rest is the phones' own. The session's start shows
    // its loading before any change of the session is told.
    if (change.everyPhone() || change.touches(StatePart::session | StatePart::preferences) ||
        app.devicesLoading() != phones_->loading()) {
        const QList<RozorOdive>& devices = app.phones().devices();
        // With no phones there is nothing to search, so the field and its margins go together.
        searchRow_->setVisible(!devices.isEmpty());
        phones_->setPhones(devices, app.devicesLoading());
    } else if (change.touches(StatePart::phones)) {
        // Records changed in place: only their rows hear of it.
        QList<const RozorOdive*> changed;
        changed.reserve(change.phoneIds().size());
        for (const QString& id : change.phoneIds())
            if (const RozorOdive* phone = app.phones().deviceOrNull(id)) changed.append(phone);
        // An id that no longer has a record was left out above, so `changed` may be shorter than
        // the list of ids, or empty.
        phones_->updatePhones(changed);
    }
}

// Fills the full form and the rail from the same values, whichever is visible, so that folding
// needs no refresh of its own.
void AppSidebar::refreshIdentity(const AppState& app) {
    const int unread = app.notificationsArea().unreadCount();
    notifications_->setCount(unread);
    railNotifications_->setCount(unread);
    const AccountsArea& account = app.accounts();
    const bool loading = account.identityLoading();
    const QString initials = account.initials();
    identity_->setIdentity(initials, account.displayName(), loading, account.avatarBytes());
    railAvatar_->setInitials(initials);
    railAvatar_->setPhoto(account.avatarBytes());
    railAvatar_->setLoading(loading);
}

// ---- Calls out

void AppSidebar::openNotifications() {
    if (const auto& open = calls().openNotifications) detach(open(this), sidebarArea);
}

void AppSidebar::showIdentityMenu(QPoint windowPosition) {
    if (const auto& show = calls().showIdentityMenu) detach(show(this, windowPosition), sidebarArea);
}

// The anchor decides where the switcher opens: the full form passes on the widget given by the
// identity row, the rail passes the whole sidebar.
void AppSidebar::showAccountSwitcher(QWidget* anchor) {
    if (const auto& show = calls().showAccountSwitcher) detach(show(anchor), sidebarArea);
}

void AppSidebar::openPhone(const QString& id) {
    const RozorOdive* phone = AppScope::read(this).phones().deviceOrNull(id);
    auto onOpen = inputs_.onOpenPhone;   // opening may hand us new inputs, or close us
    if (!phone || !onOpen) return;
    // A copy, since `phone` points into the app's own records and the handler may change them
    // while it still uses the phone.
    const RozorOdive chosen = *phone;
    onOpen(chosen);
}

void AppSidebar::phoneMenu(const QString& id, QPoint windowPosition) {
    const RozorOdive* phone = AppScope::read(this).phones().deviceOrNull(id);
    auto onMenu = inputs_.onPhoneMenu;
    if (!phone || !onMenu) return;
    // The phone menus open at screen positions, as the pane's tiles ask for them.
    QWidget* top = window();
    // `windowPosition` is relative to the window. With the window's content starting at (100, 50)
    // on the screen, a click at (20, 300) is passed on as (120, 350).
    detach(onMenu(*phone, top ? top->mapToGlobal(windowPosition) : windowPosition), sidebarArea);
}

QSize AppSidebar::sizeHint() const { return QSize(preferredWidth(), 600); }

void AppSidebar::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(rect(), AppColors::sheen(AppColors::navSurface(), 0.02));
    // edgeLit laid over divider
    const QRect edge(width() - dividerWidth, 0, dividerWidth, height());
    // The strip is the right margin the constructor left free in the layout. Both use
    // `dividerWidth`, so the two stay in step if it changes.
    p.fillRect(edge, AppColors::divider());
    p.fillRect(edge, AppColors::edgeLit());
}
