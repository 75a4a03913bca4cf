/*
 * Draws a button shaped like a text field and keeps it in step with a stored date and error text.
 * The setters store a changed value and go through refresh(), which passes both to the painted box
 * and the error line beneath it. A tap runs pick() as a detached coroutine and hands the result to
 * the change action. The field does not store the picked date itself, so a new date shows once
 * setValue() is called.
 */
#include "widgets/date_of_birth_field.h"

#include "models/date_of_birth.h"
#include "theme/app_colors.h"
#include "theme/app_icons.h"
#include "theme/app_text.h"
#include "theme/icon_painter.h"
#include "util/detach.h"
#include "widgets/field_error.h"
#include "widgets/press_scale.h"

#include <QPainter>
#include <QVBoxLayout>

#include <cmath>

class DateOfBirthField::Box final : public PressScale {
public:
    explicit Box(QWidget* parent) : PressScale(DateOfBirthField::pressFactor, parent) {
        setFocusRadius(DateOfBirthField::radius);
        setHoverFill(false);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    }
    // The semantic label is rebuilt together with the painted state, so both name the same date.
    void setState(std::optional<QDate> value, bool error) {
        value_ = value;
        error_ = error;
        setSemanticLabel(value ? QStringLiteral("Date of birth, ") + DateOfBirth::label(*value)
                               : QStringLiteral("Date of birth"));
        update();
    }

protected:
    QSize faceSizeHint() const override { return {200, int(DateOfBirthField::height)}; }
    QSize faceMinimumSizeHint() const override { return {80, int(DateOfBirthField::height)}; }
    void paintFace(QPainter& painter, const QRectF& face) override {
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(QPen(error_ ? AppColors::error() : AppColors::border(), 1));
        painter.setBrush(AppColors::surface1());
        // Half a pixel in on each side keeps the 1 px border, which is centred on its path, inside
        // the face.
        const QRectF box = face.adjusted(0.5, 0.5, -0.5, -0.5);
        painter.drawRoundedRect(box, DateOfBirthField::radius, DateOfBirthField::radius);
        const qreal icon = DateOfBirthField::iconSize;
        const QRectF iconBox(face.right() - DateOfBirthField::paddingX - icon, face.center().y() - icon / 2, icon, icon);
        IconPainter::paint(painter, AppIcons::calendar, iconBox, AppColors::textSecondary());
        const AppTextStyle style = AppText::body().withColor(value_ ? ColorRef(&AppColors::textPrimary)
                                                                   : ColorRef(&AppColors::textMuted));
        const qreal left = face.left() + DateOfBirthField::paddingX;
        // The text stops 8 px before the icon. On a face 200 wide starting at 0, the icon begins
        // at 200 - 16 - 18 = 166, so the text runs from 16 to 158.
        const QRectF text(left, face.top(), iconBox.left() - 8 - left, face.height());
        style.drawLine(painter, text, value_ ? DateOfBirth::label(*value_) : QStringLiteral("Date of birth"));
    }

private:
    std::optional<QDate> value_;
    bool error_ = false;
};

DateOfBirthField::DateOfBirthField(std::optional<QDate> value, ChangeAction onChanged, std::optional<QString> errorText,
                                   QWidget* parent)
    : QWidget(parent), value_(value), onChanged_(std::move(onChanged)), errorText_(std::move(errorText)) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    box_ = new Box(this);
    box_->setTapAction([this] { detach(pick(), QStringLiteral("date-of-birth")); });
    layout->addWidget(box_);
    error_ = new FieldError(QString(), {}, {}, this);
    layout->addWidget(error_);
    refresh();
}

void DateOfBirthField::setValue(std::optional<QDate> value) {
    if (value_ == value) return;
    value_ = value;
    refresh();
}

void DateOfBirthField::setErrorText(std::optional<QString> text) {
    if (errorText_ == text) return;
    errorText_ = std::move(text);
    refresh();
}

void DateOfBirthField::refresh() {
    // An empty error text counts as no error, the same as an absent one.
    const bool error = errorText_ && !errorText_->isEmpty();
    box_->setState(value_, error);
    error_->setMessage(error ? *errorText_ : QString());
    error_->setVisible(error);
    if (auto* layout = qobject_cast<QVBoxLayout*>(this->layout())) layout->setSpacing(error ? errorGap : 0);
}

QCoro::Task<> DateOfBirthField::pick() {
    // Wrapped before the wait, because the field and its life_ may be gone by the time the sheet
    // closes; code after the co_await must not touch members directly. A dismissed sheet gives no
    // date and leaves the action uncalled.
    auto choose = life_.guard([this](const std::optional<QDate>& picked) {
        const ChangeAction action = onChanged_;   // the owner may rebuild us from inside it
        if (picked && action) action(*picked);
    });
    choose(co_await pickDateOfBirth(this, value_));
}

PressScale* DateOfBirthField::box() const { return box_; }
