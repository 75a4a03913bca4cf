/*
 * Builds the main window's frame and keeps its parts in step: a fixed sidebar with a page that can
 * slide out beside it, or a sidebar laid over the pane in a narrow window. The constructor creates
 * the widgets, while application state is first read on the first show, once the shell has a place
 * in the tree. Changes of tab, group, phone or swap come back as the shell's own signals and end
 * in refreshSidebars, which rebuilds the sidebar inputs from the members. layoutBody then places
 * the parts, reading the slid-out width from a property that the swap animation writes.
 */
#include "shell/app_shell.h"

#include "account/account_switcher.h"
#include "billing/store_screen.h"
#include "billing/wallet_screen.h"
#include "desktop/viewer_host.h"
#include "desktop/window_frame.h"
#include "files/share_invite_sheet.h"
#include "models/preferences.h"
#include "phones/device_groups.h"
#include "phones/devices_screen.h"
#include "phones/phone_menus.h"
#include "phones/proxies_screen.h"
#include "shell/device_scopes.h"
#include "shell/shell_tab.h"
#include "state/app_scope.h"
#include "state/app_state.h"
#include "state/preferences_area.h"
#include "support/learn_screen.h"
#include "support/notification_inbox.h"
#include "support/notifications_screen.h"
#include "support/support_screen.h"
#include "theme/app_colors.h"
#include "theme/app_icons.h"
#include "theme/content_column.h"
#include "theme/curves.h"
#include "theme/pane_scope.h"
#include "theme/reduced_motion.h"
#include "theme/shadows.h"
#include "util/detach.h"
#include "viewer/device_stage.h"
#include "widgets/app_icon_button.h"
#include "widgets/app_shortcuts.h"
#include "widgets/app_sidebar.h"
#include "widgets/focus_handle.h"
#include "widgets/global_shortcuts.h"
#include "widgets/navigator.h"
#include "widgets/shared_text.h"
#include "widgets/side_panel.h"

#include <QKeyEvent>
#include <QPainter>
#include <QStackedWidget>
#include <QTimer>
#include <QVBoxLayout>
#include <QVariantAnimation>

namespace {

// Holds the shell constructed last. The QPointer turns null by itself when that shell is
// destroyed, so callers of live() have to expect null.
QPointer<AppShell>& liveShell() {
    static QPointer<AppShell> shell;
    return shell;
}

}  // namespace

void AppShell::installSidebarCalls() {
    // The initializer of a function-local static runs once, on the first call, so a later shell or
    // a lone sidebar calling this leaves the table as it is.
    static const bool installed = [] {
        // None of these lambdas captures anything, so the table depends on no particular shell:
        // the widget to act on arrives with each call.
        AppSidebar::setCalls({
            .openNotifications = [](QWidget* context) { return openNotifications(context); },
            .showIdentityMenu = [](QWidget* context, QPoint at) { return showIdentityMenu(context, at); },
            .showAccountSwitcher = [](QWidget* anchor) { return showAccountSwitcher(anchor); },
            .createGroupInline = [](QWidget* context) -> QCoro::Task<> { co_await createGroupInline(context); },
            .devicesInGroup = [](const AppState& state, const QString& id) { return devicesInGroup(state, id); },
            .canDropOnGroup = [](const AppState& state, const DeviceDrag& drag, const QString& id) {
                return canDropOnGroup(state, drag, id);
            },
            .dropDeviceOnGroup = [](QWidget* context, DeviceDrag drag, QString id) {
                return dropDeviceOnGroup(context, std::move(drag), std::move(id));
            },
            .showDeviceGroupMenu = [](QWidget* context, QPoint at, QString id, std::function<void()> onShow) {
                return showDeviceGroupMenu(context, at, std::move(id), std::move(onShow));
            },
            .renameGroup = [](QWidget* context, QString id, QString name) {
                return renameGroup(context, std::move(id), std::move(name));
            },
        });
        return true;
    }();
    // The variable exists only for the side effect of its initializer; this keeps the compiler
    // from warning about it.
    Q_UNUSED(installed);
}

namespace {

// The widest content column of each section page.
constexpr qreal sectionColumn[ShellTab::count] = {1140, 1280, 760, 760, 760, 760, 760};

// The scrim under the overlay sidebar: a press on it closes the overlay.
class ShellScrim final : public QWidget {
public:
    ShellScrim(std::function<void()> onPress, QWidget* parent) : QWidget(parent), onPress_(std::move(onPress)) {
        setAccessibleName(QStringLiteral("Close the sidebar"));
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.fillRect(rect(), AppColors::withAlpha(AppColors::scrim(), AppShell::scrimOpacity));
        // The sheet shadow of the sidebar lying over us, cast past its edge.
        Shadows::paint(p, Shadows::sheet(), QRectF(0, 0, AppSidebar::fullWidth, height()), 0);
    }
    void mousePressEvent(QMouseEvent*) override {
        const auto action = onPress_;   // the press deletes us
        action();
    }

private:
    std::function<void()> onPress_;
};

// The overlay sidebar's focus scope: Escape inside it closes the overlay; it adds no
// semantics of its own.
class OverlayScope final : public QWidget {
public:
    OverlayScope(std::function<void()> onEscape, QWidget* parent)
        : QWidget(parent), onEscape_(std::move(onEscape)) {
        // toggleSidebar asks overlayFocus_, attached to this widget, for focus, so the widget must
        // accept it. Key presses that the sidebar's children leave unhandled bubble up to here as
        // well.
        setFocusPolicy(Qt::StrongFocus);
        auto* layout = new QVBoxLayout(this);
        layout->setContentsMargins(0, 0, 0, 0);
    }

protected:
    bool event(QEvent* event) override {
        // Qt sends ShortcutOverride before it matches shortcuts. Accepting it makes Escape arrive
        // as an ordinary key press below, instead of setting off a shortcut bound to the same key
        // elsewhere in the window.
        if (event->type() == QEvent::ShortcutOverride && static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape) {
            event->accept();
            return true;
        }
        return QWidget::event(event);
    }
    void keyPressEvent(QKeyEvent* event) override {
        if (event->key() != Qt::Key_Escape) return QWidget::keyPressEvent(event);
        // Called through a copy, so the callable stays alive even if closing the overlay destroys
        // this widget and its member.
        const auto action = onEscape_;
        action();
    }

private:
    std::function<void()> onEscape_;
};

// The narrow window's strip with the button that shows the sidebar (frame-less mode only: the
// title bar has its own Sidebar button).
class MenuStrip final : public QWidget {
public:
    MenuStrip(std::function<void()> onToggle, QWidget* parent) : QWidget(parent) {
        auto* button = new AppIconButton(AppIcons::lines, std::move(onToggle), QStringLiteral("Show the sidebar"), 36,
                                         17, 10, this);
        // fromRgba reads the top byte as alpha, so 0x00FEFEFE is a fully transparent border.
        button->setBorderColor(ColorRef(QColor::fromRgba(0x00FEFEFE)));
        // Centred across the strip: a button 36 px wide would land at (48 - 36) / 2 = 6.
        button->move((AppShell::menuStripWidth - button->sizeHint().width()) / 2, 10);
    }

protected:
    void paintEvent(QPaintEvent*) override { QPainter(this).fillRect(rect(), AppColors::navSurface()); }
};

// The page beside the rail, with its one-pixel right edge (edgeLit laid over divider).
class SwapBox final : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        // The last pixel column stays free for this line because layoutBody makes the pages
        // swapWidth - 1 wide: at 400 px they cover columns 0 to 398 and the edge is column 399.
        const QRect edge(width() - 1, 0, 1, height());
        p.fillRect(edge, AppColors::divider());
        p.fillRect(edge, AppColors::edgeLit());
    }
};

}  // namespace

// The shell's ground; it lays the panes out whenever its size changes.
class ShellBody final : public QWidget {
public:
    explicit ShellBody(AppShell* shell) : shell_(shell) {}

protected:
    // layoutBody uses the sidebar, strip, swap box and pane without null checks, so buildSeat and
    // buildPane must both have run before the body gets its first size.
    void resizeEvent(QResizeEvent*) override { shell_->layoutBody(); }
    void paintEvent(QPaintEvent*) override { QPainter(this).fillRect(rect(), AppColors::pageOf(this)); }

private:
    AppShell* shell_;
};

// A start tab out of range, such as -1, falls back to 0, and so do support and account. here_ can
// start from the corrected value because tab_ is declared before it. Nothing in the constructor
// may call state(), as the shell has no AppScope above it yet.
AppShell::AppShell(int tab, QWidget* parent)
    : QWidget(parent),
      tab_(tab == ShellTab::support || tab == ShellTab::account || tab < 0 || tab >= ShellTab::count ? 0 : tab),
      here_{tab_, std::nullopt},
      search_(new SharedText(this)),
      searchFocus_(new FocusHandle(QStringLiteral("device search"), this)),
      overlayFocus_(new FocusHandle(QStringLiteral("sidebar over the pane"), this)) {
    liveShell() = this;
    installSidebarCalls();
    // window() is looked up when the call is made, not now: the shell isn't placed in its final
    // window while it is being constructed.
    closeApplication = [this] { window()->close(); };

    // The shell passed here is a back pointer, not a parent. The body enters the widget tree
    // through the wrappers built around it, of which the outermost, keys_, goes into the layout.
    body_ = new ShellBody(this);
    shortcuts_ = new GlobalShortcuts({}, body_);
    auto* listScope = new DeviceListScope(this, shortcuts_);
    keys_ = new AppShortcuts(listScope);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(keys_);

    buildSeat();
    buildPane();
    publishShortcuts();

    // The list view's query is what the search fields show.
    connect(this, &AppShell::listViewChanged, this, [this](const DeviceListView& view) {
        // The comparison stops an equal text from being set again, so an edit that reaches the
        // view and comes back isn't echoed into the field.
        if (search_->text() != view.query()) search_->setText(view.query());
    });
    connect(this, &AppShell::tabChanged, this, &AppShell::queueMove);
    connect(this, &AppShell::openGroupChanged, this, &AppShell::queueMove);
    connect(this, &AppShell::tabChanged, this, &AppShell::refreshSidebars);
    connect(this, &AppShell::openGroupChanged, this, &AppShell::refreshSidebars);
    connect(this, &AppShell::shownPhoneChanged, this, &AppShell::refreshSidebars);
    connect(this, &AppShell::swapChanged, this, &AppShell::refreshSidebars);
}

AppShell::~AppShell() {
    // Cuts the connections from the shell to itself first, so a signal of its own emitted during
    // teardown no longer runs slots such as refreshSidebars.
    disconnect(this, nullptr, this, nullptr);
    // A new shell may already have registered itself while this one was still alive. The pointer
    // is then left alone, and so are the title bar's actions, which are dropped only when no shell
    // remains.
    if (liveShell() == this) liveShell() = nullptr;
    if (!liveShell()) WindowFrame::setActions(std::nullopt);
}

AppShell* AppShell::of(const QWidget* context) { return nearestAncestor<AppShell>(context); }

AppShell* AppShell::live() { return liveShell(); }

void AppShell::home(QWidget* context, int tab) {
    // A shell above `context` is reused and keeps its pages and history. With neither a shell nor
    // a root navigator to be found, the call does nothing.
    if (AppShell* shell = of(context)) return shell->select(tab);
    if (Navigator* root = Navigator::rootOf(context)) root->replaceAll(new AppShell(tab));
}

// Needs an AppScope above the shell, which is why sidebarInputs, also called from the constructor,
// tests started_ before it comes here.
AppState& AppShell::state() const { return AppScope::read(this); }

void AppShell::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (started_) return;
    // Set before the calls below, since sidebarInputs leaves out the preferences and the phone
    // windows for as long as this is false. Later show events stop at the test above, so nothing
    // is subscribed twice.
    started_ = true;
    // Mounted: the state above us is reachable now.
    // The sidebars' inputs read the folded rail from the preferences. A link kept for later
    // waits for a signed-in session.
    AppScope::of(this, StatePart::session | StatePart::preferences, [this] { refreshSidebars(); });
    AppScope::of(this, StatePart::session | StatePart::links, [this] { followPendingLink(); });
    // The host is shared and has one failure handler, so the shell shown last receives the
    // failures.
    ViewerHost::instance().onFailure =
        life_.guard([this](const QString& phoneId, const QString& reason) { phoneWindowFailed(phoneId, reason); });
    connect(&ViewerHost::instance(), &ViewerHost::changed, this, &AppShell::refreshSidebars);
    // Waits for the event loop, so the window is shown before a sheet can open over it. With
    // `this` as context, the call is dropped if the shell is destroyed first.
    QTimer::singleShot(0, this, [this] {
        publishBar();
        openPendingInvite();
    });
    refreshSidebars();
    followPendingLink();
}

// An invitation that arrived before sign-in opens once, after the first frame.
void AppShell::openPendingInvite() {
    AppState& app = state();
    // Returns before the token is taken, so a session that isn't signed in leaves it waiting.
    if (!app.signedIn() || !app.pendingInviteToken()) return;
    if (auto token = app.takePendingInviteToken())
        detach(showShareInviteSheet(this, std::move(*token)), QStringLiteral("shell"));
}

// ---- Building

void AppShell::buildSeat() {
    // started_ is still false here, so these first inputs carry no folded rail and no phone
    // windows; the refresh in showEvent fills them in.
    sidebar_ = new AppSidebar(sidebarInputs(false), body_);
    swapBox_ = new SwapBox(body_);
    swapBox_->hide();
    menuStrip_ = new MenuStrip([this] { toggleSidebar(); }, body_);
    menuStrip_->hide();
}

void AppShell::buildPane() {
    sections_ = new QStackedWidget;
    // The stack's index doubles as the section number, so each pass must add exactly one widget,
    // in order. That is why account gets an empty page: without it the sections after it would
    // shift down by one. A new section needs a case here and a width in sectionColumn.
    for (int section = 0; section < ShellTab::count; ++section) {
        QWidget* page = nullptr;
        switch (section) {
        case ShellTab::devices: page = new DevicesScreen; break;
        case ShellTab::store: page = new StoreScreen; break;
        case ShellTab::support: page = new SupportScreen; break;
        case ShellTab::account: page = new QWidget; break;   // Account lives in the settings dialog
        case ShellTab::wallet: page = new WalletScreen; break;
        case ShellTab::learn: page = new LearnScreen; break;
        case ShellTab::proxies: page = new ProxiesScreen(false); break;
        }
        auto* column = new ContentColumn(sectionColumn[section], page);
        page->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Expanding);
        sections_->addWidget(column);
    }
    sections_->setCurrentIndex(tab_);
    pane_ = new Navigator(sections_);
    // The title bar's Back follows the pane's stack, a frame after each change.
    connect(pane_, &Navigator::pushed, this, &AppShell::publishBarAfterFrame);
    connect(pane_, &Navigator::popped, this, &AppShell::publishBarAfterFrame);
    connect(pane_, &Navigator::removed, this, &AppShell::publishBarAfterFrame);
    // paneChanged is tied to pages leaving, not to pushes, because only a departure can take the
    // phone's page off the stack.
    connect(pane_, &Navigator::popped, this, &AppShell::paneChanged);
    connect(pane_, &Navigator::removed, this, &AppShell::paneChanged);
    // Each scope is built around the one before it, so pane_ is innermost and paneFrame_, the part
    // layoutBody sizes, is outermost.
    auto* stage = new DeviceStageScope([this](const QString& id) { return openPhone(id); }, pane_);
    auto* group = new DeviceGroupScope(this, stage);
    auto* search = new DeviceSearchScope(search_, searchFocus_, group);
    paneFrame_ = new PaneScope(search, body_);
}

QWidget* AppShell::sectionPage(int tab) const {
    // Undoes the wrapping done in buildPane. An index outside the stack gives a null widget, which
    // the cast passes on, so the result is null too.
    auto* column = qobject_cast<ContentColumn*>(sections_->widget(tab));
    return column ? column->child() : nullptr;
}

AppSidebar* AppShell::overlaySidebar() const { return overlay_ ? overlay_->findChild<AppSidebar*>() : nullptr; }

// ---- Layout

void AppShell::layoutBody() {
    // Judged by the window's width, not the body's: 899 gives the overlay, 900 the fixed sidebar.
    const bool overlay = window()->width() < overlayBelow;
    if (overlay != overlayMode_) {
        // Stored before the refresh, which may call layoutBody again when the sidebar's width
        // changes; that inner call then finds the mode settled and doesn't refresh once more.
        overlayMode_ = overlay;
        refreshSidebars();
    }
    // Growing past 900 closes an open overlay once this frame is done.
    if (!overlayMode_ && overlayOpen_)
        QTimer::singleShot(0, this, [this] {
            // Tested again because the window may have become narrow once more before the timer
            // ran.
            if (!overlayMode_ && overlayOpen_) closeSidebar();
        });

    const int w = body_->width();
    const int h = body_->height();
    int x = 0;
    const bool strip = overlayMode_ && !WindowFrame::enabled();
    sidebar_->setVisible(!overlayMode_);
    menuStrip_->setVisible(strip);
    if (!overlayMode_) {
        sidebar_->setGeometry(0, 0, sidebar_->preferredWidth(), h);
        x = sidebar_->width();
        // A property never set reads as 0, so the box stays hidden until the first swap.
        const int extent = swapBox_->property("extent").toInt();
        swapBox_->setVisible(extent > 0);
        swapBox_->setGeometry(x, 0, extent, h);
        for (auto* pages : swapBox_->findChildren<SidePanelPages*>(Qt::FindDirectChildrenOnly))
            pages->setGeometry(0, 0, swapWidth - 1, h);
        // Keeps the full page width whatever the extent, so the animation uncovers the page
        // instead of laying it out anew at each step.
        x += extent;
    } else {
        swapBox_->hide();
        if (strip) {
            menuStrip_->setGeometry(0, 0, menuStripWidth, h);
            x = menuStripWidth;
        }
    }
    // The pane takes what is left: with a rail of 72 px and the swap fully out, x is 72 + 400 =
    // 472 and the width w - 472. The clamp keeps the width from going negative in a very small
    // body.
    paneFrame_->setGeometry(x, 0, std::max(0, w - x), h);
    if (overlay_) {
        scrim_->setGeometry(0, 0, w, h);
        overlay_->setGeometry(0, 0, AppSidebar::fullWidth, h);
        // The order matters: the scrim goes over the pane first, then the sidebar over the scrim.
        // Both pointers are set and cleared together, so testing overlay_ covers both.
        scrim_->raise();
        overlay_->raise();
    }
}

AppSidebarInputs AppShell::sidebarInputs(bool overlay) const {
    AppSidebarInputs in;
    in.tab = tab_;
    // The overlay copy ignores the swap and the folded preference and gets no fold callback, so it
    // is shown at full width.
    in.swapped = overlay ? std::nullopt : swap_;
    const bool collapsed = started_ && state().preferences().preferences().sidebarCollapsed();
    in.rail = overlay ? false : (swap_.has_value() || collapsed);
    // The method changes nothing itself; the callbacks it hands out do, later, and need a mutable
    // shell.
    AppShell* shell = const_cast<AppShell*>(this);
    if (!overlay) in.onFold = life_.guard([shell] { shell->foldSeat(); });
    in.onSection = life_.guard([shell](int index) {
        // Serves both sidebars: with no overlay open, closeSidebar returns at once.
        shell->closeSidebar();
        shell->select(index);
    });
    in.onOpenPhone = life_.guard([shell](const RozorOdive& phone) {
        shell->closeSidebar();
        shell->openDevice(phone);
    });
    // Asked for by a sidebar, which lives under the shell: the shell is there when it asks.
    in.onPhoneMenu = [shell](const RozorOdive& phone, QPoint at) { return showDeviceMenu(shell, phone.id, at); };
    in.selectedPhoneId = shownPhone_;
    if (started_) {
        const ViewerHost& host = ViewerHost::instance();
        // An open phone window goes into one list or the other, depending on whether the host
        // calls it ready.
        for (const QString& id : host.openDeviceIds()) (host.isReady(id) ? in.phonesInWindows : in.phonesOpening) << id;
    }
    in.showPhones = true;
    in.search = search_;
    in.searchFocus = searchFocus_;
    // A group can stay open while another section is on show, so it is reported only in Devices.
    in.openGroupId = tab_ == ShellTab::devices ? openGroup_ : std::nullopt;
    in.onOpenGroup = life_.guard([shell](const QString& id) {
        shell->closeSidebar();
        shell->openGroup(id);
    });
    return in;
}

void AppShell::refreshSidebars() {
    const int before = sidebar_->preferredWidth();
    sidebar_->setInputs(sidebarInputs(false));
    if (AppSidebar* over = overlaySidebar()) over->setInputs(sidebarInputs(true));
    // New inputs can fold or unfold the rail. Only a changed width moves the swap box and the
    // pane, so other refreshes skip the layout.
    if (sidebar_->preferredWidth() != before) layoutBody();
}

// ---- The swap beside the rail

bool AppShell::canSwapSidebar() const { return started_ && window()->width() >= overlayBelow; }

void AppShell::openSidebarSwap(int index) {
    // An empty optional equals no int, so with nothing open any index opens its page, -1 included.
    // Asking for 4 twice opens the wallet and then closes it.
    if (swap_ == index)
        closeSwap();
    else
        setSwap(index);
}

void AppShell::closeSwap() {
    if (swap_) setSwap(std::nullopt);
}

void AppShell::setSwap(const std::optional<int>& swap) {
    if (swap == swap_) return;
    swap_ = swap;
    // The outgoing page shrinks away while the incoming one grows from the rail.
    for (auto* old : swapBox_->findChildren<SidePanelPages*>(Qt::FindDirectChildrenOnly)) {
        // The old page lives on until the event loop deletes it, so it gives up its name now;
        // otherwise it could share one such as page-4 with its successor.
        old->setObjectName(QStringLiteral("leaving"));
        old->deleteLater();
    }
    auto* animation = swapBox_->findChild<QVariantAnimation*>();
    // Stopped before the extent is read below, so the next run starts from a width that no longer
    // moves.
    if (animation) animation->stop();
    if (swap_) {
        const int index = *swap_;
        auto* pages = new SidePanelPages(
            [index](QWidget* parent) -> QWidget* {
                // Whatever isn't the wallet or the proxies, -1 included, ends up as notifications.
                if (index == ShellTab::wallet) return new WalletScreen(parent);
                if (index == ShellTab::proxies) return new ProxiesScreen(true, parent);
                return new NotificationsScreen(true, parent);
            },
            life_.guard([this] { closeSwap(); }), true, swapBox_);
        pages->setObjectName(QStringLiteral("page-") + QString::number(index));
        pages->show();
    }
    // Starts from the width on screen, not from a fixed end: closing a page that is only 250 px
    // out runs from 250 to 0 without a jump.
    const int from = swapBox_->property("extent").toInt();
    const int to = swap_ ? swapWidth : 0;
    const auto apply = [this](int extent) {
        swapBox_->setProperty("extent", extent);
        layoutBody();
    };
    // Going straight from one page to another has 400 at both ends. There is nothing to animate,
    // but the new page still needs its geometry, so the layout runs once.
    if (ReducedMotion::enabled() || from == to) {
        apply(to);
    } else {
        // Made once and used again for later swaps. The connected lambda holds a copy of `apply`,
        // which knows neither end of the run, so setting new start and end values is enough.
        if (!animation) {
            animation = new QVariantAnimation(swapBox_);
            animation->setDuration(int(swapDuration.count()));
            animation->setEasingCurve(Curves::easeOutCubic());
            connect(animation, &QVariantAnimation::valueChanged, swapBox_,
                    [apply](const QVariant& value) { apply(value.toInt()); });
        }
        animation->setStartValue(from);
        animation->setEndValue(to);
        animation->start();
    }
    // Sent last, when swap_ and the new page are in place: refreshSidebars answers it by folding
    // the sidebar to a rail or giving it back its width.
    emit swapChanged(swap_);
}

void AppShell::foldSeat() {
    // An open swap forces the rail whatever the preference says, so the button closes the swap
    // first and leaves the preference untouched.
    if (swap_) return closeSwap();
    AppState& app = state();
    const bool collapsed = app.preferences().preferences().sidebarCollapsed();
    // A refused save leaves no message: the rail simply stays as it was.
    detach(quietly(app.preferences().setSidebarCollapsed(!collapsed)), QStringLiteral("shell"));
}

// ---- The overlay sidebar

void AppShell::setOverlayOpen(bool open) {
    // Makes repeated calls harmless, which the sidebar callbacks rely on when they close an
    // overlay that may not be open.
    if (open == overlayOpen_) return;
    overlayOpen_ = open;
    if (open) {
        scrim_ = new ShellScrim(life_.guard([this] { closeSidebar(); }), body_);
        auto* scope = new OverlayScope(life_.guard([this] { closeSidebar(); }), body_);
        scope->layout()->addWidget(new AppSidebar(sidebarInputs(true), scope));
        overlay_ = scope;
        overlayFocus_->attach(scope);
        // Children added to a parent that is already visible stay hidden until shown. layoutBody
        // then sizes and raises them.
        scrim_->show();
        overlay_->show();
        layoutBody();
    } else {
        // Deleted later: the press that closes us may come from inside.
        if (overlay_) overlay_->deleteLater();
        if (scrim_) scrim_->deleteLater();
        // Hidden at once, as the deletion waits for the event loop.
        if (overlay_) overlay_->hide();
        if (scrim_) scrim_->hide();
        // These are plain pointers, so they are cleared now; layoutBody and overlaySidebar would
        // otherwise use widgets about to be deleted.
        overlay_ = nullptr;
        scrim_ = nullptr;
    }
    emit overlayOpenChanged(overlayOpen_);
}

void AppShell::toggleSidebar() {
    setOverlayOpen(!overlayOpen_);
    if (!overlayOpen_) return;
    // Focus is asked for one turn later, once the new widgets have been shown, and only if the
    // overlay hasn't been closed in between.
    QTimer::singleShot(0, this, [this] {
        if (overlayOpen_) overlayFocus_->requestFocus();
    });
}

void AppShell::sidebarButton() {
    // One button with two meanings: in a narrow window it opens or closes the overlay, in a wide
    // one it folds the sidebar or closes the swap.
    if (overlayMode_) return toggleSidebar();
    foldSeat();
}
