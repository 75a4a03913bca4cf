#include "widgets/select_box.h"

#include "theme/app_colors.h"
#include "theme/app_icons.h"
#include "theme/app_text.h"
#include "theme/icon_painter.h"
#include "util/detach.h"
#include "widgets/app_menu.h"

#include <QPainter>
#include <QPointer>

namespace {

constexpr qreal padLeft = 11;
constexpr qreal padRight = 8;
constexpr qreal chevron = 13;
constexpr qreal chevronGap = 6;
constexpr qreal radius = 10;

}  // namespace

SelectBox::SelectBox(const QVariant& value, const QList<QVariant>& options, LabelOf labelOf, ChangeAction onChanged,
                     const QString& name, bool enabled, QWidget* parent)
    : PressScale(1, parent), value_(value), options_(options), labelOf_(std::move(labelOf)),
      onChanged_(std::move(onChanged)), name_(name) {
    setHoverFill(true);
    setFocusRadius(radius);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setEnabled(enabled);
    PressScale::setSemanticLabel(semanticLabel());
    setTapAction([this] { detach(openMenu(), QStringLiteral("select box")); });
}

void SelectBox::setValue(const QVariant& value) {
    value_ = value;
    PressScale::setSemanticLabel(semanticLabel());
    update();
}

QString SelectBox::semanticLabel() const { return (name_ + u' ' + valueText()).trimmed(); }

QColor SelectBox::textColor() const { return isEnabled() ? AppColors::textPrimary() : AppColors::textDisabled(); }

QSize SelectBox::faceSizeHint() const { return {int(boxWidth), int(boxHeight)}; }

void SelectBox::paintFace(QPainter& painter, const QRectF& face) {
    const QRectF box = face.adjusted(0.5, 0.5, -0.5, -0.5);
    painter.setPen(QPen(AppColors::border(), 1));
    painter.setBrush(AppColors::surface1());
    painter.drawRoundedRect(box, radius, radius);
    const qreal mid = face.center().y();
    const qreal chevronLeft = face.right() - padRight - chevron;
    const AppTextStyle style = AppText::label().withColor(textColor());
    style.drawLine(painter, QRectF(face.left() + padLeft, mid - style.lineHeight() / 2,
                                   std::max<qreal>(0, chevronLeft - chevronGap - face.left() - padLeft), style.lineHeight()),
                   valueText());
    IconPainter::paint(painter, AppIcons::chevronDown, QRectF(chevronLeft, mid - chevron / 2, chevron, chevron),
                       AppColors::textMuted(), 2.0);
}

QCoro::Task<> SelectBox::openMenu() {
    if (!isVisible()) co_return;
    QList<AppMenuEntry> entries{AppMenuEntry::header(name_)};
    for (const QVariant& option : std::as_const(options_))
        entries << AppMenuEntry::action(labelOf_ ? labelOf_(option) : option.toString(), option);
    QPointer<SelectBox> guard(this);
    const QVariant chosen = co_await showAppMenuUnder(this, this, entries, boxWidth, value_);
    if (!guard || !chosen.isValid() || chosen == value_) co_return;
    if (guard->onChanged_) guard->onChanged_(chosen);
}
