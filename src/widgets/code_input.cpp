#include "widgets/code_input.h"

#include "theme/app_colors.h"
#include "theme/app_text.h"
#include "theme/curves.h"
#include "theme/shadows.h"
#include "widgets/halo.h"
#include "widgets/tween.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPainter>
#include <QRegularExpressionValidator>
#include <QTimer>

#include <algorithm>
#include <cmath>
#include <utility>

namespace {

QString codeDigitsOf(const QString& text) {
    QString digits;
    for (const QChar c : text)
        if (c >= u'0' && c <= u'9') digits += c;
    return digits;
}

}  // namespace

// The field the typing goes into. It draws nothing: the boxes beneath show its text and where
// the next digit goes. Selecting with the mouse, dropping and the context menu are off, and a
// paste goes through the control's own rule before the validator sees it.
class CodeInput::Field final : public QLineEdit {
public:
    explicit Field(CodeInput* owner) : QLineEdit(owner), owner_(owner) {
        const int length = owner->st_.length;
        setMaxLength(length);
        setValidator(new QRegularExpressionValidator(
            QRegularExpression(QStringLiteral("[0-9]{0,%1}").arg(length)), this));
        setFrame(false);
        setContextMenuPolicy(Qt::NoContextMenu);
        setAcceptDrops(false);
        setDragEnabled(false);
        setInputMethodHints(Qt::ImhDigitsOnly | Qt::ImhNoPredictiveText | Qt::ImhSensitiveData);
        setAttribute(Qt::WA_MacShowFocusRect, false);
        setAccessibleName(QStringLiteral("%1-digit code").arg(length));
    }
    // The owner's destruction takes the focus from the field after the owner's members are gone.
    void ownerGone() { owner_ = nullptr; }

protected:
    void keyPressEvent(QKeyEvent* event) override {
        if (event->matches(QKeySequence::Paste)) {
            event->accept();
            owner_->paste();
            return;
        }
        if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
            event->accept();
            owner_->submitted();
            return;
        }
        QLineEdit::keyPressEvent(event);
    }
    void paintEvent(QPaintEvent*) override {}
    // A press only focuses; the caret stays where typing left it, and nothing is selected.
    void mousePressEvent(QMouseEvent* event) override {
        event->accept();
        if (event->button() == Qt::LeftButton) setFocus(Qt::MouseFocusReason);
    }
    void mouseMoveEvent(QMouseEvent* event) override { event->accept(); }
    void mouseReleaseEvent(QMouseEvent* event) override { event->accept(); }   // no middle-button paste
    void mouseDoubleClickEvent(QMouseEvent* event) override { event->accept(); }
    void focusInEvent(QFocusEvent* event) override {
        QLineEdit::focusInEvent(event);
        deselect();
        if (owner_) owner_->refreshBoxes();
    }
    void focusOutEvent(QFocusEvent* event) override {
        QLineEdit::focusOutEvent(event);
        if (owner_) owner_->refreshBoxes();
    }
private:
    CodeInput* owner_;
};

CodeInput::CodeInput(Options options, QWidget* parent, const style::CodeInput& st)
    : QWidget(parent), st_(st), options_(std::move(options)), field_(new Field(this)) {
    for (int i = 0; i < st_.length; ++i) {
        const auto tween = [this](qreal start) {
            auto* t = new Tween(start, st_.changeDuration, Curves::easeOut(), this);
            connect(t, &Tween::changed, this, [this] {
                update();
                if (glow_) glow_->update();
            });
            return t;
        };
        boxes_.append({tween(0), tween(0), tween(0), tween(1)});
    }
    // Not Fixed: a fixed height would be the size hint's, whatever the width asks for.
    QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    setFocusProxy(field_);
    connect(field_, &QLineEdit::textChanged, this, [this] { changed(); });
    refreshBoxes();
}

CodeInput::~CodeInput() { field_->ownerGone(); }

QString CodeInput::text() const { return field_->text(); }

void CodeInput::setText(const QString& text) {
    field_->setText(codeDigitsOf(text).left(st_.length));
    field_->end(false);
}

QLineEdit* CodeInput::editor() const { return field_; }

void CodeInput::setHasError(bool hasError) {
    if (hasError == hasError_) return;
    hasError_ = hasError;
    refreshBoxes();
}

int CodeInput::activeBox() const {
    if (!field_->hasFocus()) return -1;
    return int(std::min<qsizetype>(field_->text().size(), st_.length - 1));
}

CodeInput::BoxLook CodeInput::box(int index) const {
    BoxLook look;
    if (index < 0 || index >= boxes_.size()) return look;
    const BoxTweens& t = boxes_.at(index);
    look.digit = field_->text().mid(index, 1);
    look.active = index == activeBox();
    look.fill = AppColors::lerp(st_.disabledFill.resolve(), st_.fill.resolve(), t.enabled->value());
    // First match wins: error, active, holding a digit, else the plain border.
    QColor border = AppColors::lerp(st_.border.resolve(), st_.filledBorder.resolve(), t.filled->value());
    border = AppColors::lerp(border, st_.activeBorder.resolve(), t.active->value());
    look.border = AppColors::lerp(border, st_.error.resolve(), t.error->value());
    const qreal strong = std::max(t.active->value(), t.error->value());
    look.borderWidth = st_.borderWidth + (st_.strongBorderWidth - st_.borderWidth) * strong;
    look.glow = st_.glowAlpha * t.active->value();
    look.digitColor = hasError_ ? st_.error.resolve() : st_.digit.resolve();
    return look;
}

// Every change of the text: the boxes follow, the owner hears of it, and the step to a full
// code completes it once (deleting a digit and typing it again completes it again). Before the
// control was first shown only the boxes follow: a value filled in while it is being built is
// no completion.
void CodeInput::changed() {
    const QString value = field_->text();
    refreshBoxes();
    if (!reporting_) return;
    if (options_.onChanged) options_.onChanged(value);
    const qsizetype before = std::exchange(lastLength_, value.size());
    if (value.size() == st_.length && before != st_.length && options_.onCompleted) options_.onCompleted(value);
}

void CodeInput::submitted() {
    const QString value = field_->text();
    if (value.size() == st_.length && options_.onCompleted) options_.onCompleted(value);
}

void CodeInput::paste() {
    const QClipboard* clipboard = QGuiApplication::clipboard();
    const QString digits = codeDigitsOf(clipboard ? clipboard->text() : QString());
    if (digits.isEmpty()) return;
    setText(digits);
}

void CodeInput::refreshBoxes() {
    const QString value = field_->text();
    const int active = activeBox();
    const bool animate = isVisible();
    for (int i = 0; i < boxes_.size(); ++i) {
        const BoxTweens& t = boxes_.at(i);
        t.filled->animateTo(i < value.size() ? 1 : 0, animate);
        t.active->animateTo(i == active ? 1 : 0, animate);
        t.error->animateTo(hasError_ ? 1 : 0, animate);
        t.enabled->animateTo(isEnabled() ? 1 : 0, animate);
    }
    update();
    if (glow_) glow_->update();
}

QRectF CodeInput::boxRect(int index) const {
    const qreal width = std::max<qreal>(0, (this->width() - st_.gap * (st_.length - 1)) / st_.length);
    return {index * (width + st_.gap), 0, width, std::min<qreal>(height(), width / st_.aspect)};
}

int CodeInput::heightForWidth(int width) const {
    const qreal box = std::max<qreal>(0, (width - st_.gap * (st_.length - 1)) / st_.length);
    return int(std::ceil(box / st_.aspect));
}

QSize CodeInput::sizeHint() const {
    const int width = 320;
    return {width, heightForWidth(width)};
}

QSize CodeInput::minimumSizeHint() const {
    const int width = int(st_.gap * (st_.length - 1)) + 24 * st_.length;
    return {width, heightForWidth(width)};
}

void CodeInput::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const AppTextStyle digitStyle = AppText::dataL().withSize(st_.digitSize);
    for (int i = 0; i < boxes_.size(); ++i) {
        const BoxLook look = box(i);
        const QRectF rect = boxRect(i);
        const qreal half = look.borderWidth / 2;
        painter.setPen(QPen(look.border, look.borderWidth));
        painter.setBrush(look.fill);
        painter.drawRoundedRect(rect.adjusted(half, half, -half, -half), st_.radius - half, st_.radius - half);
        if (!look.digit.isEmpty()) digitStyle.withColor(look.digitColor).drawLine(painter, rect, look.digit, Qt::AlignCenter);
    }
}

void CodeInput::paintGlow(QPainter& painter, const QRectF& target) const {
    for (int i = 0; i < boxes_.size(); ++i) {
        const qreal alpha = box(i).glow;
        if (alpha <= 0) continue;
        const BoxShadow shadow{AppColors::withAlpha(st_.glow.resolve(), alpha), {}, st_.glowBlur, 0};
        Shadows::paint(painter, {shadow}, boxRect(i).translated(target.topLeft()), st_.radius);
    }
}

void CodeInput::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    field_->setGeometry(rect());
}

void CodeInput::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    field_->setGeometry(rect());
    if (!reporting_) {
        reporting_ = true;
        lastLength_ = field_->text().size();
    }
    if (!glow_) {
        const BoxShadow reach{st_.glow.resolve(), {}, st_.glowBlur, 0};
        glow_ = new Halo(this, Halo::Layer::below, Shadows::extent({reach}),
                         [this](QPainter& painter, const QRectF& target) { paintGlow(painter, target); });
        glow_->setWanted(true);
    }
    // After this turn of the loop: a sheet shows its content once to take its picture, hides
    // it while moving in and shows it again in place, taking the focus itself meanwhile.
    if (options_.autofocus && !autofocused_) {
        QTimer::singleShot(0, this, [this] {
            if (autofocused_ || !isVisible()) return;
            autofocused_ = true;
            field_->setFocus(Qt::OtherFocusReason);
        });
    }
}

void CodeInput::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    if (event->type() == QEvent::EnabledChange) refreshBoxes();
}
