#pragma once

#include "models/rozor_odive.h"

#include <QList>
#include <QPoint>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QWidget>
#include <qcoro/qcorotask.h>

#include <array>
#include <functional>
#include <optional>

class AccountAvatar;
class AppState;
struct DeviceDrag;
class FocusHandle;
class PressScale;
class SharedText;
class SidebarIdentity;
class SidebarPhones;
class SidebarRailItem;
class SidebarRow;
class StateChange;
class ToolbarSearch;

// What the shell hands the sidebar; the sidebar keeps no navigation state of its own.
struct AppSidebarInputs {
    int tab = 0;                    // the shell's current section
    std::optional<int> swapped;     // the page beside the rail: 4, 6 or -1 (notifications)
    bool rail = false;              // the 64 px column of icons instead of the full form
    std::function<void()> onFold;   // none where the host offers no folding
    std::function<void(int section)> onSection;
    std::function<void(const RozorOdive& phone)> onOpenPhone;
    std::function<QCoro::Task<>(const RozorOdive& phone, QPoint globalPosition)> onPhoneMenu;
    std::optional<QString> selectedPhoneId;
    QSet<QString> phonesInWindows;   // window open and ready
    QSet<QString> phonesOpening;     // window started, not ready yet
    bool showPhones = true;
    SharedText* search = nullptr;
    FocusHandle* searchFocus = nullptr;
    std::optional<QString> openGroupId;
    std::function<void(const QString& groupId)> onOpenGroup;
};

// What the sidebar opens that belongs to other areas (notifications, the account's menus,
// phone groups). The design system may not reach those areas, so the shell installs these
// for the process; a call not installed does nothing.
struct AppSidebarCalls {
    std::function<QCoro::Task<>(QWidget* context)> openNotifications;
    std::function<QCoro::Task<>(QWidget* context, QPoint windowPosition)> showIdentityMenu;
    std::function<QCoro::Task<>(QWidget* anchor)> showAccountSwitcher;
    std::function<QCoro::Task<>(QWidget* context)> createGroupInline;
    // The phone groups of the tree.
    std::function<QList<RozorOdive>(const AppState& state, const QString& groupId)> devicesInGroup;
    std::function<bool(const AppState& state, const DeviceDrag& drag, const QString& groupId)> canDropOnGroup;
    std::function<QCoro::Task<>(QWidget* context, DeviceDrag drag, QString groupId)> dropDeviceOnGroup;
    std::function<QCoro::Task<>(QWidget* context, QPoint globalPosition, QString groupId, std::function<void()> onShow)>
        showDeviceGroupMenu;
    std::function<QCoro::Task<>(QWidget* context, QString groupId, QString name)> renameGroup;
};

// The left navigation column of the signed-in window, full (264 wide) or as the rail (64): the
// sections, the notifications, the phone search and the phones, and the account at its foot.
// It reads the account from the application state above it once shown, and updates in place
// on every change of the state or of its inputs; both forms live as long as it does, so its
// own state (the list's scroll, the focus) survives a change of form.
class AppSidebar : public QWidget {
    Q_OBJECT
public:
    static constexpr int fullWidth = 264;
    static constexpr int railWidth = 64;
    static constexpr int dividerWidth = 1;   // the right border, inside the width
    // The shown sections in display order; Ctrl+1 … Ctrl+5 follow it.
    static constexpr std::array<int, 5> order = {0, 1, 4, 6, 5};

    explicit AppSidebar(AppSidebarInputs inputs, QWidget* parent = nullptr);

    const AppSidebarInputs& inputs() const { return inputs_; }
    void setInputs(AppSidebarInputs inputs);
    int preferredWidth() const { return inputs_.rail ? railWidth : fullWidth; }

    // The label of a shown section ("Devices" …).
    static QString sectionLabel(int section);

    static void setCalls(AppSidebarCalls calls);
    static const AppSidebarCalls& calls();

    // The list area of the full form.
    SidebarPhones* phoneArea() const { return phones_; }
    SidebarIdentity* identity() const { return identity_; }
    ToolbarSearch* searchField() const { return search_; }

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    QWidget* buildFull();
    QWidget* buildRail();
    void applyInputs();
    void bindSearch();
    // The search field over `search`; a new shared text needs a new field.
    void buildSearch();
    void refreshFromState(const StateChange& change);
    void refreshIdentity(const AppState& app);
    void openNotifications();
    void showIdentityMenu(QPoint windowPosition);
    void showAccountSwitcher(QWidget* anchor);
    void openPhone(const QString& id);
    void phoneMenu(const QString& id, QPoint windowPosition);

    AppSidebarInputs inputs_;
    bool attached_ = false;   // listening to the state above, from the first show on

    QWidget* full_ = nullptr;
    PressScale* fold_ = nullptr;
    std::array<SidebarRow*, 5> rows_{};
    SidebarRow* notifications_ = nullptr;
    QWidget* phonesBox_ = nullptr;
    QWidget* noPhonesGap_ = nullptr;
    QWidget* searchRow_ = nullptr;
    ToolbarSearch* search_ = nullptr;
    SidebarPhones* phones_ = nullptr;
    SidebarIdentity* identity_ = nullptr;

    QWidget* rail_ = nullptr;
    std::array<SidebarRailItem*, 5> railItems_{};
    SidebarRailItem* railNotifications_ = nullptr;
    AccountAvatar* railAvatar_ = nullptr;

    QPointer<SharedText> boundSearch_;
    QMetaObject::Connection searchFollow_;
    QMetaObject::Connection searchEcho_;
};
