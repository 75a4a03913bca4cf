#pragma once

#include "auth/app_link_target.h"
#include "state/device_list_view.h"
#include "util/lifetime.h"

#include <QList>
#include <QPoint>
#include <QPointer>
#include <QVariant>
#include <QWidget>
#include <qcoro/qcorotask.h>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

class AppShortcuts;
class AppSidebar;
class AppState;
class FocusHandle;
class GlobalShortcuts;
class Navigator;
class QStackedWidget;
class SharedText;
class ShellBody;
class SidePanelPages;
struct AppSidebarInputs;
struct RozorOdive;

// The signed-in frame of the main window: the sidebar beside the content pane from 900 px,
// over it below; the pane's own page stack over the seven section pages (built once and kept);
// the back and forward history behind the title bar's buttons; the app menu, the key bindings,
// app links and opening phones. Only one page of the root stack while signed in.
class AppShell : public QWidget {
    Q_OBJECT
public:
    // A place of the history: a section and the group shown in Devices.
    struct Place {
        int tab = 0;
        std::optional<QString> group;
        bool operator==(const Place&) const = default;
    };
    using BackHandler = std::function<bool()>;

    static constexpr int overlayBelow = 900;   // window width under which the sidebar is an overlay
    static constexpr int historyLimit = 50;
    static constexpr int swapWidth = 400;
    static constexpr int menuStripWidth = 48;
    static constexpr qreal menuWidth = 244;
    static constexpr qreal scrimOpacity = 0.4;
    static constexpr std::chrono::milliseconds swapDuration{200};

    // What the sidebar opens in other areas, which the design system cannot reach itself;
    // once per process (a shell does it when made, a sidebar shown on its own asks for it).
    static void installSidebarCalls();

    explicit AppShell(int tab = 0, QWidget* parent = nullptr);
    ~AppShell() override;

    // The shell above `context`, the one alive now, and the way home: select `tab` on the shell
    // above `context`, else make a fresh shell the only page of the root stack.
    static AppShell* of(const QWidget* context);
    static AppShell* live();
    static void home(QWidget* context, int tab = 0);

    // ---- State
    int tab() const { return tab_; }
    const std::optional<QString>& openGroupId() const { return openGroup_; }
    const std::optional<QString>& shownPhone() const { return shownPhone_; }
    const std::optional<int>& swap() const { return swap_; }
    bool overlayMode() const { return overlayMode_; }
    bool overlayOpen() const { return overlayOpen_; }
    const DeviceListView& listView() const { return listView_; }
    void setListView(const DeviceListView& view);
    SharedText& search() const { return *search_; }
    FocusHandle& searchFocus() const { return *searchFocus_; }
    bool canGoBack() const;
    bool canGoForward() const { return !forward_.isEmpty(); }

    // The pane's page stack (callers push pages about the current section into it).
    Navigator* pane() const { return pane_; }
    // The page of a section in the pane's section stack.
    QWidget* sectionPage(int tab) const;
    AppSidebar* sidebar() const { return sidebar_; }
    AppSidebar* overlaySidebar() const;

    // ---- Navigation
    // The window is wide enough to show a page beside the sidebar rail.
    bool canSwapSidebar() const;
    // Shows the page of `index` (4, 6, -1) beside the rail, or closes it when it shows already.
    void openSidebarSwap(int index);
    void openGroup(const QString& groupId);
    // The group Devices shows (none: every phone), without leaving the section on show.
    void setOpenGroup(const std::optional<QString>& group);
    void select(int index);
    // The section `delta` places from `tab` in the sidebar's order, wrapping; a section outside
    // the order counts as standing just before its first.
    static int stepFrom(int tab, int delta);
    void goBack();
    void goForward();
    // The answer to a back request that reaches the shell's page (the system's back): the
    // pane's page, then the screens' handlers (newest first), then Devices, then the window.
    void back();
    // A handler answers true when it consumed the back request; the id removes it again.
    int addBackHandler(BackHandler handler);
    void removeBackHandler(int id);

    // What "close the application" does; closes the window unless replaced.
    std::function<void()> closeApplication;

    // ---- Links and phones
    QCoro::Task<> openLink(AppLinkTarget target);
    void openDevice(const RozorOdive& phone);
    QCoro::Task<> openPhone(QString phoneId);

signals:
    void tabChanged(int tab);
    void openGroupChanged(const std::optional<QString>& group);
    void shownPhoneChanged(const std::optional<QString>& phoneId);
    void swapChanged(const std::optional<int>& swap);
    void overlayOpenChanged(bool open);
    void listViewChanged(const DeviceListView& view);

protected:
    void showEvent(QShowEvent* event) override;

private:
    friend class ShellBody;

    AppState& state() const;
    void buildPane();
    void buildSeat();
    void layoutBody();
    void refreshSidebars();
    AppSidebarInputs sidebarInputs(bool overlay) const;
    void setTab(int tab);
    void setShownPhone(const std::optional<QString>& phoneId);
    void setSwap(const std::optional<int>& swap);
    void closeSwap();
    void setOverlayOpen(bool open);
    void toggleSidebar();
    void closeSidebar() { setOverlayOpen(false); }
    void sidebarButton();
    void foldSeat();
    void queueMove();
    void recordMove();
    void travel(const Place& place);
    void publishBar();
    void publishBarAfterFrame();
    void appMenu(QPoint position);
    // The app menu's choice; invalid when it was closed without one.
    static QCoro::Task<QVariant> chooseFromAppMenu(QWidget* context, QPoint position);
    void handleMenuChoice(const QString& value);
    void publishShortcuts();
    void step(int delta);
    void showShortcuts();
    void openSettings();
    void openSearch();
    void followPendingLink();
    void openPendingInvite();
    void followLink();
    QCoro::Task<> answerFromLink(QString id, bool accept, bool share);
    QCoro::Task<> openLinkedPhone(QString phoneId);
    QCoro::Task<> approveSignIn(QString requestId);
    void pushIntoPane(const QString& phoneId, QWidget* page);
    void paneChanged();
    void phoneWindowFailed(const QString& phoneId, const QString& reason);

    int tab_;
    std::optional<QString> openGroup_;
    std::optional<QString> shownPhone_;
    QPointer<QWidget> shownPage_;   // the phone's page in the pane
    std::optional<int> swap_;
    DeviceListView listView_;
    QList<Place> backStack_;
    QList<Place> forward_;
    Place here_;
    bool moveQueued_ = false;
    bool overlayMode_ = false;
    bool overlayOpen_ = false;
    bool followingLink_ = false;
    bool started_ = false;
    QList<std::pair<int, BackHandler>> backHandlers_;
    int nextHandlerId_ = 1;

    SharedText* search_;
    FocusHandle* searchFocus_;
    FocusHandle* overlayFocus_;
    AppShortcuts* keys_ = nullptr;
    GlobalShortcuts* shortcuts_ = nullptr;
    ShellBody* body_ = nullptr;
    AppSidebar* sidebar_ = nullptr;
    QWidget* swapBox_ = nullptr;
    QWidget* menuStrip_ = nullptr;
    QWidget* paneFrame_ = nullptr;
    Navigator* pane_ = nullptr;
    QStackedWidget* sections_ = nullptr;
    QWidget* scrim_ = nullptr;
    QWidget* overlay_ = nullptr;   // the sidebar over the pane, while open
    Lifetime life_;   // last: it ends before what its continuations touch
};
