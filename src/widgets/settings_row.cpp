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

constexpr int settingsRowPadX = 16;

AppTextStyle labelStyle(std::optional<ColorRef> color) {
    AppTextStyle style = AppText::labelLg().withHeight(1.28);
    if (!color) return style.withColor(&AppColors::textPrimary);
    return color->token() ? style.withColor(color->token()) : style.withColor(color->resolve());
}

// A tappable row speaks as one node: its label, status, value and whatever else it shows.
class MergedRowPress final : public PressScale {
public:
    MergedRowPress() : PressScale(0.99) {}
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

SettingsRow::SettingsRow(Options o, QWidget* parent)
    : QWidget(parent), hasIcon_(o.icon != nullptr), compound_(o.compound), tappable_(bool(o.onTap)),
      switch_(qobject_cast<AppSwitch*>(o.trailing) != nullptr) {
    if (compound_) installAccessible();
    auto* content = new QWidget;
    auto* row = new QHBoxLayout(content);
    row->setContentsMargins(settingsRowPadX, 0, settingsRowPadX, 0);
    row->setSpacing(0);
    content->setMinimumHeight(o.status.isEmpty() ? Density::row : Density::rowTall);

    if (o.icon) {
        auto* icon = new AppIcon(*o.icon, 17, &AppColors::textSecondary);
        icon->setKnockout(ColorRef(&AppColors::bg));
        row->addWidget(icon);
        row->addSpacing(11);
    } else if (o.thumbnail) {
        row->addWidget(o.thumbnail);
        row->addSpacing(12);
    }

    auto* texts = new QVBoxLayout;
    texts->setContentsMargins(0, 10, 0, 10);
    texts->setSpacing(2);
    texts->setAlignment(Qt::AlignVCenter);
    QWidget* label = o.labelView;
    if (!label) {
        const auto color = o.labelColor;
        label = new StyledText(o.label, [color] { return labelStyle(color); }, true);
    }
    if (!o.info.isEmpty()) label = new InfoLabel(label, labelStyle(o.labelColor));
    texts->addWidget(label);
    if (!o.status.isEmpty()) {
        const auto color = o.statusColor;
        texts->addWidget(new StyledText(o.status, [color] {
            const AppTextStyle style = AppText::footnote().withSize(11.5);
            return color ? style.withColor(color->resolve()) : style;
        }));
    }
    row->addLayout(texts, 1);

    if (o.badge) {
        row->addSpacing(10);
        row->addWidget(o.badge);
    }
    if (!o.value.isEmpty()) {
        row->addSpacing(o.badge ? 7 : 10);
        const auto style = o.valueStyle;
        auto* value = new StyledText(o.value, [style] {
            return style ? *style : AppText::bodyXs().withSize(13).withHeight(1.2);
        });
        value->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        value->setMaximumTextWidth(150);
        row->addWidget(value);
    }
    if (o.trailing) {
        row->addSpacing(10);
        row->addWidget(o.trailing);
    }
    if (o.chevron) {
        row->addSpacing(8);
        row->addWidget(new AppIcon(AppIcons::chevronRight, 14, &AppColors::textMuted));
    }

    QWidget* built = content;
    if (!o.info.isEmpty()) {
        info_ = new InfoHost(o.label, o.info, built, !isInteractive());
        built = info_;
    }
    if (o.onTap) {
        press_ = new MergedRowPress;
        press_->setContent(built);
        press_->setHaptic(false);
        press_->setHoverFill(true);
        press_->setFocusRadius(10);
        press_->setFocusGap(-2);
        press_->setLink(o.link);
        const bool ownSemantics = !switch_ && !compound_;
        press_->setSemantics(ownSemantics);
        press_->setTabStop(ownSemantics);
        press_->setTapAction(std::move(o.onTap));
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
