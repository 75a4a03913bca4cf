/*
 * Builds a yes-or-no sheet and offers it as a coroutine that yields a bool.
 * showConfirmationSheet() hands showAppSheet() a builder and waits; the confirm button and the
 * cancel line both end in finish(), which closes the enclosing route with the answer. When a word
 * must be typed, each text change runs refresh(), which enables the button only on a match. The
 * style is held by reference throughout, so it must outlive the widgets.
 */
#include "widgets/confirmation_sheet.h"

#include "theme/app_colors.h"
#include "theme/app_text.h"
#include "theme/icon_painter.h"
#include "widgets/app_sheet.h"
#include "widgets/app_sheet_route.h"
#include "widgets/app_text_field.h"
#include "widgets/haptics.h"
#include "widgets/primary_button.h"
#include "widgets/fit_scroll.h"
#include "widgets/styled_text.h"

#include <QPainter>
#include <QVBoxLayout>

#include <cmath>

namespace {

class CancelLine final : public PressScale {
public:
    CancelLine(const QString& label, Action tap, const style::ConfirmationSheet& st, QWidget* parent)
        : PressScale(st.cancelPressFactor, parent, *st.confirm.press), st_(st), label_(label) {
        setSemanticLabel(label);
        setFocusRadius(st.cancelFocusRadius);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        setTapAction(std::move(tap));
    }

protected:
    // Only the height matters here: the horizontal policy is Expanding, so 100 is just a starting
    // width. Rounding up keeps a fractional height from being cut.
    QSize faceSizeHint() const override { return {100, int(std::ceil(st_.cancelHeight))}; }
    void paintFace(QPainter& painter, const QRectF& face) override {
        AppText::buttonSm().withSize(st_.cancelTextSize).withColor(st_.cancel.resolve()).drawLine(painter, face, label_, Qt::AlignCenter);
    }

private:
    const style::ConfirmationSheet& st_;
    QString label_;
};

StyledText* centred(const QString& text, StyledText::Style style, int maxWidth = 0) {
    auto* label = new StyledText(text, std::move(style), true);
    label->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    // A maxWidth of 0 leaves the text without a limit of its own, as for the title.
    if (maxWidth > 0) label->setMaximumTextWidth(maxWidth);
    return label;
}

}  // namespace

IconBadge::IconBadge(const IconSpec& icon, std::function<QColor()> color, QWidget* parent,
                     const style::ConfirmationSheet& st)
    : QWidget(parent), st_(st), icon_(icon), color_(std::move(color)) {
    const int side = int(std::ceil(st.badgeSize));
    setFixedSize(side, side);
}

void IconBadge::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // Asked afresh at each paint, so a changed colour shows on the next repaint without being
    // passed in again.
    const QColor color = color_();
    painter.setPen(Qt::NoPen);
    painter.setBrush(AppColors::withAlpha(color, st_.badgeAlpha));
    painter.drawRoundedRect(QRectF(rect()), st_.badgeRadius, st_.badgeRadius);
    const qreal icon = st_.badgeIcon;
    // The same margin serves both axes: a badge of 56 with an icon of 28 puts the icon at 14, 14.
    const qreal at = (st_.badgeSize - icon) / 2;
    IconPainter::paint(painter, icon_, QRectF(at, at, icon, icon), color);
}

ConfirmationSheet::ConfirmationSheet(const QString& confirmLabel, const QString& message, const QString& title,
                                     const ConfirmationOptions& options, QWidget* parent,
                                     const style::ConfirmationSheet& st)
    : QWidget(parent), st_(st), options_(options) {
    auto* column = new QWidget;
    auto* layout = new QVBoxLayout(column);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    if (options_.icon) {
        // The colour is passed as a function because iconColor() may fall back to buttonColor(),
        // which reads confirm_, and that is not created until further down. The badge calls it
        // only when painting, never while this constructor runs.
        layout->addWidget(new IconBadge(*options_.icon, [this] { return iconColor(); }, column, st_), 0, Qt::AlignHCenter);
        layout->addSpacing(st_.badgeGap);
    }
    layout->addWidget(centred(title, [] { return AppText::titleXs(); }));
    layout->addSpacing(st_.titleGap);
    layout->addWidget(
        centred(message, [this] { return AppText::interfaceStyle(400, st_.messageSize, st_.messageLineHeight, st_.message); },
                st_.messageWidth),
        0, Qt::AlignHCenter);
    if (!options_.note.isEmpty()) {
        layout->addSpacing(st_.noteGap);
        layout->addWidget(
            centred(options_.note, [this] { return AppText::interfaceStyle(400, st_.noteSize, st_.noteLineHeight, noteColor()); },
                    st_.noteWidth),
            0, Qt::AlignHCenter);
    }
    if (!options_.typeToConfirm.isEmpty()) {
        const QString word = options_.typeToConfirm;
        layout->addSpacing(st_.typeGap);
        layout->addWidget(centred(QStringLiteral("Type \u201C%1\u201D to confirm").arg(word), [] { return AppText::caption(); }));
        layout->addSpacing(st_.instructionGap);
        AppTextField::Options field;
        field.hint = word;
        field.label = QStringLiteral("Type %1 to confirm").arg(word);
        field.noFloatingLabel = true;
        // field_ stays null when no word is asked for, and refresh() takes null to mean that
        // nothing has to be typed.
        field_ = new AppTextField(field, column);
        connect(field_, &AppTextField::textChanged, this, &ConfirmationSheet::refresh);
        layout->addWidget(field_);
    }
    layout->addSpacing(st_.confirmGap);
    confirm_ = new PrimaryButton(confirmLabel, [this] { finish(true); }, column, st_.confirm);
    confirm_->setTextStyle(AppText::button().withSize(st_.confirmTextSize));
    confirm_->setHaptic(false);   // its own, heavier impact follows
    if (options_.destructive) confirm_->setColor(st_.destructive);
    else confirm_->setColor(options_.confirmColor.value_or(st_.confirm.color));
    // Checked apart from the fill, so a given label colour applies to a destructive button too.
    if (options_.confirmLabelColor) confirm_->setContentColor(*options_.confirmLabelColor);
    layout->addWidget(confirm_);
    layout->addSpacing(st_.cancelGap);
    cancel_ = new CancelLine(options_.cancelLabel, [this] { finish(false); }, st_, column);
    layout->addWidget(cancel_);

    auto* sheet = new AppSheet(new FitScroll(column), st_.padding, this);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(sheet);
    QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    // Wrapped text makes the height depend on the width, and the policy declares that.
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    // Comes last because it uses confirm_. With a word to type, the button starts disabled, since
    // the empty field does not match it yet.
    refresh();
}

// " delete " matches "DELETE", while "delet" does not. Spaces inside the word still count.
bool ConfirmationSheet::confirms(const QString& typed, const QString& word) {
    return typed.trimmed().toLower() == word.trimmed().toLower();
}

QColor ConfirmationSheet::buttonColor() const { return confirm_->color().resolve(); }

QColor ConfirmationSheet::buttonLabelColor() const { return confirm_->contentColor().resolve(); }

QColor ConfirmationSheet::iconColor() const { return options_.iconColor ? options_.iconColor->resolve() : buttonColor(); }

QColor ConfirmationSheet::noteColor() const {
    return options_.noteColor ? options_.noteColor->resolve() : st_.note.resolve();
}

void ConfirmationSheet::refresh() {
    confirm_->setEnabled(!field_ || confirms(field_->text(), options_.typeToConfirm));
}

void ConfirmationSheet::finish(bool confirmed) {
    // Played before the route closes, and only for a yes. The button's own haptic is off, so a
    // confirm gives one impact from here.
    if (confirmed) Haptics::impact(options_.destructive ? HapticImpact::heavy : HapticImpact::medium);
    // Outside a modal route there is nothing to close, and the answer goes nowhere.
    if (ModalRoute* route = ModalRoute::of(this)) route->close(confirmed);
}

QCoro::Task<bool> showConfirmationSheet(QWidget* context, const QString& confirmLabel, const QString& message,
                                        const QString& title, const ConfirmationOptions& options) {
    // Built before the wait: GCC 12 destroys a capturing lambda written inside co_await twice.
    const AppSheetRoute::Builder build = [=](QWidget* scope) {
        // The capture by value copies the strings and options behind the reference parameters, so
        // the builder does not depend on the caller's objects. Of options.icon only the pointer is
        // copied: the icon itself must outlive the sheet.
        return new ConfirmationSheet(confirmLabel, message, title, options, scope);
    };
    const QVariant answer = co_await showAppSheet(context, build);
    // An answer without a value counts as no.
    co_return answer.isValid() && answer.toBool();
}
