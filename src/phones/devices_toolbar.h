#pragma once

#include "models/device_filter.h"
#include "models/region.h"
#include "phones/devices_toolbar_fit.h"
#include "state/device_list_view.h"
#include "util/lifetime.h"

#include <QHash>
#include <QList>
#include <QPointer>
#include <QVariant>
#include <QWidget>

#include <functional>
#include <optional>

class AppDropdown;
struct AppMenuEntry;
struct RozorOdive;
class FocusHandle;
class PaneToolbar;
class SharedText;
class ToolbarButton;
class ToolbarSearch;
struct IconSpec;

// What the phones toolbar shows, read from the pane afresh on every rebuild.
struct DevicesToolbarState {
    // The group choice shows while the account has groups or one is chosen.
    bool groupChoice = false;
    QString groupLabel;                  // what the choice reads with no group chosen
    QVariant group;                      // the chosen group id; invalid for all phones
    QList<QVariant> groupOptions;        // group ids in their order, then the ungrouped id
    QHash<QString, QString> groupTexts;  // id -> "<name> (<count>)", the chosen id included
    QString query;
    std::optional<DeviceFilter> status;
    QList<DeviceFilter> statusOptions;   // the filters some phone (or the current filter) matches
    std::optional<QString> region;       // the code of a listed region the filter names
    QList<Region> regions;
    DeviceSort sort = DeviceSort::recent;
    bool filtered = false;               // a status or region filter applies
    bool selectionMode = false;
    int chosen = 0;
    bool editGroup = false;              // the chosen group exists

    bool operator==(const DevicesToolbarState&) const = default;
};

// What the toolbar's controls ask of the pane.
struct DevicesToolbarActions {
    std::function<void(const QString&)> search;              // the field's text changed
    std::function<void()> clearSearch;
    std::function<void(std::optional<QString>)> group;       // none: all phones
    std::function<void(std::optional<DeviceFilter>)> status;
    std::function<void(std::optional<QString>)> region;
    std::function<void(DeviceSort)> sort;
    std::function<void()> filterSort;                        // opens the "Filter & sort" sheet
    std::function<void()> select;
    std::function<void()> selectAll;
    std::function<void()> stopChoosing;
    std::function<void(QWidget* anchor)> actions;            // the chosen phones' menu
    std::function<void()> editGroup;
    std::function<void()> refresh;
    std::function<void()> newPhone;
    std::function<void(QWidget* anchor)> more;
};

// The phones pane's toolbar. It measures the labels it would show and picks the layout that
// fits its width afresh on every state and every width; controls that stay are updated in
// place, so a focused search field keeps its focus and text.
class DevicesToolbar : public QWidget {
    Q_OBJECT
public:

    // `search` is the text the search field edits (the shell's shared one, or the pane's), and
    // `searchFocus` the handle it attaches to. `measure` defaults to the toolbar button's.
    DevicesToolbar(DevicesToolbarActions actions, SharedText* search, FocusHandle* searchFocus,
                   ToolbarMeasure measure = {}, QWidget* parent = nullptr);
    ~DevicesToolbar() override;

    void setState(const DevicesToolbarState& state);
    const DevicesToolbarState& state() const { return state_; }
    // Another text for the search field to edit (the shell's shared field came or went).
    void setSearchText(SharedText* search);

    ToolbarFit fit() const { return fit_; }
    PaneToolbar* bar() const { return bar_; }
    // The controls while shown, else null.
    ToolbarSearch* searchField() const;
    AppDropdown* groupChoice() const;
    ToolbarButton* filterSortButton() const;
    ToolbarButton* button(const QString& label) const;

    // The labels the layout choice measures, for the state given.
    static ToolbarFitLabels labelsFor(const DevicesToolbarState& state);
    // The status filters some phone matches, and `current` when set, in the filters' order.
    static QList<DeviceFilter> availableFilters(const QList<RozorOdive>& phones, std::optional<DeviceFilter> current);
    // The entries of the narrow layout's "More" menu, valued "all", "select", "group",
    // "refresh" and "new".
    static QList<AppMenuEntry> moreEntries(bool selectionMode, bool editGroup);
    static constexpr qreal moreMenuWidth = 200;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void run(const std::function<void()>& work);
    void rebuild();
    void syncControls();
    QWidget* searchView();
    AppDropdown* groupView();
    AppDropdown* statusView();
    AppDropdown* regionView();
    AppDropdown* sortView();
    ToolbarButton* filterSortView(bool showLabel);
    QWidget* buttonView(const QString& key, const QString& label, const IconSpec& icon, std::function<void()> onTap,
                        const QString& hint = {}, bool primary = false, bool showLabel = true);
    QString regionName(const QString& code) const;

    DevicesToolbarActions actions_;
    QPointer<SharedText> searchText_;
    QPointer<FocusHandle> searchFocus_;
    ToolbarMeasure measure_;
    DevicesToolbarState state_;
    ToolbarFit fit_ = ToolbarFit::full;
    PaneToolbar* bar_;
    QPointer<ToolbarSearch> search_;
    QPointer<AppDropdown> group_;
    QPointer<AppDropdown> status_;
    QPointer<AppDropdown> region_;
    QPointer<AppDropdown> sort_;
    QPointer<ToolbarButton> filterSort_;
    // The buttons by a key of their role; each view is the button or the key hint around it.
    QHash<QString, QPointer<QWidget>> views_;
    QHash<QString, QPointer<ToolbarButton>> buttons_;
    int acting_ = 0;
    bool rebuildQueued_ = false;
    Lifetime life_;   // last: it ends before what its callbacks touch
};
