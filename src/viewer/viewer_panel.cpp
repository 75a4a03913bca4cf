/*
 * Builds the viewer's side column in its two forms, wide labelled rows or a narrow icon rail, from
 * one list of entries. setInputs replaces the stored inputs, entries() turns them into looks and
 * actions, and shape() reduces them to what decides which widgets exist. rebuild() compares that
 * with the last shape: when it differs the widgets are made anew, and in either case
 * refreshEntries then pushes the current values into them. Both builders fill the key order and a
 * lookup table, which the accessors read back.
 */
#include "viewer/viewer_panel.h"

#include "theme/app_icon.h"
#include "theme/app_icons.h"
#include "theme/app_text.h"
#include "theme/content_column.h"
#include "viewer/connection_indicator.h"
#include "viewer/on_device_colors.h"
#include "viewer/stream_pills.h"
#include "viewer/viewer_panel_rows.h"
#include "viewer/viewer_proxy_switch.h"
#include "widgets/app_theme.h"
#include "widgets/key_hint.h"
#include "widgets/press_scale.h"
#include "widgets/styled_text.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

using namespace Qt::Literals::StringLiterals;

namespace {

constexpr int panelWidePadding = 14;
constexpr int panelSectionGap = 14;
constexpr int panelHeadingGap = 4;
constexpr int panelFactsGap = 2;
constexpr int panelIndicatorGap = 10;
constexpr int panelHideIconSize = 16;
constexpr int railPaddingTop = 8;
constexpr int railDividerGap = 6;
constexpr qreal panelHeadingSpacing = 1.2;

// Entries are grouped by comparing these strings, and buildWide also shows them, uppercased, as
// headings. Quality and Resolution hold pills instead of entries, so the rail has no counterpart
// for them.
const QString panelScreenSection = QStringLiteral("Screen");
const QString panelTransferSection = QStringLiteral("Transfer");
const QString panelQualitySection = QStringLiteral("Quality");
const QString panelResolutionSection = QStringLiteral("Resolution");
const QString panelPhoneSection = QStringLiteral("Phone");
const QString railDividerKey = QStringLiteral("|");
const QString railShowControlsLabel = QStringLiteral("Show controls");

AppTextStyle panelText(const AppTextStyle& style, const QColor& color) { return OnDeviceText::onDevice(style).withColor(color); }

// A thin line in the on-device line colour.
class PanelRailDivider final : public QWidget {
public:
    // The height is the line plus a gap on both sides: 1 + 2 * 6 = 13 pixels, with the line at y =
    // 6.
    PanelRailDivider() { setFixedHeight(1 + 2 * railDividerGap); }

protected:
    void paintEvent(QPaintEvent*) override {
        // Inset by 12 pixels at each end, so a divider 56 wide draws a line of 32.
        QPainter(this).fillRect(QRect(12, railDividerGap, width() - 24, 1), on_device::line());
    }
};

// The column over the panel's own dark ground, its bar's thumb in the panel's tones.
QScrollArea* panelScrollFor(QWidget* column, QWidget* parent) {
    QScrollArea* scroll = clearScroll(column);
    scroll->setParent(parent);
    scroll->verticalScrollBar()->setProperty(AppTheme::scrollThumbProperty, on_device::muted());
    return scroll;
}

}  // namespace

// One action of the panel, in both forms.
struct ViewerPanel::Entry {
    // Identifies the entry in rows_, icons_ and shape(), so it must be unique within the list and
    // stay the same while the label changes, as it does between "Sound on" and "Sound off".
    QString key;
    QString section;
    PanelAction::Look look;
    RailIcon::Look rail;
    Action action;
    // Kept apart from action because a rail icon has no busy state: the rail blocks taps by
    // getting an empty action here, while a wide row does it through look.busy.
    Action railAction;
    // The key shown beside the rail icon; when it is empty the icon is placed without a KeyHint.
    QString badge;
    bool inRail = true;
};

ViewerPanel::ViewerPanel(Inputs inputs, QWidget* parent) : QWidget(parent), inputs_(std::move(inputs)) {
    setAccessibleName(QStringLiteral("Viewer panel"));
    rebuild();
}

// A null proxy and one that has not been read yet give the same plain label, so no state is
// announced before it is known.
QString ViewerPanel::proxyLabel(const ViewerProxySwitch* proxy) {
    if (!proxy || !proxy->loaded()) return QStringLiteral("Proxy");
    return proxy->on() ? QStringLiteral("Proxy: On") : QStringLiteral("Proxy: Off");
}

QString ViewerPanel::factsOf(const Inputs& inputs) {
    QStringList facts;
    // Skipping an empty model keeps the line from opening with a separator: "A", "B" and "C" give
    // "A · B · C", and without the model "B · C".
    if (!inputs.model.isEmpty()) facts << inputs.model;
    facts << inputs.codeLabel << inputs.androidLabel;
    return facts.join(QStringLiteral(" · "));
}

QString ViewerPanel::railDotTip(ConnectionQuality quality, int latencyMs) {
    // The default latency of 0 ends here with the quality alone, while 35 appends " · 35 ms".
    if (latencyMs < 1) return quality.label();
    return quality.label() + QStringLiteral(" · ") + QString::number(latencyMs) + QStringLiteral(" ms");
}

// Works the whole list out afresh from inputs_ on each call. Entries of one section must stay next
// to each other, because buildRail puts a divider wherever the section changes.
QList<ViewerPanel::Entry> ViewerPanel::entries() const {
    const Inputs& in = inputs_;
    QList<Entry> list;
    // Fills both forms from the same arguments and returns the stored entry for adjustments. The
    // reference points into the list, so it must be used before the next add, which may move the
    // elements.
    const auto add = [&](QString key, QString section, const IconSpec* icon, QString label, QString shortcut, Action action,
                         QString badge = {}) -> Entry& {
        Entry entry;
        entry.key = key;
        entry.section = section;
        entry.look.icon = icon;
        entry.look.label = label;
        entry.look.shortcut = shortcut;
        entry.rail.icon = icon;
        entry.rail.label = label;
        entry.action = action;
        entry.railAction = action;
        entry.badge = badge;
        list.append(entry);
        return list.last();
    };
    add(u"volumeUp"_s, panelScreenSection, &AppIcons::volumeUp, u"Volume up"_s, u"Ctrl+Up"_s, in.volumeUp, u"↑"_s);
    add(u"volumeDown"_s, panelScreenSection, &AppIcons::volumeDown, u"Volume down"_s, u"Ctrl+Down"_s, in.volumeDown, u"↓"_s);
    // Optional entries are left out rather than disabled. Their keys then vanish from shape(),
    // which makes rebuild() lay the column out again.
    if (in.hasSound) {
        add(u"sound"_s, panelScreenSection, in.muted ? &AppIcons::soundOff : &AppIcons::soundOn, in.muted ? u"Sound off"_s : u"Sound on"_s,
            u"Ctrl+M"_s, in.toggleSound, u"M"_s);
    }
    add(u"rotate"_s, panelScreenSection, &AppIcons::rotate, u"Rotate"_s, u"Ctrl+R"_s, in.rotate, u"R"_s);
    add(u"fullscreen"_s, panelScreenSection, &AppIcons::expand, in.fullscreen ? u"Leave fullscreen"_s : u"Fullscreen"_s, u"F11"_s,
        in.toggleFullscreen);
    add(u"paste"_s, panelTransferSection, &AppIcons::clipboard, u"Paste text"_s, u"Ctrl+V"_s, in.paste, u"V"_s);
    add(u"screenshot"_s, panelTransferSection, &AppIcons::screenshot, u"Screenshot"_s, u"Ctrl+S"_s, in.screenshot, u"S"_s);
    // The open state is set on the rail look alone; the wide row for the same entry is not
    // highlighted.
    add(u"files"_s, panelTransferSection, &AppIcons::folder, u"File manager"_s, {}, in.files).rail.active = in.filesOpen;
    add(u"installApk"_s, panelTransferSection, &AppIcons::install, u"Install an APK"_s, {}, in.installApk);
    if (in.switchPhone) add(u"switchPhone"_s, panelPhoneSection, &AppIcons::swap, u"Switch phone"_s, {}, in.switchPhone);
    if (in.renew) add(u"renew"_s, panelPhoneSection, &AppIcons::refresh, u"Renew"_s, {}, in.renew);
    // The QPointer is null once the switch has been destroyed, and the entry then drops out just
    // as it does for an unsupported one.
    if (in.proxy && !in.proxy->unsupported()) {
        const ViewerProxySwitch* proxy = in.proxy;
        Entry& entry = add(u"proxy"_s, panelPhoneSection, &AppIcons::shield, u"Proxy"_s, {}, in.toggleProxy);
        entry.look.semanticLabel = proxyLabel(proxy);
        // Until the first read the status stays unset, so the row shows neither text nor dot.
        if (proxy->loaded()) entry.look.status = proxy->on() ? u"On"_s : u"Off"_s;
        entry.look.active = proxy->on();
        entry.look.busy = proxy->working();
        entry.rail.label = proxyLabel(proxy);
        entry.rail.active = proxy->on();
        // The wide row ignores taps through look.busy; the rail icon needs its action taken away.
        if (proxy->working()) entry.railAction = {};
    }
    add(u"settings"_s, panelPhoneSection, &AppIcons::settings, u"Device settings"_s, {}, in.settings).rail.active = in.settingsOpen;
    add(u"report"_s, panelPhoneSection, &AppIcons::flag, u"Report a problem"_s, {}, in.report);
    Entry& disconnect = add(u"disconnect"_s, panelPhoneSection, &AppIcons::power, u"Disconnect"_s, u"Esc"_s, in.disconnect);
    disconnect.look.danger = true;
    disconnect.rail.danger = true;
    return list;
}

// Lists what decides which widgets exist: the form, whether the hide button is there, and the
// entry keys in order. Muting changes a label but no key, so the widgets stay; gaining sound adds
// the key "sound" and forces a new layout.
QStringList ViewerPanel::shape() const {
    QStringList keys{inputs_.compact ? u"rail"_s : u"wide"_s, inputs_.hideControls ? u"hide"_s : QString()};
    for (const Entry& entry : entries()) keys << entry.key;
    return keys;
}

// The inputs are replaced as a whole, not merged: a field left at its default clears what was
// there before.
void ViewerPanel::setInputs(Inputs inputs) {
    inputs_ = std::move(inputs);
    rebuild();
}

void ViewerPanel::rebuild() {
    const QList<Entry> list = entries();
    const QStringList wanted = shape();
    // Keeping the widgets when the shape is unchanged preserves the scroll position, hover and
    // focus across frequent updates such as a new latency. The second test covers a scroll area
    // that is no longer there.
    if (wanted != shape_ || !scroll_) {
        shape_ = wanted;
        // Deleted later, not at once, because a tap on one of its own rows may have led here and
        // that row is then still running its handler.
        if (scroll_) scroll_->deleteLater();
        // Everything below pointed into the old column. Cleared first, the builders fill only
        // their own form's members, and the rest stay null, which refreshEntries tests for.
        rows_.clear();
        icons_.clear();
        order_.clear();
        name_ = facts_ = nullptr;
        indicator_ = nullptr;
        qualityPills_ = nullptr;
        resolutionPills_ = nullptr;
        dot_ = nullptr;
        if (inputs_.compact) buildRail(list);
        else buildWide(list);
        scroll_->setGeometry(rect());
        // Qt leaves a child hidden when it is added to a parent that is already visible, so a
        // column built after the first show needs this.
        scroll_->show();
    }
    // Also needed straight after a build, since the name, the facts and the rail dot are created
    // without their values.
    refreshEntries(list);
}

// Lays out the header, the rows of Screen and Transfer, the two pill groups, the Phone rows and
// the hint, in that order, and records each row under its entry's key.
void ViewerPanel::buildWide(const QList<Entry>& list) {
    auto* column = new QWidget;
    auto* layout = new QVBoxLayout(column);
    layout->setContentsMargins(panelWidePadding, panelWidePadding, panelWidePadding, panelWidePadding);
    layout->setSpacing(0);

    auto* header = new QHBoxLayout;
    header->setContentsMargins(0, 0, 0, 0);
    name_ = new StyledText(QString(), [] { return panelText(AppText::titleSm(), on_device::text()); });
    // An ignored width keeps a long name from widening the column; the label takes what the hide
    // button leaves. The facts line below does the same.
    name_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    header->addWidget(name_, 1);
    if (inputs_.hideControls) {
        auto* hide = new PressScale(0.9);
        hide->setContent(new AppIcon(AppIcons::chevronRight, panelHideIconSize, on_device::muted()));
        hide->setSemanticLabel(QStringLiteral("Hide controls"));
        hide->setAccessibleName(QStringLiteral("Hide controls"));
        hide->setTapAction([this] {
            // Looked up at tap time, so a callback replaced by setInputs takes effect though the
            // button is kept. The pill callbacks below work the same way.
            if (inputs_.hideControls) inputs_.hideControls();
        });
        hide->setTabStop(true);
        header->addWidget(hide, 0, Qt::AlignVCenter);
    }
    layout->addLayout(header);
    layout->addSpacing(panelFactsGap);
    facts_ = new StyledText(QString(), [] { return panelText(AppText::caption(), on_device::muted()); });
    facts_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    layout->addWidget(facts_);
    layout->addSpacing(panelIndicatorGap);
    indicator_ = new ConnectionIndicator(inputs_.quality, inputs_.latencyMs);
    layout->addWidget(indicator_, 0, Qt::AlignLeft);

    const auto heading = [&](const QString& text) {
        layout->addSpacing(panelSectionGap);
        auto* label = new StyledText(text.toUpper(), [] {
            return panelText(AppText::overline(), on_device::muted()).withLetterSpacing(panelHeadingSpacing);
        });
        layout->addWidget(label);
        layout->addSpacing(panelHeadingGap);
    };
    QString section;
    // Adds the list's entries of one section. The heading is written with the first match, so a
    // section without entries would leave no empty heading behind.
    const auto addRows = [&](const QString& wanted) {
        for (const Entry& entry : list) {
            if (entry.section != wanted) continue;
            if (section != wanted) {
                heading(wanted);
                section = wanted;
            }
            auto* row = new PanelAction(entry.look, entry.action);
            rows_.insert(entry.key, row);
            order_ << entry.key;
            layout->addWidget(row);
        }
    };
    addRows(panelScreenSection);
    addRows(panelTransferSection);
    heading(panelQualitySection);
    qualityPills_ = new StreamQualityPills(inputs_.qualityMode, inputs_.currentQuality, [this](StreamQualityChoice choice) {
        if (inputs_.pickQuality) inputs_.pickQuality(choice);
    }, pillHeight);
    layout->addWidget(qualityPills_);
    heading(panelResolutionSection);
    resolutionPills_ = new StreamResolutionPills(inputs_.sizes, inputs_.streamWidth, [this](int shortSide, int longSide) {
        if (inputs_.pickResolution) inputs_.pickResolution(shortSide, longSide);
    }, pillHeight);
    layout->addWidget(resolutionPills_);
    addRows(panelPhoneSection);
    layout->addSpacing(panelSectionGap);
    auto* hint = new StyledText(hintText, [] { return panelText(AppText::caption(), on_device::muted()); }, true);
    layout->addWidget(hint);
    layout->addStretch(1);
    scroll_ = panelScrollFor(column, this);
}

// Lays out the show button, the connection dot and then each entry as an icon, with a divider
// between sections.
void ViewerPanel::buildRail(const QList<Entry>& list) {
    auto* column = new QWidget;
    auto* layout = new QVBoxLayout(column);
    layout->setContentsMargins(0, railPaddingTop, 0, railPaddingTop);
    layout->setSpacing(2);
    const auto addIcon = [&](const QString& key, const RailIcon::Look& look, const Action& action, const QString& badge) {
        auto* icon = new RailIcon(look, action);
        // The icon itself is registered, not the KeyHint around it, so refreshEntries and
        // railIcon() reach it either way.
        icons_.insert(key, icon);
        order_ << key;
        QWidget* placed = badge.isEmpty() ? static_cast<QWidget*>(icon) : new KeyHint(badge, icon);
        layout->addWidget(placed, 0, Qt::AlignHCenter);
    };
    RailIcon::Look show;
    show.icon = &AppIcons::chevronLeft;
    show.label = railShowControlsLabel;
    // This button is not in entries(), so refreshEntries never touches it; its action reads
    // inputs_ when tapped instead.
    addIcon(showControlsKey, show, [this] {
        if (inputs_.showControls) inputs_.showControls();
    }, u"K"_s);
    dot_ = new RailDot;
    layout->addWidget(dot_, 0, Qt::AlignHCenter);
    QString section;
    for (const Entry& entry : list) {
        // The empty start value suppresses a divider above the first section. Screen, Transfer and
        // Phone therefore get two dividers.
        if (!section.isEmpty() && entry.section != section) layout->addWidget(new PanelRailDivider);
        section = entry.section;
        addIcon(entry.key, entry.rail, entry.railAction, entry.badge);
    }
    layout->addStretch(1);
    scroll_ = panelScrollFor(column, this);
}

// Pushes the current values into whichever form is built. A key that is missing from a table
// yields a null pointer, so the other form's half is skipped.
void ViewerPanel::refreshEntries(const QList<Entry>& list) {
    for (const Entry& entry : list) {
        if (PanelAction* row = rows_.value(entry.key)) {
            row->setAction(entry.action);
            row->setLook(entry.look);
        }
        if (RailIcon* icon = icons_.value(entry.key)) {
            icon->setAction(entry.railAction);
            icon->setLook(entry.rail);
        }
    }
    if (name_) name_->setText(inputs_.name);
    if (facts_) facts_->setText(factsOf(inputs_));
    if (indicator_) indicator_->set(inputs_.quality, inputs_.latencyMs);
    if (qualityPills_) qualityPills_->setState(inputs_.qualityMode, inputs_.currentQuality);
    if (resolutionPills_) resolutionPills_->setSizes(inputs_.sizes, inputs_.streamWidth);
    if (dot_) dot_->set(QColor::fromRgba(inputs_.quality.onDeviceColor()), railDotTip(inputs_.quality, inputs_.latencyMs));
}

QList<PanelAction*> ViewerPanel::rows() const {
    QList<PanelAction*> shown;
    // The hash tables have no order of their own, so order_ supplies the order on screen. In the
    // rail form rows_ is empty and so is the result.
    for (const QString& key : order_) {
        if (PanelAction* row = rows_.value(key)) shown << row;
    }
    return shown;
}

// Includes the show button, which comes first because buildRail adds it before the entries.
QList<RailIcon*> ViewerPanel::railIcons() const {
    QList<RailIcon*> shown;
    for (const QString& key : order_) {
        if (RailIcon* icon = icons_.value(key)) shown << icon;
    }
    return shown;
}

PanelAction* ViewerPanel::row(const QString& key) const { return rows_.value(key); }
RailIcon* ViewerPanel::railIcon(const QString& key) const { return icons_.value(key); }

void ViewerPanel::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), on_device::card());
    // The panel's left edge, one pixel wide.
    painter.fillRect(QRect(0, 0, 1, height()), on_device::line());
}

void ViewerPanel::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // Starts one pixel in, so the scroll area does not cover the line painted at the left edge.
    if (scroll_) scroll_->setGeometry(rect().adjusted(1, 0, 0, 0));
}
