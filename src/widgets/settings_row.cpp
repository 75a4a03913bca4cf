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
    : QWidget(parent), st_(st), labelText_(o.label), labelColor_(o.labelColor), statusColor_(o.statusColor),
      valueStyle_(o.valueStyle), hasIcon_(o.icon != nullptr), compound_(o.compound), tappable_(bool(o.onTap)),
      switch_(qobject_cast<AppSwitch*>(o.trailing) != nullptr) {
    if (compound_) installAccessible();
    auto* content = new QWidget;
    content_ = content;
    auto* row = new QHBoxLayout(content);
    row->setContentsMargins(st.paddingX, 0, st.paddingX, 0);
    row->setSpacing(0);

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
        label_ = new StyledText(o.label, [this] { return labelStyle(st_, labelColor_); }, true);
        label = label_;
    }
    if (!o.info.isEmpty()) {
        // The label with its mark is only as wide as it needs: aligned, it leaves the column
        // free to fill the row, or the whole row would shrink to it. Centred too: grown to the
        // row's height it would hold its label at the top, above a switch beside it.
        texts->addWidget(new InfoLabel(label, labelStyle(st, o.labelColor)), 0, Qt::AlignLeft | Qt::AlignVCenter);
    } else {
        texts->addWidget(label);
    }
    status_ = new StyledText(o.status, [this] {
        const AppTextStyle style = AppText::footnote().withSize(st_.statusSize);
        return statusColor_ ? style.withColor(statusColor_->resolve()) : style;
    });
    // A long status takes more lines rather than losing its end.
    status_->setWrapByLines(true);
    if (o.status.isEmpty()) status_->hide();
    texts->addWidget(status_);
    texts->addStretch();
    row->addLayout(texts, 1);

    if (o.badge) {
        row->addSpacing(st.badgeGap);
        row->addWidget(o.badge);
    }
    valueGapWidth_ = o.badge ? st.valueGapAfterBadge : st.valueGap;
    valueGap_ = new QSpacerItem(0, 0, QSizePolicy::Fixed, QSizePolicy::Minimum);
    row->addSpacerItem(valueGap_);
    value_ = new StyledText(QString(), [this] {
        return valueStyle_ ? *valueStyle_ : AppText::bodyXs().withSize(st_.valueSize).withHeight(st_.valueLineHeight);
    });
    value_->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    value_->setMaximumTextWidth(st.valueMaxWidth);
    row->addWidget(value_);
    value_->hide();
    setValue(o.value);
    if (o.trailing) {
        row->addSpacing(st.trailingGap);
        row->addWidget(o.trailing);
    }
    chevronGap_ = new QSpacerItem(0, 0, QSizePolicy::Fixed, QSizePolicy::Minimum);
    row->addSpacerItem(chevronGap_);
    chevron_ = new AppIcon(AppIcons::chevronRight, st.chevron, st.chevronColor);
    row->addWidget(chevron_);
    chevron_->hide();
    setChevron(o.chevron);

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
    fitHeight();
}

void SettingsRow::fitHeight() {
    const int height = status_->text().isEmpty() ? Density::row : Density::rowTall;
    content_->setMinimumHeight(height);
    // The face is sized from its content's hints, which leave out the row's minimum height:
    // the press keeps it, or a one-line row is squeezed under it.
    if (press_) press_->setMinimumHeight(height);
}

void SettingsRow::setLabel(const QString& label) {
    if (label == labelText_) return;
    labelText_ = label;
    if (label_) label_->setText(label);
    if (switch_) {
        if (auto* names = findChild<RowNamesSwitch*>()) names->setAccessibleName(label);
    }
}

void SettingsRow::setLabelColor(std::optional<ColorRef> color) {
    if (color == labelColor_) return;
    labelColor_ = color;
    if (label_) label_->update();
}

bool SettingsRow::hasChevron() const { return !chevron_->isHidden(); }

void SettingsRow::setChevron(bool shown) {
    if (shown == hasChevron()) return;
    chevron_->setVisible(shown);
    chevronGap_->changeSize(shown ? st_.chevronGap : 0, 0, QSizePolicy::Fixed, QSizePolicy::Minimum);
    content_->layout()->invalidate();
}

QString SettingsRow::status() const { return status_->text(); }

void SettingsRow::setStatus(const QString& status) {
    if (status == status_->text()) return;
    const bool lineChanged = status.isEmpty() != status_->text().isEmpty();
    status_->setText(status);
    if (!lineChanged) return;
    status_->setVisible(!status.isEmpty());
    fitHeight();
}

void SettingsRow::setStatusColor(std::optional<ColorRef> color) {
    if (color == statusColor_) return;
    statusColor_ = color;
    status_->update();
}

QString SettingsRow::value() const { return value_->text(); }

void SettingsRow::setValue(const QString& value) {
    if (value == value_->text()) return;
    value_->setText(value);
    value_->setVisible(!value.isEmpty());
    valueGap_->changeSize(value.isEmpty() ? 0 : valueGapWidth_, 0, QSizePolicy::Fixed, QSizePolicy::Minimum);
    content_->layout()->invalidate();
}

void SettingsRow::setValueStyle(std::optional<AppTextStyle> style) {
    if (style == valueStyle_) return;
    valueStyle_ = std::move(style);
    value_->updateGeometry();
    value_->update();
}

bool SettingsRow::trailsSwitch() const { return switch_; }

bool SettingsRow::isInteractive() const { return (tappable_ && !compound_) || switch_; }
