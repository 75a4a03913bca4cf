#include "widgets/inline_edit_row.h"

#include "theme/app_colors.h"
#include "theme/app_icons.h"
#include "theme/app_text.h"
#include "widgets/app_icon_button.h"
#include "widgets/rune_limit.h"
#include "widgets/spinner.h"
#include "widgets/styled_text.h"

#include <QFocusEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPainter>
#include <QTimer>
#include <QVBoxLayout>

namespace {

const QString rowArea = QStringLiteral("inline edit");

// The save's answer: an error text, or none when saved (or when there is nothing to save to).
QCoro::Task<std::optional<QString>> answerOf(InlineEditRow::Save onSave, QString text) {
    if (!onSave) co_return std::nullopt;
    co_return co_await onSave(std::move(text));
}
constexpr int sidePadding = 16;
constexpr int labelGap = 16;
constexpr int buttonGap = 6;
constexpr qreal labelShare = 0.45;
constexpr qreal buttonBox = 30;
constexpr qreal buttonIcon = 14;
constexpr qreal buttonRadius = 8;
constexpr qreal spinnerSize = 14;
constexpr qreal valueSize = 13;
constexpr qreal errorSize = 11.5;
constexpr qreal fieldRadius = 8;
constexpr QMargins fieldInner{10, 8, 10, 8};
constexpr int fieldOuter = 8;

AppTextStyle valueStyle() { return AppText::bodyXs().withSize(valueSize).withHeight(1.2); }

bool isEnter(const QKeyEvent* key) { return key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter; }
bool isEscape(const QKeyEvent* key) { return key->key() == Qt::Key_Escape && key->modifiers() == Qt::NoModifier; }

}  // namespace

// The field's box: filled, with a border that shows focus and error.
class InlineEditRow::FieldBox final : public QWidget {
public:
    FieldBox(const InlineEditRow& row, QLineEdit* field) : row_(row), field_(field) {
        auto* layout = new QHBoxLayout(this);
        layout->setContentsMargins(fieldInner);
        layout->addWidget(field);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QColor border = row_.error_ ? AppColors::error() : field_->hasFocus() ? AppColors::accent() : AppColors::border();
        painter.setPen(QPen(border, 1));
        painter.setBrush(AppColors::surface2());
        painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), fieldRadius, fieldRadius);
    }

private:
    const InlineEditRow& row_;
    QLineEdit* field_;
};

InlineEditRow::InlineEditRow(Options options, QWidget* parent) : QWidget(parent), options_(std::move(options)) {
    setMinimumHeight(minHeight);
    setCursor(Qt::PointingHandCursor);
    setAccessibleName(options_.label);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(sidePadding, 0, sidePadding, 0);
    layout->setSpacing(0);

    label_ = new StyledText(options_.label, [] { return AppText::labelLg().withHeight(1.28).withColor(&AppColors::textPrimary); });
    layout->addWidget(label_, 0, Qt::AlignVCenter);
    layout->addSpacing(labelGap);

    shown_ = new StyledText({}, [this] {
        return valueStyle().withColor(showsPlaceholder() ? &AppColors::textMuted : &AppColors::textSecondary);
    });
    shown_->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    shown_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    layout->addWidget(shown_, 1);

    fieldColumn_ = new QWidget;
    auto* column = new QVBoxLayout(fieldColumn_);
    column->setContentsMargins(0, fieldOuter, 0, fieldOuter);
    column->setSpacing(4);
    field_ = new QLineEdit;
    field_->setFrame(false);
    field_->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    field_->setPlaceholderText(options_.hint);
    field_->setAccessibleName(options_.label);
    field_->installEventFilter(this);
    box_ = new FieldBox(*this, field_);
    column->addWidget(box_);
    errorText_ = new StyledText({}, [] { return AppText::footnote().withSize(errorSize).withColor(&AppColors::error); }, true);
    errorText_->setAlignment(Qt::AlignRight | Qt::AlignTop);
    // A long refusal must not push the row's neighbours away.
    errorText_->setMaximumLines(2);
    column->addWidget(errorText_);
    layout->addWidget(fieldColumn_, 1);
    layout->addSpacing(buttonGap);

    spinner_ = new Spinner(spinnerSize, &AppColors::textMuted);
    spinner_->setFixedSize(int(buttonBox), int(buttonBox));
    layout->addWidget(spinner_, 0, Qt::AlignVCenter);
    action_ = new AppIconButton(AppIcons::edit, [this] { editing_ ? save() : startEditing(); }, QString(), buttonBox,
                                buttonIcon, buttonRadius);
    // A click on the check must not take the focus first: leaving the field would save, and
    // the tap would then find the row no longer editing.
    action_->setFocusPolicy(Qt::TabFocus);
    layout->addWidget(action_, 0, Qt::AlignVCenter);
    if (options_.trailing) {
        trailing_ = options_.trailing;
        layout->addWidget(options_.trailing, 0, Qt::AlignVCenter);
    }
    refresh();
}

InlineEditRow::~InlineEditRow() { field_->removeEventFilter(this); }

void InlineEditRow::setValue(const QString& value) {
    if (value == options_.value) return;
    options_.value = value;
    refresh();
}

bool InlineEditRow::showsPlaceholder() const { return options_.value.isEmpty() && !options_.placeholder.isEmpty(); }

QString InlineEditRow::shownText() const { return options_.value.isEmpty() ? options_.placeholder : options_.value; }

void InlineEditRow::startEditing() {
    if (editing_ || saving_) return;
    field_->setText(options_.value);
    field_->selectAll();
    editing_ = true;
    error_.reset();
    refresh();
    // The field takes the keys once it is on screen.
    QTimer::singleShot(0, this, [this] {
        if (editing_) refocus();
    });
}

void InlineEditRow::cancel() {
    const bool hadFocus = field_->hasFocus();
    editing_ = false;
    error_.reset();
    refresh();
    if (hadFocus) action_->setFocus(Qt::OtherFocusReason);
}

void InlineEditRow::save() {
    if (saving_ || !editing_) return;
    const QString text = field_->text().trimmed();
    if (text == options_.value) {
        cancel();
        return;
    }
    std::optional<QString> problem;
    if (text.isEmpty()) problem = QStringLiteral("It can't be empty");
    else if (RuneLimit::lengthOf(text) > options_.maxLength)
        problem = QStringLiteral("Keep it under %1 characters").arg(options_.maxLength);
    if (problem) {
        error_ = problem;
        refresh();
        refocus();
        return;
    }
    run(text);
}

void InlineEditRow::run(const QString& text) {
    saving_ = true;
    error_.reset();
    refresh();
    life_.start(answerOf(options_.onSave, text), rowArea, [this](std::optional<QString> answer) {
        saving_ = false;
        error_ = answer;
        editing_ = answer.has_value();
        refresh();
        if (editing_) refocus();
    });
}

void InlineEditRow::refocus() {
    if (editing_ && field_->isVisible()) field_->setFocus(Qt::OtherFocusReason);
}

void InlineEditRow::refresh() {
    shown_->setText(shownText());
    shown_->update();   // the placeholder and a value of the same words differ in colour
    shown_->setVisible(!editing_);
    fieldColumn_->setVisible(editing_);
    field_->setEnabled(!saving_);
    errorText_->setText(error_.value_or(QString()));
    errorText_->setVisible(error_.has_value());
    const QString lower = options_.label.toLower();
    action_->setIcon(editing_ ? AppIcons::check : AppIcons::edit);
    action_->setAccessibleName((editing_ ? QStringLiteral("Save ") : QStringLiteral("Edit ")) + lower);
    action_->setVisible(!saving_);
    spinner_->setVisible(saving_);
    if (trailing_) trailing_->setVisible(!editing_);
    QPalette palette = field_->palette();
    palette.setColor(QPalette::Text, AppColors::textPrimary());
    palette.setColor(QPalette::PlaceholderText, AppColors::textMuted());
    palette.setColor(QPalette::Base, Qt::transparent);
    field_->setPalette(palette);
    field_->setFont(valueStyle().font());
    box_->update();
    updateGeometry();
}

void InlineEditRow::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    label_->setMaximumWidth(std::max(0, int((width() - 2 * sidePadding) * labelShare)));
}

void InlineEditRow::mousePressEvent(QMouseEvent* event) {
    if (!editing_ && !saving_) startEditing();
    event->accept();
}

bool InlineEditRow::eventFilter(QObject* watched, QEvent* event) {
    if (watched != field_) return QWidget::eventFilter(watched, event);
    switch (event->type()) {
    case QEvent::ShortcutOverride: {
        // Enter and Escape are the field's while it edits, before any binding or panel.
        auto* key = static_cast<QKeyEvent*>(event);
        if (editing_ && (isEnter(key) || isEscape(key))) event->accept();
        break;
    }
    case QEvent::KeyPress: {
        auto* key = static_cast<QKeyEvent*>(event);
        if (editing_ && isEscape(key)) {
            cancel();
            return true;
        }
        if (editing_ && isEnter(key)) {
            save();
            return true;
        }
        break;
    }
    case QEvent::FocusIn:
    case QEvent::FocusOut: {
        box_->update();
        // A window losing its activation or a popup passing over it is not leaving the field.
        const auto reason = static_cast<QFocusEvent*>(event)->reason();
        if (event->type() == QEvent::FocusOut && editing_ && !saving_ && reason != Qt::ActiveWindowFocusReason &&
            reason != Qt::PopupFocusReason)
            save();
        break;
    }
    default: break;
    }
    return QWidget::eventFilter(watched, event);
}
