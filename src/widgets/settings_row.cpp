#include "widgets/settings_row.h"

#include "theme/app_colors.h"
#include "theme/app_icon.h"
#include "theme/app_icons.h"
#include "theme/app_text.h"
#include "theme/density.h"
#include "widgets/app_switch.h"
#include "widgets/info_host.h"
#include "widgets/info_label.h"
#include "widgets/press_scale.h"
#include "widgets/row_names_switch.h"
#include "widgets/styled_text.h"

#include <QAccessibleWidget>
#include <QHBoxLayout>
#include <QVBoxLayout>

namespace {

AppTextStyle labelStyle(const style::SettingsRow& st, std::optional<ColorRef> color) {
    return AppText::labelLg().withHeight(st.labelLineHeight).withColor(color.value_or(st.label));
}

// A tappable row speaks as one node: its label, status, value and whatever else it shows.
class MergedRowPress final : public PressScale {
public:
    explicit MergedRowPress(const style::SettingsRow& st) : PressScale(st.pressFactor, nullptr, *st.press) {}
    AccessibleNode accessibleNode() const override {
        AccessibleNode node = PressScale::accessibleNode();
        if (node.role == AccessibleNode::Role::none) return node;
        node.label = faceText();
        node.labelReplacesContent = true;
        return node;
    }
};

// A compound row is one container around its own controls.
class CompoundRowAccessible final : public QAccessibleWidget {
public:
    explicit CompoundRowAccessible(QWidget* row) : QAccessibleWidget(row, QAccessible::Grouping) {}
};

QAccessibleInterface* factory(const QString&, QObject* object) {
    if (auto* row = qobject_cast<SettingsRow*>(object); row && row->isCompound()) return new CompoundRowAccessible(row);
    return nullptr;
}

void installAccessible() {
    static const bool installed = [] {
        QAccessible::installFactory(factory);
        return true;
    }();
    Q_UNUSED(installed);
}

}  // namespace

SettingsRow::SettingsRow(Options o, QWidget* parent, const style::SettingsRow& st)
    : QWidget(parent), hasIcon_(o.icon != nullptr), compound_(o.compound), tappable_(bool(o.onTap)),
      switch_(qobject_cast<AppSwitch*>(o.trailing) != nullptr) {
    if (compound_) installAccessible();
    auto* content = new QWidget;
    auto* row = new QHBoxLayout(content);
    row->setContentsMargins(st.paddingX, 0, st.paddingX, 0);
    row->setSpacing(0);
    content->setMinimumHeight(o.status.isEmpty() ? Density::row : Density::rowTall);

    if (o.icon) {
        auto* icon = new AppIcon(*o.icon, st.icon, st.iconColor);
        icon->setKnockout(st.iconKnockout);
        row->addWidget(icon);
        row->addSpacing(st.iconGap);
    } else if (o.thumbnail) {
        row->addWidget(o.thumbnail);
        row->addSpacing(st.thumbnailGap);
    }

    auto* texts = new QVBoxLayout;
    texts->setContentsMargins(0, st.textPaddingY, 0, st.textPaddingY);
    texts->setSpacing(st.statusGap);
    // Centred by stretches rather than by the layout's alignment, which would hold the texts to
    // their one-line height when a label or status wraps.
    texts->addStretch();
    QWidget* label = o.labelView;
    if (!label) {
        const auto color = o.labelColor;
        label = new StyledText(o.label, [&st, color] { return labelStyle(st, color); }, true);
    }
    if (!o.info.isEmpty()) {
        // The label with its mark is only as wide as it needs: aligned, it leaves the column
        // free to fill the row, or the whole row would shrink to it. Centred too: grown to the
        // row's height it would hold its label at the top, above a switch beside it.
        texts->addWidget(new InfoLabel(label, labelStyle(st, o.labelColor)), 0, Qt::AlignLeft | Qt::AlignVCenter);
    } else {
        texts->addWidget(label);
    }
    if (!o.status.isEmpty()) {
        const auto color = o.statusColor;
        auto* status = new StyledText(o.status, [&st, color] {
            const AppTextStyle style = AppText::footnote().withSize(st.statusSize);
            return color ? style.withColor(color->resolve()) : style;
        });
        // A long status takes more lines rather than losing its end.
        status->setWrapByLines(true);
        texts->addWidget(status);
    }
    texts->addStretch();
    row->addLayout(texts, 1);

    if (o.badge) {
        row->addSpacing(st.badgeGap);
        row->addWidget(o.badge);
    }
    if (!o.value.isEmpty()) {
        row->addSpacing(o.badge ? st.valueGapAfterBadge : st.valueGap);
        const auto style = o.valueStyle;
        auto* value = new StyledText(o.value, [&st, style] {
            return style ? *style : AppText::bodyXs().withSize(st.valueSize).withHeight(st.valueLineHeight);
        });
        value->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        value->setMaximumTextWidth(st.valueMaxWidth);
        row->addWidget(value);
    }
    if (o.trailing) {
        row->addSpacing(st.trailingGap);
        row->addWidget(o.trailing);
    }
    if (o.chevron) {
        row->addSpacing(st.chevronGap);
        row->addWidget(new AppIcon(AppIcons::chevronRight, st.chevron, st.chevronColor));
    }

    QWidget* built = content;
    if (!o.info.isEmpty()) {
        info_ = new InfoHost(o.label, o.info, built, !isInteractive());
        built = info_;
    }
    if (o.onTap) {
        press_ = new MergedRowPress(st);
        press_->setContent(built);
        press_->setHaptic(false);
        press_->setHoverFill(true);
        press_->setFocusRadius(st.focusRadius);
        press_->setFocusGap(st.focusGap);
        press_->setLink(o.link);
        const bool ownSemantics = !switch_ && !compound_;
        press_->setSemantics(ownSemantics);
        press_->setTabStop(ownSemantics);
        press_->setTapAction(std::move(o.onTap));
        // The face is sized from its content's hints, which leave out the row's minimum height:
        // the press keeps it, or a one-line row is squeezed under it.
        press_->setMinimumHeight(content->minimumHeight());
        built = press_;
    }
    if (switch_) {
        if (!o.info.isEmpty()) o.trailing->setAccessibleDescription(o.info);
        built = new RowNamesSwitch(built);
        built->setAccessibleName(o.label);
    } else if (press_ && !o.info.isEmpty()) {
        press_->setAccessibleDescription(o.info);
    }
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(built);
}

bool SettingsRow::trailsSwitch() const { return switch_; }

bool SettingsRow::isInteractive() const { return (tappable_ && !compound_) || switch_; }
