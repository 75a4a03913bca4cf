#include "widgets/app_dropdown.h"

#include "theme/app_icons.h"
#include "theme/app_text.h"
#include "theme/icon_painter.h"
#include "util/detach.h"
#include "widgets/app_menu.h"

#include <QPainter>

#include <cmath>

size_t qHash(const DropdownChoice& choice, size_t seed) noexcept {
    return choice.value.isValid() ? qHash(choice.value.toString(), seed) : seed;
}

AppDropdown::AppDropdown(Options options, QWidget* parent, const style::Dropdown& st)
    : PressScale(st.pressFactor, parent, *st.press), st_(st), options_(std::move(options)) {
    setFocusRadius(size().radius);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setSemanticLabel(options_.label);
    setAccessibleName(options_.label);
    relabel();
    setTapAction([this] { detach(openMenu(), QStringLiteral("dropdown")); });
}

void AppDropdown::setValue(const QVariant& value) {
    if (value == options_.value) return;
    options_.value = value;
    relabel();
    updateGeometry();
    update();
}

void AppDropdown::setOptions(const QList<QVariant>& options) { options_.options = options; }

void AppDropdown::setLabelOf(LabelOf labelOf) {
    options_.labelOf = std::move(labelOf);
    relabel();
    updateGeometry();
    update();
}

void AppDropdown::setPlaceholder(const QString& placeholder) {
    if (placeholder == options_.placeholder) return;
    options_.placeholder = placeholder;
    relabel();
    updateGeometry();
    update();
}

QString AppDropdown::textOf(const QVariant& value) const {
    return options_.labelOf ? options_.labelOf(value) : value.toString();
}

QString AppDropdown::shownText() const {
    if (isChosen()) return textOf(options_.value);
    return options_.placeholder.isEmpty() ? options_.label : options_.placeholder;
}

// A screen reader hears the filter's name, and what it is set to as the description.
void AppDropdown::relabel() { setAccessibleDescription(shownText()); }

QColor AppDropdown::textColor() const { return isChosen() ? st_.chosenText.resolve() : st_.text.resolve(); }

const IconSpec& AppDropdown::icon() const { return isLarge() ? AppIcons::chevronDown : AppIcons::moreVertical; }

QList<AppMenuEntry> AppDropdown::menuEntries() const {
    QList<AppMenuEntry> entries{AppMenuEntry::header(options_.label),
                                AppMenuEntry::action(options_.noneLabel, QVariant::fromValue(DropdownChoice{}))};
    for (const QVariant& option : options_.options)
        entries << AppMenuEntry::action(textOf(option), QVariant::fromValue(DropdownChoice{option}));
    return entries;
}

QSize AppDropdown::faceSizeHint() const {
    const auto& s = size();
    const qreal text = AppText::chip().withSize(s.textSize).advance(shownText());
    return {int(std::ceil(2 * s.padding + text + s.gap + s.icon)), int(std::ceil(options_.height))};
}

void AppDropdown::paintFace(QPainter& painter, const QRectF& face) {
    const auto& s = size();
    const qreal half = st_.borderWidth / 2;
    const QRectF edge = face.adjusted(half, half, -half, -half);
    if (isChosen()) {
        painter.setPen(QPen(AppColors::withAlpha(st_.chosenBorder.resolve(), st_.chosenBorderAlpha), st_.borderWidth));
        painter.setBrush(st_.chosenFill.resolve());
    } else {
        painter.setPen(QPen(st_.border.resolve(), st_.borderWidth));
        painter.setBrush(st_.fill.resolve());
    }
    painter.drawRoundedRect(edge, s.radius - half, s.radius - half);

    const qreal iconLeft = face.right() - s.padding - s.icon;
    const qreal textLeft = face.left() + s.padding;
    const QRectF textBox(textLeft, face.top(), std::max<qreal>(0, iconLeft - s.gap - textLeft), face.height());
    AppText::chip().withSize(s.textSize).withColor(textColor()).drawLine(painter, textBox, shownText());
    const QRectF iconBox(iconLeft, face.center().y() - s.icon / 2, s.icon, s.icon);
    IconPainter::paint(painter, icon(), iconBox, isChosen() ? st_.chosenText.resolve() : st_.icon.resolve());
}

QCoro::Task<> AppDropdown::openMenu() {
    if (!isVisible()) co_return;   // not laid out: there is nowhere to open under
    auto choose = life_.guard([this](const QVariant& chosen) {
        if (!chosen.isValid() || !chosen.canConvert<DropdownChoice>()) return;
        const ChangeAction onChanged = options_.onChanged;   // the owner may replace or delete us
        if (onChanged) onChanged(chosen.value<DropdownChoice>().value);
    });
    choose(co_await showAppMenuUnder(this, this, menuEntries(), st_.menuWidth, QVariant::fromValue(DropdownChoice{options_.value})));
}
