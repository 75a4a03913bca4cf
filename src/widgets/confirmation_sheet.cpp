#include "widgets/confirmation_sheet.h"

#include "theme/app_colors.h"
#include "theme/app_text.h"
#include "theme/icon_painter.h"
#include "widgets/app_sheet.h"
#include "widgets/app_sheet_route.h"
#include "widgets/app_text_field.h"
#include "widgets/haptics.h"
#include "widgets/primary_button.h"
#include "widgets/styled_text.h"

#include <QPainter>
#include <QScrollArea>
#include <QVBoxLayout>

#include <cmath>

namespace {

constexpr qreal badgeSize = 52;
constexpr qreal badgeRadius = 16;
constexpr qreal badgeIcon = 26;
constexpr qreal cancelHeight = 48;

class IconBadge final : public QWidget {
public:
    IconBadge(const IconSpec& icon, std::function<QColor()> color, QWidget* parent)
        : QWidget(parent), icon_(icon), color_(std::move(color)) {
        setFixedSize(int(badgeSize), int(badgeSize));
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QColor color = color_();
        painter.setPen(Qt::NoPen);
        painter.setBrush(AppColors::withAlpha(color, 0.13));
        painter.drawRoundedRect(QRectF(rect()), badgeRadius, badgeRadius);
        const qreal at = (badgeSize - badgeIcon) / 2;
        IconPainter::paint(painter, icon_, QRectF(at, at, badgeIcon, badgeIcon), color);
    }

private:
    const IconSpec& icon_;
    std::function<QColor()> color_;
};

class CancelLine final : public PressScale {
public:
    CancelLine(const QString& label, Action tap, QWidget* parent) : PressScale(0.97, parent), label_(label) {
        setSemanticLabel(label);
        setFocusRadius(10);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        setTapAction(std::move(tap));
    }

protected:
    QSize faceSizeHint() const override { return {100, int(cancelHeight)}; }
    void paintFace(QPainter& painter, const QRectF& face) override {
        AppText::buttonSm().withSize(14.5).withColor(&AppColors::textSecondary).drawLine(painter, face, label_, Qt::AlignCenter);
    }

private:
    QString label_;
};

// A scrolling column as tall as its content, so the sheet shrinks to fit and scrolls only
// when the window leaves it less room.
class FitScroll final : public QScrollArea {
public:
    explicit FitScroll(QWidget* column) {
        setFrameShape(QFrame::NoFrame);
        setFocusPolicy(Qt::NoFocus);
        setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        setWidgetResizable(true);
        viewport()->setAutoFillBackground(false);
        column->setAutoFillBackground(false);
        setWidget(column);
        QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Preferred);
        policy.setHeightForWidth(true);
        setSizePolicy(policy);
    }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override { return widget()->heightForWidth(width); }
    QSize sizeHint() const override { return widget()->sizeHint(); }
    QSize minimumSizeHint() const override { return {0, 0}; }
};

StyledText* centred(const QString& text, StyledText::Style style, int maxWidth = 0) {
    auto* label = new StyledText(text, std::move(style), true);
    label->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    if (maxWidth > 0) label->setMaximumTextWidth(maxWidth);
    return label;
}

}  // namespace

ConfirmationSheet::ConfirmationSheet(const QString& confirmLabel, const QString& message, const QString& title,
                                     const ConfirmationOptions& options, QWidget* parent)
    : QWidget(parent), options_(options) {
    auto* column = new QWidget;
    auto* layout = new QVBoxLayout(column);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    if (options_.icon) {
        layout->addWidget(new IconBadge(*options_.icon, [this] { return iconColor(); }, column), 0, Qt::AlignHCenter);
        layout->addSpacing(14);
    }
    layout->addWidget(centred(title, [] { return AppText::titleXs(); }));
    layout->addSpacing(10);
    layout->addWidget(centred(message, [] { return AppText::interfaceStyle(400, 13.5, 20, &AppColors::textSecondary); }, 300),
                      0, Qt::AlignHCenter);
    if (!options_.note.isEmpty()) {
        layout->addSpacing(10);
        layout->addWidget(centred(options_.note, [this] { return AppText::interfaceStyle(400, 12.5, 18, noteColor()); }, 290),
                          0, Qt::AlignHCenter);
    }
    if (!options_.typeToConfirm.isEmpty()) {
        const QString word = options_.typeToConfirm;
        layout->addSpacing(16);
        layout->addWidget(centred(QStringLiteral("Type \u201C%1\u201D to confirm").arg(word), [] { return AppText::caption(); }));
        layout->addSpacing(8);
        AppTextField::Options field;
        field.hint = word;
        field.label = QStringLiteral("Type %1 to confirm").arg(word);
        field.noFloatingLabel = true;
        field_ = new AppTextField(field, column);
        connect(field_, &AppTextField::textChanged, this, &ConfirmationSheet::refresh);
        layout->addWidget(field_);
    }
    layout->addSpacing(20);
    confirm_ = new PrimaryButton(confirmLabel, [this] { finish(true); }, column);
    confirm_->setButtonHeight(52);
    confirm_->setRadius(16);
    confirm_->setTextStyle(AppText::button().withSize(15.5));
    confirm_->setHaptic(false);   // its own, heavier impact follows
    if (options_.destructive) confirm_->setColor(&AppColors::error);
    else confirm_->setColor(options_.confirmColor.value_or(ColorRef(&AppColors::accent)));
    layout->addWidget(confirm_);
    layout->addSpacing(6);
    cancel_ = new CancelLine(options_.cancelLabel, [this] { finish(false); }, column);
    layout->addWidget(cancel_);

    auto* sheet = new AppSheet(new FitScroll(column), QMarginsF(22, 10, 22, 22), this);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(sheet);
    QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    refresh();
}

bool ConfirmationSheet::confirms(const QString& typed, const QString& word) {
    return typed.trimmed().toLower() == word.trimmed().toLower();
}

QColor ConfirmationSheet::buttonColor() const { return confirm_->color().resolve(); }

QColor ConfirmationSheet::iconColor() const { return options_.iconColor ? options_.iconColor->resolve() : buttonColor(); }

QColor ConfirmationSheet::noteColor() const {
    return options_.noteColor ? options_.noteColor->resolve() : AppColors::warning();
}

void ConfirmationSheet::refresh() {
    confirm_->setEnabled(!field_ || confirms(field_->text(), options_.typeToConfirm));
}

void ConfirmationSheet::finish(bool confirmed) {
    if (confirmed) Haptics::impact(options_.destructive ? HapticImpact::heavy : HapticImpact::medium);
    if (ModalRoute* route = ModalRoute::of(this)) route->close(confirmed);
}

QCoro::Task<bool> showConfirmationSheet(QWidget* context, const QString& confirmLabel, const QString& message,
                                        const QString& title, const ConfirmationOptions& options) {
    // Built before the wait: GCC 12 destroys a capturing lambda written inside co_await twice.
    const AppSheetRoute::Builder build = [=](QWidget* scope) {
        return new ConfirmationSheet(confirmLabel, message, title, options, scope);
    };
    const QVariant answer = co_await showAppSheet(context, build);
    co_return answer.isValid() && answer.toBool();
}
