/*
 * Shows the notifications in labelled groups, for the sidebar slot or a side panel, and opens what
 * a tapped one is about. Each change of the state runs refresh(), which compares the keys of the
 * rows on screen with those of the new list: equal keys update the rows in place, different ones
 * make rebuild() create the list anew. Both walk the groups made by inboxGroupsOf(), and the
 * in-place update depends on that shared order. A tap marks the notification read, closes the host
 * and continues in the shell's pane, by which time the row may be gone.
 */
#include "support/notifications_screen.h"

#include "billing/invoices_screen.h"
#include "billing/subscription_screen.h"
#include "files/files_screen.h"
#include "files/sharing_screen.h"
#include "phones/phone_menus.h"
#include "phones/root_access_sheet.h"
#include "shell/app_shell.h"
#include "shell/shell_tab.h"
#include "state/app_scope.h"
#include "state/app_state.h"
#include "state/notifications_area.h"
#include "state/phones_area.h"
#include "support/notification_inbox.h"
#include "support/support_thread.h"
#include "viewer/open_phone.h"
#include "widgets/navigator.h"
#include "widgets/page_opening.h"
#include "theme/app_colors.h"
#include "theme/app_icons.h"
#include "theme/app_text.h"
#include "theme/content_column.h"
#include "theme/icon_painter.h"
#include "widgets/app_text_button.h"
#include "widgets/press_scale.h"
#include "widgets/scale_fade_effect.h"
#include "widgets/screen_header.h"
#include "widgets/section_label.h"
#include "widgets/side_panel.h"
#include "widgets/styled_text.h"
#include "util/detach.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QVBoxLayout>

#include <algorithm>

namespace {

constexpr QMargins inboxMargins{20, 8, 20, 32};
constexpr QMargins inboxLabelPadding{0, 18, 0, 6};
constexpr int inboxRowPadding = 11;
constexpr int inboxTileSide = 32;
constexpr qreal inboxTileRadius = 10;
constexpr qreal inboxIconSide = 15;
constexpr int inboxTileGap = 12;
constexpr int inboxTimeGap = 10;
constexpr int inboxDotGap = 10;
constexpr int inboxDotSide = 7;
constexpr int inboxTitleLines = 2;
constexpr qreal inboxRowPressFactor = 0.99;
constexpr qreal inboxTileTintAlpha = 0.12;
constexpr int inboxEmptyLineGap = 6;

const QString inboxArea = QStringLiteral("notifications");

AppTextStyle inboxTitleStyle() { return AppText::interfaceStyle(600, 13.5, 18); }
AppTextStyle inboxTimeStyle() { return AppText::interfaceStyle(400, 11, 14, ColorRef(&AppColors::textMuted)); }

// The target is looked at before the kind, so a critical notification about support gets the chat
// icon and not the exclamation mark. The tile keeps the address of the result, so this must return
// lasting icons, never a temporary.
const IconSpec& inboxIconFor(const AppNotification& n) {
    if (n.target == NotificationTarget::support) return AppIcons::chat;
    switch (n.kind) {
    case NotificationKind::deviceReady: return AppIcons::phone;
    case NotificationKind::appEvent: return AppIcons::install;
    case NotificationKind::caution:
    case NotificationKind::critical: return AppIcons::exclaim;
    case NotificationKind::info: return AppIcons::tag;
    }
    // Reached only by a kind outside the listed ones. The switch has no default, which lets a
    // compiler warn when a new kind is not handled.
    return AppIcons::info;
}

// What names a row: its id, or for a notice made here, its serial.
QString inboxKeyOf(const AppNotification& n) {
    // An id "n7" in group "Today" gives "n7|Today|Phone ready|9:41"; without an id and with serial
    // 3 it starts with "local:3". The unread mark is left out on purpose of refresh(): reading a
    // notification must not change its key, or the list would be rebuilt and lose its focus.
    return n.id.value_or(QStringLiteral("local:") + QString::number(n.localSerial)) + u'|' + n.groupLabel + u'|' + n.title +
           u'|' + n.timeLabel;
}

// The kind's tile: a rounded square tinted with its accent, the icon in it.
class InboxTile final : public QWidget {
public:
    explicit InboxTile(QWidget* parent = nullptr) : QWidget(parent) { setFixedSize(inboxTileSide, inboxTileSide); }
    // Copies what painting needs, so the tile does not hold on to the notification.
    void setNotification(const AppNotification& n) {
        icon_ = &inboxIconFor(n);
        info_ = n.kind == NotificationKind::info;
        accent_ = QColor::fromRgba(n.accentColor());
        update();
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        // The info kind gets a neutral surface; the other kinds get their own accent at 12 %
        // opacity. The icon is drawn in the full accent either way.
        painter.setBrush(info_ ? AppColors::surface2() : AppColors::withAlpha(accent_, inboxTileTintAlpha));
        painter.drawRoundedRect(rect(), inboxTileRadius, inboxTileRadius);
        // Centres the icon: (32 - 15) / 2 leaves 8.5 pixels on each side. The icon side is a
        // qreal, so the half pixel is not cut off.
        const qreal inset = (inboxTileSide - inboxIconSide) / 2;
        IconPainter::paint(painter, *icon_, QRectF(inset, inset, inboxIconSide, inboxIconSide), accent_);
    }

private:
    const IconSpec* icon_ = &AppIcons::info;
    bool info_ = false;
    QColor accent_;
};

// The accent dot of an unread notification.
class InboxUnreadDot final : public QWidget {
public:
    explicit InboxUnreadDot(QWidget* parent = nullptr) : QWidget(parent) {
        setFixedSize(inboxDotSide, inboxDotSide);
        setAccessibleName(QStringLiteral("Unread"));
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(AppColors::accent());
        painter.drawEllipse(rect());
    }
};

// The row's face: tile, title, time and dot, with the divider under all but a group's last row.
class InboxRowFace final : public QWidget {
public:
    explicit InboxRowFace(bool divided) : divided_(divided) {
        auto* layout = new QHBoxLayout(this);
        layout->setContentsMargins(0, inboxRowPadding, 0, inboxRowPadding);
        layout->setSpacing(0);
        tile_ = new InboxTile;
        layout->addWidget(tile_, 0, Qt::AlignVCenter);
        layout->addSpacing(inboxTileGap);
        title_ = new StyledText(QString(), [] { return inboxTitleStyle(); }, true);
        title_->setMaximumLines(inboxTitleLines);
        // The title alone has a stretch, so it takes the width that the tile, the time and the dot
        // leave over.
        layout->addWidget(title_, 1, Qt::AlignVCenter);
        layout->addSpacing(inboxTimeGap);
        time_ = new StyledText(QString(), [] { return inboxTimeStyle(); });
        layout->addWidget(time_, 0, Qt::AlignVCenter);
        // The gap before the dot is a widget and not layout spacing, so it can be hidden with the
        // dot. On a read row the time then moves out to the right edge.
        dotSpace_ = new QWidget;
        dotSpace_->setFixedWidth(inboxDotGap);
        layout->addWidget(dotSpace_);
        dot_ = new InboxUnreadDot;
        layout->addWidget(dot_, 0, Qt::AlignVCenter);
    }
    void setNotification(const AppNotification& n) {
        tile_->setNotification(n);
        title_->setText(n.title);
        time_->setText(n.timeLabel);
        dotSpace_->setVisible(n.unread);
        dot_->setVisible(n.unread);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        if (!divided_) return;
        QPainter painter(this);
        // Drawn in the face's lowest pixel line, inside the bottom padding, so it adds no height.
        painter.fillRect(QRect(0, height() - 1, width(), 1), AppColors::divider());
    }

private:
    bool divided_;
    InboxTile* tile_;
    StyledText* title_;
    StyledText* time_;
    QWidget* dotSpace_;
    InboxUnreadDot* dot_;
};

// Marks the notification read, closes the host, then opens what it is about in the shell's pane.
QCoro::Task<> openNotification(QWidget* row, AppNotification n) {
    // The notification comes by value because the row that owns the original is deleted on the
    // way. `row` itself may be used only until the host is closed.
    AppState& state = AppScope::read(row);
    const QPointer<AppState> alive(&state);
    state.notificationsArea().markNotificationRead(n);
    // Closing the host deletes this row and its panel: the pane is taken first.
    AppShell* shell = AppShell::live();
    // Guarded pointers, as closing the host can have effects beyond the row. Without a live shell
    // the pane is null: the notification is still marked read and the host closed, but nothing
    // opens.
    const QPointer<Navigator> pane = shell ? shell->pane() : nullptr;
    SidePanel::close(row);
    if (!pane || !alive) co_return;
    // Null when the notification names no phone or the phone is no longer on the account. Each
    // target below decides what that means. The pointer is read only before a co_await, and what
    // comes later uses the copied id.
    const RozorOdive* phone = n.deviceId ? state.phones().deviceOrNull(*n.deviceId) : nullptr;
    const QString id = phone ? phone->id : QString();
    switch (n.target) {
    case NotificationTarget::device:
        // Every page for this target needs the phone, so without it the tap ends here.
        if (!phone) co_return;
        switch (n.kind) {
        case NotificationKind::critical:
        case NotificationKind::info: co_await pushScreen(pane, new SubscriptionScreen(id)); break;
        case NotificationKind::caution: co_await openFiles(pane, id); break;
        case NotificationKind::deviceReady:
            // Only a phone that is online or reconnecting is opened directly and marked as used;
            // with any other status its page is shown instead.
            if (phone->status == DeviceStatus::online || phone->status == DeviceStatus::reconnecting) {
                state.phones().markUsed(id);
                co_await openPhone(pane, id);
            } else {
                showPhonePage(pane, id);
            }
            break;
        case NotificationKind::appEvent: showPhonePage(pane, id); break;
        }
        break;
    case NotificationTarget::billing:
        co_await pushScreen(pane, new InvoicesScreen(InvoicesScreen::Options{}));
        break;
    case NotificationTarget::store: AppShell::home(pane, ShellTab::store); break;
    case NotificationTarget::devices: AppShell::home(pane, ShellTab::devices); break;
    case NotificationTarget::sharing:
        // Without the phone nothing opens, but the notification has been marked read.
        if (phone) co_await pushScreen(pane, new SharingScreen(id));
        break;
    case NotificationTarget::support:
        // With a ticket id the conversation itself opens, otherwise the support tab.
        if (n.ticketId) {
            co_await openSupportThread(pane, *n.ticketId);
        } else {
            AppShell::home(pane, ShellTab::support);
        }
        break;
    case NotificationTarget::root:
        if (!phone) co_return;
        // Either condition is enough: a phone with root already enabled still reaches the sheet
        // when its plan does not offer root. The others get the phone's page.
        if (phone->plan.rootAvailable || phone->rootEnabled) {
            co_await showRootAccessSheet(pane, id);
        } else {
            showPhonePage(pane, id);
        }
        break;
    }
}

// One notification: the whole row is the target, read as one node.
class NotificationRow final : public PressScale {
public:
    NotificationRow(const AppNotification& n, bool divided, qreal opacity) : PressScale(inboxRowPressFactor) {
        // The face must exist before setNotification() at the end of the constructor, which writes
        // to it.
        face_ = new InboxRowFace(divided);
        setContent(face_);
        // The task is detached because it goes on after this row is deleted. The notification is
        // read at the tap, so it is the latest one set and not the one the row was made with.
        setTapAction([this] { detach(openNotification(this, notification_), inboxArea); });
        setFaceOpacity(opacity);
        setNotification(n);
    }
    void setNotification(const AppNotification& n) {
        notification_ = n;
        face_->setNotification(n);
        // Since the row is read as a whole, the unread state has to be in its words: "Phone ready,
        // 9:41, Unread". The label is made anew each time, so the last word goes when the
        // notification is read.
        setSemanticLabel(n.unread ? n.title + QStringLiteral(", ") + n.timeLabel + QStringLiteral(", Unread")
                                  : n.title + QStringLiteral(", ") + n.timeLabel);
        setAccessibleName(semanticLabel());
    }
    const AppNotification& notification() const { return notification_; }

private:
    InboxRowFace* face_;
    AppNotification notification_;
};

// A group's overline, faded with its rows when nothing in the group is unread.
class InboxGroupLabel final : public SectionLabel {
public:
    explicit InboxGroupLabel(const QString& text) : SectionLabel(text, nullptr, inboxLabelPadding) {
        // The widget owns the effect once it is set, so the pointer is only for changing the
        // opacity.
        fade_ = new ScaleFadeEffect(this);
        setGraphicsEffect(fade_);
    }
    void setOpacity(qreal opacity) { fade_->setOpacity(opacity); }

private:
    ScaleFadeEffect* fade_;
};

struct InboxGroup {
    QString label;
    QList<AppNotification> notifications;
    // One unread notification is enough to keep the whole group, its read rows included, at full
    // opacity.
    bool anyUnread() const {
        return std::any_of(notifications.cbegin(), notifications.cend(), [](const AppNotification& n) { return n.unread; });
    }
};

// Groups come in the order in which their labels first appear, and equal labels need not be
// adjacent: Today, Yesterday, Today gives two groups, the first with two rows. The order on screen
// can therefore differ from that of the list.
QList<InboxGroup> inboxGroupsOf(const QList<AppNotification>& notifications) {
    QList<InboxGroup> groups;
    for (const AppNotification& n : notifications) {
        auto found = std::find_if(groups.begin(), groups.end(), [&](const InboxGroup& g) { return g.label == n.groupLabel; });
        if (found == groups.end()) {
            groups.append(InboxGroup{n.groupLabel, {}});
            // Appending can move the groups in memory, so the iterator is taken again.
            found = groups.end() - 1;
        }
        found->notifications.append(n);
    }
    return groups;
}

}  // namespace

NotificationsScreen::NotificationsScreen(bool inSidebar, QWidget* parent) : QWidget(parent), inSidebar_(inSidebar) {
    setAccessibleName(QStringLiteral("Notifications"));
    auto* body = new QWidget;
    column_ = new QVBoxLayout(body);
    column_->setContentsMargins(inboxMargins);
    column_->setSpacing(0);
    auto* markAll = new AppTextButton(QStringLiteral("Mark all read"), [this] { AppScope::read(this).notificationsArea().markAllNotificationsRead(); });
    column_->addWidget(new ScreenHeader({.title = QStringLiteral("Notifications"),
                                         .subtitle = QString(),
                                         .onBack = SidePanel::back(this),
                                         .trailing = markAll,
                                         .titleStyle = std::nullopt}));
    // Keeps the header at index 0 and the stretch last; rebuild() puts the list between them at
    // index 1. Another widget added above this line would shift that position.
    column_->addStretch(1);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(clearScroll(body));
    // The list is first built when the screen is shown. The watcher only reports later changes,
    // hence the direct call to refresh().
    AppScope::onFirstShow(this, [this] {
        AppScope::of(this, StatePart::session | StatePart::notifications | StatePart::phones, [this] { refresh(); });
        refresh();
    });
}

void NotificationsScreen::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), AppColors::pageOf(this));
}

void NotificationsScreen::refresh() {
    const QList<AppNotification>& notifications = AppScope::read(this).notificationsArea().notifications();
    QStringList keys;
    for (const AppNotification& n : notifications) keys.append(inboxKeyOf(n));
    // The check of list_ matters for an empty inbox: its keys equal the initially empty
    // shownKeys_, and without the check the "All caught up" text would not be built. The
    // comparison includes the order, so a reordered list is rebuilt too.
    if (!list_ || keys != shownKeys_) {
        shownKeys_ = keys;
        rebuild(notifications);
        return;
    }
    // The same rows: only read marks changed, so rows and their focus stay.
    const QList<InboxGroup> groups = inboxGroupsOf(notifications);
    // Children are found in the order in which rebuild() added them, which is what pairs them with
    // the groups. Raising a row or adding others of its kind to list_ would upset the pairing.
    const auto rows = list_->findChildren<NotificationRow*>();
    const auto labels = list_->findChildren<InboxGroupLabel*>();
    // Counts rows across all groups: after a first group of two, the second one starts at row 2.
    qsizetype at = 0;
    for (qsizetype g = 0; g < groups.size(); ++g) {
        // The same rule as in rebuild(). It is applied again here because reading the last unread
        // notification of a group fades its label and all its rows.
        const qreal opacity = groups[g].anyUnread() ? 1.0 : readGroupOpacity;
        if (g < labels.size()) labels[g]->setOpacity(opacity);
        for (const AppNotification& n : groups[g].notifications) {
            if (at >= rows.size()) break;
            rows[at]->setNotification(n);
            rows[at]->setFaceOpacity(opacity);
            ++at;
        }
    }
}

void NotificationsScreen::rebuild(const QList<AppNotification>& notifications) {
    // Later, not now: a row of the old list may be running its tap.
    if (list_) {
        // The old list lives on until the event loop deletes it, so it is taken out of the layout
        // and hidden at once; otherwise both lists would show for a moment.
        column_->removeWidget(list_);
        list_->hide();
        list_->deleteLater();
    }
    list_ = new QWidget;
    auto* column = new QVBoxLayout(list_);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    // With no notifications there are no groups either, so the loop below adds nothing to this
    // text.
    if (notifications.isEmpty()) {
        column->addSpacing(emptyTopGap);
        auto* heading = new StyledText(QStringLiteral("All caught up"), [] { return AppText::headingSm(); });
        heading->setAlignment(Qt::AlignHCenter);
        column->addWidget(heading);
        column->addSpacing(inboxEmptyLineGap);
        auto* note = new StyledText(QStringLiteral("Device and billing updates land here."),
                                    [] { return AppText::bodySm().withColor(&AppColors::textSecondary); }, true);
        note->setAlignment(Qt::AlignHCenter);
        column->addWidget(note);
    }
    for (const InboxGroup& group : inboxGroupsOf(notifications)) {
        const qreal opacity = group.anyUnread() ? 1.0 : readGroupOpacity;
        auto* label = new InboxGroupLabel(group.label);
        label->setOpacity(opacity);
        column->addWidget(label);
        for (qsizetype i = 0; i < group.notifications.size(); ++i) {
            // A row gets a divider only if another follows in its group: of three rows the first
            // two have one, and a single row has none.
            column->addWidget(new NotificationRow(group.notifications[i], i + 1 < group.notifications.size(), opacity));
        }
    }
    // Under the header, before the stretch that keeps a short list at the top.
    column_->insertWidget(1, list_);
}
