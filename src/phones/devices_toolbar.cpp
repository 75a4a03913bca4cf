/*
 * Turns one toolbar state and the current width into two rows of controls, leading and trailing,
 * shown by a PaneToolbar child. A new state and a change of width both end in rebuild, which
 * chooses a fit, collects the views that fit calls for, writes the state's values into them and
 * hands the rows to the bar. Views are made when first wanted and made again once the bar has
 * deleted them, so the members holding them may be null at times. Taps and choices pass through
 * run, which keeps the rows unchanged until the action has returned. An action that was left empty
 * is skipped.
 */
#include "phones/devices_toolbar.h"

#include "models/rozor_odive.h"
#include "theme/app_icons.h"
#include "widgets/app_dropdown.h"
#include "widgets/focus_handle.h"
#include "widgets/app_menu_entry.h"
#include "widgets/key_hint.h"
#include "widgets/pane_toolbar.h"
#include "widgets/shared_text.h"
#include "widgets/toolbar_button.h"
#include "widgets/toolbar_search.h"

#include <QResizeEvent>
#include <array>
#include <utility>

namespace {

// Buttons are kept under these keys, not under their labels, because a label may change while the
// button stays: the stop button's text is derived from the number chosen.
const QString selectKey = QStringLiteral("select");
const QString selectAllKey = QStringLiteral("selectAll");
const QString stopKey = QStringLiteral("stop");
const QString actionsKey = QStringLiteral("actions");
const QString editGroupKey = QStringLiteral("editGroup");
const QString refreshKey = QStringLiteral("refresh");
const QString newKey = QStringLiteral("new");
const QString moreKey = QStringLiteral("more");

// The field takes its width from the fit rules, cut to a whole number, so the rules and the field
// work from one figure.
constexpr int searchWidth = int(ToolbarFitRules::searchWidth);

// The measure used when the constructor is given an empty one: the width of a label as
// ToolbarButton works it out, with the extra passed through.
ToolbarMeasure buttonMeasure() {
    return [](const QString& label, qreal extra) { return ToolbarButton::measure(label, extra); };
}

}  // namespace

// The last step builds the rows from the default state. Without it a first setState with an equal
// state would return early and leave the bar empty until the width changed.
DevicesToolbar::DevicesToolbar(DevicesToolbarActions actions, SharedText* search, FocusHandle* searchFocus,
                               ToolbarMeasure measure, QWidget* parent)
    : QWidget(parent), actions_(std::move(actions)), searchText_(search), searchFocus_(searchFocus),
      measure_(measure ? std::move(measure) : buttonMeasure()), bar_(new PaneToolbar({}, {}, this)) {
    // The layout may give any width regardless of the hint; the fit is then chosen from the width
    // received.
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    // Taken once, from the still empty bar, so later row changes do not alter the height.
    setFixedHeight(bar_->sizeHint().height());
    rebuild();
}

DevicesToolbar::~DevicesToolbar() = default;

// The status choices worth offering: those that at least one phone falls under, in the order of
// DeviceFilter::all, whatever the order of the phones. The current choice is included even when no
// phone matches it any more, so it does not vanish from its own list. With no phones and no
// current choice the result is empty.
QList<DeviceFilter> DevicesToolbar::availableFilters(const QList<RozorOdive>& phones, std::optional<DeviceFilter> current) {
    // Runs on every change of a phone: it stops once every choice has been seen.
    std::array<bool, DeviceFilter::all.size()> found{};
    // Counts the choices not seen yet. The exchange returns the old mark, so only a first sighting
    // lowers it: with three choices and phones falling under A, A, B, it goes 3, 2, 2, 1. The
    // filter values index the array directly, so they must run from 0 to its size less one.
    std::size_t left = found.size();
    const auto see = [&](DeviceFilter::Value value) {
        if (!std::exchange(found[value], true)) --left;
    };
    if (current) see(*current);
    for (qsizetype i = 0; i < phones.size() && left > 0; ++i) see(DeviceFilter::of(phones[i].status));
    QList<DeviceFilter> filters;
    for (DeviceFilter::Value filter : DeviceFilter::all)
        if (found[filter]) filters << filter;
    return filters;
}

// The entries stand in for buttons that the narrow row leaves out. Select and Select all take each
// other's place, depending on whether phones are being chosen.
QList<AppMenuEntry> DevicesToolbar::moreEntries(bool selectionMode, bool editGroup) {
    QList<AppMenuEntry> entries;
    if (selectionMode) entries << AppMenuEntry::action(QStringLiteral("Select all"), QStringLiteral("all"), &AppIcons::check);
    else entries << AppMenuEntry::action(QStringLiteral("Select"), QStringLiteral("select"), &AppIcons::check);
    if (editGroup) entries << AppMenuEntry::action(QStringLiteral("Edit group"), QStringLiteral("group"), &AppIcons::edit);
    entries << AppMenuEntry::action(QStringLiteral("Refresh"), QStringLiteral("refresh"), &AppIcons::refresh, QStringLiteral("Ctrl+R"));
    // While choosing, the narrow row has no New phone button, so the menu carries it; otherwise
    // the row shows it itself.
    if (selectionMode)
        entries << AppMenuEntry::action(QStringLiteral("New phone"), QStringLiteral("new"), &AppIcons::plus, QStringLiteral("Ctrl+N"));
    return entries;
}

// A code missing from the current regions is returned as it is, so a label is still there to show.
QString DevicesToolbar::regionName(const QString& code) const {
    for (const Region& region : state_.regions)
        if (region.code == code) return region.name;
    return code;
}

// The texts the fit is measured with, taken from the state passed in and not from the controls,
// which may not exist yet. A longer group or region name can therefore change the fit at the same
// width.
ToolbarFitLabels DevicesToolbar::labelsFor(const DevicesToolbarState& state) {
    ToolbarFitLabels labels;
    if (state.groupChoice) {
        // An invalid group means none is chosen, and the general group label is measured instead
        // of a group's own text.
        const QString chosen = state.group.isValid() ? state.groupTexts.value(state.group.toString()) : QString();
        labels.group = state.group.isValid() ? chosen : state.groupLabel;
    }
    labels.status = state.status ? state.status->label() : QStringLiteral("Status");
    labels.region = QStringLiteral("Region");
    if (state.region)
        for (const Region& region : state.regions)
            if (region.code == *state.region) {
                labels.region = region.name;
                break;
            }
    labels.sort = state.sort.label();
    labels.actions = ToolbarFitRules::wideActions(state.selectionMode, state.chosen, state.editGroup);
    return labels;
}

void DevicesToolbar::setState(const DevicesToolbarState& state) {
    // Most of the pane's refreshes (a phone's status, its name) leave the toolbar as it was.
    if (state == state_) return;
    // Stored before the rebuild, which reads state_ and not the argument, as do the label
    // callbacks.
    state_ = state;
    rebuild();
}

// Swaps the field at its place in the row without a full rebuild, so its neighbours stay as they
// are.
void DevicesToolbar::setSearchText(SharedText* search) {
    if (search == searchText_) return;
    searchText_ = search;
    if (search_) {
        // The field is bound to its text for life: a new one takes its place.
        QList<QWidget*> leading = bar_->leading();
        // Looked up before search_ is cleared, as the old pointer is what finds the place. A field
        // that is not in the row gives -1; nothing is put in then, and searchView makes the new
        // field when a rebuild next wants it.
        const qsizetype at = leading.indexOf(search_.data());
        search_ = nullptr;
        if (at >= 0) {
            leading[at] = searchView();
            bar_->setLeading(leading);
        }
    }
}

ToolbarSearch* DevicesToolbar::searchField() const { return search_; }

AppDropdown* DevicesToolbar::groupChoice() const { return group_; }

ToolbarButton* DevicesToolbar::filterSortButton() const { return filterSort_; }

// Finds a button by the text it has now, and only while it is visible; otherwise the result is
// null. Entries may be null after the bar has deleted a button. Filter & sort is not kept in this
// map: filterSortButton returns it.
ToolbarButton* DevicesToolbar::button(const QString& label) const {
    for (const QPointer<ToolbarButton>& b : buttons_)
        if (b && b->label() == label && b->isVisible()) return b;
    return nullptr;
}

QSize DevicesToolbar::sizeHint() const { return {bar_->sizeHint().width(), bar_->sizeHint().height()}; }

// No minimum width, so the pane can shrink the toolbar far enough for the narrow fit to be chosen.
QSize DevicesToolbar::minimumSizeHint() const { return {0, bar_->sizeHint().height()}; }

// The bar is placed by hand, as no layout holds it. A change of height alone cannot change the
// fit, so it causes no rebuild.
void DevicesToolbar::resizeEvent(QResizeEvent* event) {
    bar_->setGeometry(rect());
    if (event->oldSize().width() != event->size().width()) rebuild();
}

QWidget* DevicesToolbar::searchView() {
    if (!search_) {
        ToolbarSearch::Options options;
        options.controller = searchText_;
        options.text = state_.query;
        options.hint = QStringLiteral("Search phones");
        options.width = searchWidth;
        options.focus = searchFocus_;
        options.onChanged = [this](const QString& text) {
            run([&] {
                if (actions_.search) actions_.search(text);
            });
        };
        options.onClear = [this] {
            run([&] {
                if (actions_.clearSearch) actions_.clearSearch();
            });
        };
        search_ = new ToolbarSearch(options);
    }
    return search_;
}

// Made without options or a value: syncControls supplies them, and rebuild calls it after
// collecting the views.
AppDropdown* DevicesToolbar::groupView() {
    if (!group_) {
        AppDropdown::Options options;
        options.label = QStringLiteral("Group");
        options.onChanged = [this](const QVariant& id) {
            run([&] {
                // An invalid QVariant is the none entry and becomes nullopt; a chosen group
                // arrives as its id string.
                if (actions_.group) actions_.group(id.isValid() ? std::optional(id.toString()) : std::nullopt);
            });
        };
        group_ = new AppDropdown(options);
    }
    return group_;
}

AppDropdown* DevicesToolbar::statusView() {
    if (!status_) {
        AppDropdown::Options options;
        options.label = QStringLiteral("Status");
        options.noneLabel = QStringLiteral("Any");
        // Statuses travel through the dropdown as plain ints, so they are cast back here and in
        // onChanged, and syncControls must write them as ints too.
        options.labelOf = [](const QVariant& v) { return DeviceFilter(DeviceFilter::Value(v.toInt())).label(); };
        options.onChanged = [this](const QVariant& v) {
            run([&] {
                if (actions_.status)
                    actions_.status(v.isValid() ? std::optional(DeviceFilter(DeviceFilter::Value(v.toInt()))) : std::nullopt);
            });
        };
        status_ = new AppDropdown(options);
    }
    return status_;
}

AppDropdown* DevicesToolbar::regionView() {
    if (!region_) {
        AppDropdown::Options options;
        options.label = QStringLiteral("Region");
        options.noneLabel = QStringLiteral("Any");
        // Looks the name up in state_ when called, so it follows the regions of the latest state.
        options.labelOf = [this](const QVariant& v) { return regionName(v.toString()); };
        options.onChanged = [this](const QVariant& v) {
            run([&] {
                if (actions_.region) actions_.region(v.isValid() ? std::optional(v.toString()) : std::nullopt);
            });
        };
        region_ = new AppDropdown(options);
    }
    return region_;
}

AppDropdown* DevicesToolbar::sortView() {
    if (!sort_) {
        AppDropdown::Options options;
        options.label = QStringLiteral("Sort");
        options.noneLabel = DeviceSort(DeviceSort::recent).label();
        // The sort orders are fixed, so they are filled in once here; the other dropdowns get
        // theirs from the state in syncControls.
        for (DeviceSort::Value sort : DeviceSort::all) options.options << int(sort);
        options.labelOf = [](const QVariant& v) { return DeviceSort(DeviceSort::Value(v.toInt())).label(); };
        options.onChanged = [this](const QVariant& v) {
            // The none entry is the default order.
            run([&] {
                if (actions_.sort) actions_.sort(v.isValid() ? DeviceSort::Value(v.toInt()) : DeviceSort::recent);
            });
        };
        sort_ = new AppDropdown(options);
    }
    return sort_;
}

ToolbarButton* DevicesToolbar::filterSortView(bool showLabel) {
    if (!filterSort_) {
        ToolbarButton::Options options;
        options.icon = &AppIcons::filter;
        options.label = QStringLiteral("Filter & sort");
        options.onTap = [this] {
            run([&] {
                if (actions_.filterSort) actions_.filterSort();
            });
        };
        filterSort_ = new ToolbarButton(options);
    }
    // Set on each call, because the same button is reused when the fit or the filters change.
    filterSort_->setShowLabel(showLabel);
    filterSort_->setSelected(state_.filtered);
    return filterSort_;
}

// Returns the view for a key, making it when missing. The icon, tap handler, hint and primary flag
// count only at that moment; on later calls just the label and its visibility are applied. The
// icon is passed on by address, so it should be a lasting one like those in AppIcons.
QWidget* DevicesToolbar::buttonView(const QString& key, const QString& label, const IconSpec& icon,
                                    std::function<void()> onTap, const QString& hint, bool primary, bool showLabel) {
    if (!views_.value(key)) {
        ToolbarButton::Options options;
        options.icon = &icon;
        options.label = label;
        options.onTap = std::move(onTap);
        options.primary = primary;
        auto* button = new ToolbarButton(options);
        buttons_[key] = button;
        // views_ holds what goes into the row, which is the KeyHint around the button when there
        // is a hint, while buttons_ holds the button itself.
        views_[key] = hint.isEmpty() ? static_cast<QWidget*>(button)
                                     : new KeyHint(hint, button, Qt::AlignRight | Qt::AlignTop);
    }
    ToolbarButton* button = buttons_.value(key);
    button->setLabel(label);
    button->setShowLabel(showLabel);
    return views_.value(key);
}

// Writes the state's values into the controls that exist and leaves the rows alone, which is why
// rebuild can call it even while an action is running.
void DevicesToolbar::syncControls() {
    if (search_) search_->setText(state_.query);
    if (group_) {
        group_->setOptions(state_.groupOptions);
        group_->setPlaceholder(state_.groupLabel);
        group_->setNoneLabel(state_.groupLabel);
        // The label function keeps its own copy of the texts, so it does not depend on state_
        // staying the same.
        const QHash<QString, QString> texts = state_.groupTexts;
        group_->setLabelOf([texts](const QVariant& id) { return texts.value(id.toString()); });
        group_->setValue(state_.group);
    }
    if (status_) {
        QList<QVariant> options;
        for (DeviceFilter filter : state_.statusOptions) options << int(DeviceFilter::Value(filter));
        status_->setOptions(options);
        status_->setValue(state_.status ? QVariant(int(DeviceFilter::Value(*state_.status))) : QVariant());
    }
    if (region_) {
        QList<QVariant> codes;
        for (const Region& region : state_.regions) codes << region.code;
        region_->setOptions(codes);
        region_->setLabelOf([this](const QVariant& v) { return regionName(v.toString()); });
        region_->setValue(state_.region ? QVariant(*state_.region) : QVariant());
    }
    // Sort has no unset case: the default order is written as its own number, not as an invalid
    // QVariant as for status and region.
    if (sort_) sort_->setValue(int(DeviceSort::Value(state_.sort)));
}

// A control's action may change the pane, which sets a new state: the rows are then rebuilt
// after the action has returned, since a row change deletes the views that left it, and the
// control that ran the action may be one of them.
void DevicesToolbar::run(const std::function<void()>& work) {
    // The work may take the toolbar with it.
    auto done = life_.guard([this] { --acting_; });
    // A count and not a flag, so that an action started inside another does not release the rows
    // when only the inner one has returned.
    ++acting_;
    work();
    done();
}

void DevicesToolbar::rebuild() {
    // During an action the values are updated at once and only the rows wait. Several states set
    // by one action share a single queued rebuild, which reads the last of them.
    if (acting_ > 0) {
        syncControls();
        if (!rebuildQueued_) {
            rebuildQueued_ = true;
            // With this as the context object, Qt drops the queued call if the toolbar is
            // destroyed first.
            QMetaObject::invokeMethod(this, [this] {
                rebuildQueued_ = false;
                rebuild();
            }, Qt::QueuedConnection);
        }
        return;
    }
    // The full fit leads with the group choice, search, status, region and sort. The fit between
    // full and narrow keeps group and search and folds the rest into a labelled Filter & sort.
    // Narrow has Filter & sort alone, labelled only if there is room, and no leading view while
    // phones are being chosen.
    fit_ = ToolbarFitRules::choose(width(), labelsFor(state_), measure_);
    const bool narrow = fit_ == ToolbarFit::narrow;
    const bool selecting = state_.selectionMode;

    QList<QWidget*> leading;
    if (!narrow) {
        if (state_.groupChoice) leading << groupView();
        leading << searchView();
    }
    if (fit_ == ToolbarFit::full) leading << statusView() << regionView() << sortView();
    if (fit_ != ToolbarFit::full && !(narrow && selecting))
        leading << filterSortView(!narrow || ToolbarFitRules::narrowFilterLabelFits(width(), measure_));

    const QString stop = ToolbarFitRules::stopLabel(state_.chosen);
    // These are lambdas so that a button is made only in the branches that want it; calling
    // buttonView up front would create views that never enter a row.
    auto actionsButton = [this] {
        return buttonView(actionsKey, QStringLiteral("Actions"), AppIcons::moreVertical, [this] {
            run([&] {
                // The button is looked up at the tap, since it may have been made anew since the
                // handler was written.
                if (actions_.actions) actions_.actions(buttons_.value(actionsKey));
            });
        });
    };
    // Taking stop by reference works because this lambda runs only within rebuild. The tap handler
    // outlives that call and so captures just this.
    auto stopButton = [this, &stop] {
        return buttonView(stopKey, stop, AppIcons::close, [this] {
            run([&] {
                if (actions_.stopChoosing) actions_.stopChoosing();
            });
        });
    };
    auto newButton = [this] {
        return buttonView(newKey, QStringLiteral("New phone"), AppIcons::plus, [this] {
            run([&] {
                if (actions_.newPhone) actions_.newPhone();
            });
        }, QStringLiteral("N"), true);
    };
    auto moreButton = [this] {
        return buttonView(moreKey, QStringLiteral("More"), AppIcons::moreVertical, [this] {
            run([&] {
                if (actions_.more) actions_.more(buttons_.value(moreKey));
            });
        }, {}, false, false);
    };

    QList<QWidget*> trailing;
    if (!narrow) {
        if (selecting) {
            // Actions needs at least one phone chosen. With none chosen, the row while choosing is
            // Select all, stop, Edit group if offered, Refresh and New phone.
            if (state_.chosen > 0) trailing << actionsButton();
            trailing << buttonView(selectAllKey, QStringLiteral("Select all"), AppIcons::check, [this] {
                run([&] {
                    if (actions_.selectAll) actions_.selectAll();
                });
            });
            trailing << stopButton();
        } else {
            trailing << buttonView(selectKey, QStringLiteral("Select"), AppIcons::check, [this] {
                run([&] {
                    if (actions_.select) actions_.select();
                });
            });
        }
        if (state_.editGroup)
            trailing << buttonView(editGroupKey, QStringLiteral("Edit group"), AppIcons::edit, [this] {
                run([&] {
                    if (actions_.editGroup) actions_.editGroup();
                });
            });
        trailing << buttonView(refreshKey, QStringLiteral("Refresh"), AppIcons::refresh, [this] {
            run([&] {
                if (actions_.refresh) actions_.refresh();
            });
        }, QStringLiteral("R"));
        trailing << newButton();
    } else if (selecting) {
        // Too narrow for the other buttons: Select all, Edit group, Refresh and New phone are
        // reached through More, whose entries moreEntries lists.
        if (state_.chosen > 0) trailing << actionsButton();
        trailing << stopButton() << moreButton();
    } else {
        trailing << moreButton() << newButton();
    }

    // Must follow the collecting above, so that controls made just now get their options and
    // values as well.
    syncControls();
    // The rows are compared by pointer, so a state that changes only labels or values leaves the
    // bar's arrangement untouched.
    if (bar_->leading() != leading || bar_->trailing() != trailing) {
        // Every view wanted stays in the bar on the way, so none that changes rows is dropped.
        bar_->setLeading(leading + trailing);
        bar_->setTrailing(trailing);
    }
}
