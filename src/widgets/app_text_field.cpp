#include "widgets/app_text_field.h"

#include "theme/app_colors.h"
#include "theme/app_icons.h"
#include "theme/app_text.h"
#include "theme/curves.h"
#include "theme/density.h"
#include "theme/icon_painter.h"
#include "widgets/field_error.h"
#include "widgets/halo.h"
#include "widgets/press_scale.h"
#include "widgets/tween.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPainter>
#include <QPlainTextEdit>
#include <QTextBlock>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace {

constexpr qreal errorGap = 7;
constexpr qreal counterGap = 5;
constexpr qreal eyeGap = 10;
constexpr qreal eyeIcon = 18;
constexpr qreal multiLinePad = 14;
constexpr qreal multiLineLabelShift = 9;
constexpr std::chrono::milliseconds changeDuration{120};

AppTextStyle floatingLabelStyle() { return AppText::interfaceStyle(400, 10.5, 12.6, &AppColors::textMuted); }

class EyeButton final : public PressScale {
public:
    EyeButton(std::function<bool()> revealed, Action toggle, QWidget* parent)
        : PressScale(0.9, parent), revealed_(std::move(revealed)) {
        setMinimumTapSize(Density::tapTarget);
        setFocusRadius(10);
        setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
        setTapAction(std::move(toggle));
        refreshLabel();
    }
    void refreshLabel() {
        setSemanticLabel(revealed_() ? QStringLiteral("Hide password") : QStringLiteral("Show password"));
        update();
    }

protected:
    QSize faceSizeHint() const override { return {int(eyeIcon), int(eyeIcon)}; }
    void paintFace(QPainter& painter, const QRectF& face) override {
        const bool shown = revealed_();
        const QRectF icon(face.center() - QPointF(eyeIcon / 2, eyeIcon / 2), QSizeF(eyeIcon, eyeIcon));
        IconPainter::paint(painter, shown ? AppIcons::eye : AppIcons::eyeOff, icon,
                           shown ? AppColors::textPrimary() : AppColors::textMuted());
    }

private:
    std::function<bool()> revealed_;
};

}  // namespace

// The box: fill, border and the floating label; the editor, eye and trailing view sit in it.
class AppTextField::Box final : public QWidget {
public:
    explicit Box(AppTextField* field) : QWidget(field), field_(field) {}

    QSize sizeHint() const override { return {200, field_->boxHeight()}; }
    QSize minimumSizeHint() const override { return {60, field_->boxHeight()}; }

protected:
    void resizeEvent(QResizeEvent*) override { field_->placeEditor(); }
    void paintEvent(QPaintEvent*) override {
        field_->restyleEditor();
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(QPen(field_->borderColor(), 1));
        painter.setBrush(AppColors::surface1());
        painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), radius - 0.5, radius - 0.5);
        if (field_->floatingLabelShown()) {
            const AppTextStyle style = floatingLabelStyle();
            const qreal top = field_->isSingleLine() ? 6 : 7;
            const QRectF line(inset, top, width() - 2 * inset, style.lineHeight());
            style.drawLine(painter, line, field_->name());
        }
    }

private:
    AppTextField* field_;
};

class AppTextField::Counter final : public QWidget {
public:
    explicit Counter(AppTextField* field) : QWidget(field), field_(field) {
        setContentsMargins(0, int(counterGap), 0, 0);
    }
    QSize sizeHint() const override { return {40, int(counterGap + std::ceil(AppText::monoXs().lineHeight()))}; }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        const AppTextStyle style = AppText::monoXs().withColor(field_->counterColor());
        style.drawLine(painter, QRectF(0, counterGap, width(), style.lineHeight()), field_->counterText(),
                       Qt::AlignRight | Qt::AlignVCenter);
    }

private:
    AppTextField* field_;
};

AppTextField::AppTextField(Options options, QWidget* parent)
    : QWidget(parent), options_(std::move(options)), box_(new Box(this)),
      error_(new FieldError({}, {}, {}, this)), counter_(new Counter(this)),
      focus_(new Tween(0, changeDuration, Curves::easeOut(), this)) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(box_);
    column->addWidget(error_);
    column->addWidget(counter_);
    error_->layout()->setContentsMargins(0, int(errorGap), 0, 0);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);

    if (isSingleLine()) {
        line_ = new QLineEdit(box_);
        line_->setFrame(false);
        line_->setPlaceholderText(options_.hint);
        line_->setTextMargins(0, 0, 0, 0);
        line_->setAttribute(Qt::WA_MacShowFocusRect, false);
        connect(line_, &QLineEdit::textEdited, this, &AppTextField::edited);
        connect(line_, &QLineEdit::textChanged, this, &AppTextField::refresh);
        connect(line_, &QLineEdit::returnPressed, this, [this] {
            if (options_.onSubmitted) options_.onSubmitted(text());
            emit submitted(text());
        });
    } else {
        plain_ = new QPlainTextEdit(box_);
        plain_->setFrameShape(QFrame::NoFrame);
        plain_->setPlaceholderText(options_.hint);
        plain_->setTabChangesFocus(true);
        plain_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        plain_->document()->setDocumentMargin(0);
        connect(plain_, &QPlainTextEdit::textChanged, this, [this] {
            if (!editing_) edited();
        });
    }
    editor()->installEventFilter(this);
    editor()->setFont(AppText::body().font());

    if (options_.obscure) {
        if (line_) line_->setEchoMode(QLineEdit::Password);
        eye_ = new EyeButton([this] { return revealed_; },
                             [this] {
                                 revealed_ = !revealed_;
                                 if (line_) line_->setEchoMode(revealed_ ? QLineEdit::Normal : QLineEdit::Password);
                                 static_cast<EyeButton*>(eye_)->refreshLabel();
                             },
                             box_);
    }
    if (options_.trailing) options_.trailing->setParent(box_);
    connect(focus_, &Tween::changed, this, [this] {
        box_->update();
        if (glow_) glow_->update();
    });
    setError(options_.error, options_.errorActionLabel, options_.onErrorAction);
    refresh();
}

QWidget* AppTextField::editor() const { return line_ ? static_cast<QWidget*>(line_) : plain_; }

QString AppTextField::text() const { return line_ ? line_->text() : plain_->toPlainText(); }

void AppTextField::setText(const QString& text) {
    accepted_ = text;
    if (line_) line_->setText(text);
    else {
        editing_ = true;
        plain_->setPlainText(text);
        editing_ = false;
        refresh();
    }
}

QString AppTextField::name() const { return options_.label.value_or(options_.hint); }

void AppTextField::setError(std::optional<QString> error, const QString& actionLabel, std::function<void()> onAction) {
    options_.error = std::move(error);
    options_.errorActionLabel = actionLabel;
    options_.onErrorAction = onAction;
    error_->setMessage(options_.error.value_or(QString()));
    error_->setAction(actionLabel, std::move(onAction));
    error_->setVisible(options_.error.has_value());
    box_->update();
    if (glow_) glow_->update();
}

void AppTextField::setMaxRunes(std::optional<int> max) {
    options_.maxRunes = max;
    refresh();
}

// Every edit runs through the formatters, then the rune limit, each given the text before the
// edit. A cut puts the caret at the end; a rejected edit puts it back where the edit began.
void AppTextField::edited() {
    const QString before = accepted_;
    const QString typed = text();
    QString kept = typed;
    for (const TextFormatter& format : std::as_const(options_.inputFormatters)) kept = format(before, kept);
    if (options_.maxRunes) kept = RuneLimit(*options_.maxRunes)(before, kept);
    if (kept != typed) {
        editing_ = true;
        if (line_) {
            const int grown = int(typed.size() - before.size());
            const int caret = kept == before ? std::clamp(line_->cursorPosition() - grown, 0, int(kept.size()))
                                             : int(kept.size());
            line_->setText(kept);
            line_->setCursorPosition(caret);
        } else {
            plain_->setPlainText(kept);
            plain_->moveCursor(QTextCursor::End);
        }
        editing_ = false;
    }
    accepted_ = kept;
    refresh();
    if (kept == before) return;   // nothing changed for the owner
    if (options_.onChanged) options_.onChanged(kept);
    emit textChanged(kept);
}

void AppTextField::refresh() {
    const bool empty = text().isEmpty();
    if (empty != empty_) {
        empty_ = empty;
        placeEditor();
    }
    // Without a label the hint reads itself while the field is empty.
    editor()->setAccessibleName(empty && !options_.label ? QString() : name());
    counter_->setVisible(!counterText().isEmpty());
    if (plain_) box_->updateGeometry();   // a line more or less: the column's cached hint is stale
    box_->update();
    counter_->update();
}

QString AppTextField::counterText() const {
    if (!options_.maxRunes) return {};
    const int runes = RuneLimit::lengthOf(text());
    if (runes < counterFrom * *options_.maxRunes) return {};
    return QStringLiteral("%1/%2").arg(runes).arg(*options_.maxRunes);
}

QColor AppTextField::counterColor() const {
    const bool full = options_.maxRunes && RuneLimit::lengthOf(text()) >= *options_.maxRunes;
    return full ? AppColors::warning() : AppColors::textMuted();
}

bool AppTextField::floatingLabelShown() const { return !empty_ && !name().isEmpty() && !options_.noFloatingLabel; }

QColor AppTextField::borderColor() const {
    if (options_.error) return AppColors::error();
    return AppColors::lerp(AppColors::border(), AppColors::accent(), focus_->value());
}

bool AppTextField::glowShown() const { return !options_.error && focus_->value() > 0; }

QRect AppTextField::editorGeometry() const { return editor()->geometry(); }

int AppTextField::boxHeight() const {
    if (isSingleLine()) return int(singleLineHeight);
    const qreal line = AppText::body().lineHeight();
    const int lines = std::max(1, int(plain_->document()->lineCount()));
    int shown = std::max(lines, options_.minLines.value_or(1));
    if (options_.maxLines > 0) shown = std::min(shown, options_.maxLines);
    const qreal shift = floatingLabelShown() ? multiLineLabelShift : 0;
    return int(std::ceil(2 * multiLinePad + shift + shown * line));
}

void AppTextField::placeEditor() {
    const QRect box = box_->rect();
    int right = box.width() - int(inset);
    QList<QWidget*> ends;
    if (options_.trailing) ends.prepend(options_.trailing);
    if (eye_) ends.prepend(eye_);
    int x = right;
    for (auto it = ends.crbegin(); it != ends.crend(); ++it) {
        const QSize size = (*it)->sizeHint();
        x -= size.width();
        (*it)->setGeometry(x, (box.height() - size.height()) / 2, size.width(), size.height());
        (*it)->show();
    }
    if (eye_) x -= int(eyeGap);
    right = x;
    if (line_) {
        const int h = line_->sizeHint().height();
        const int shift = floatingLabelShown() ? int(labelShift) : 0;
        line_->setGeometry(int(inset), (box.height() - h) / 2 + shift, std::max(0, right - int(inset)), h);
    } else {
        const int top = int(multiLinePad + (floatingLabelShown() ? multiLineLabelShift : 0));
        plain_->setGeometry(int(inset), top, std::max(0, right - int(inset)), std::max(0, box.height() - top - int(multiLinePad)));
    }
    box_->updateGeometry();
}

void AppTextField::restyleEditor() {
    QPalette palette = editor()->palette();
    const QColor text = AppColors::textPrimary();
    const QColor hint = AppColors::textMuted();
    if (palette.color(QPalette::Text) == text && palette.color(QPalette::PlaceholderText) == hint &&
        palette.color(QPalette::Base) == Qt::transparent)
        return;
    palette.setColor(QPalette::Text, text);
    palette.setColor(QPalette::PlaceholderText, hint);
    palette.setColor(QPalette::Base, Qt::transparent);
    palette.setColor(QPalette::Highlight, AppColors::accentSoft());
    palette.setColor(QPalette::HighlightedText, text);
    editor()->setPalette(palette);
}

void AppTextField::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    placeEditor();
    if (!glow_) {
        glow_ = new Halo(box_, Halo::Layer::below, 3, [this](QPainter& painter, const QRectF& target) {
            if (!glowShown()) return;
            const QColor glow = AppColors::withAlpha(AppColors::accent(), 0.14 * focus_->value());
            painter.setPen(Qt::NoPen);
            painter.setBrush(glow);
            painter.drawRoundedRect(target.adjusted(-3, -3, 3, 3), radius + 3, radius + 3);
        });
        glow_->setWanted(true);
    }
    if (options_.autofocus && !autofocused_) {
        autofocused_ = true;
        editor()->setFocus(Qt::OtherFocusReason);
    }
}

bool AppTextField::eventFilter(QObject* watched, QEvent* event) {
    if (watched == editor()) {
        if (event->type() == QEvent::FocusIn) focus_->animateTo(1, isVisible());
        if (event->type() == QEvent::FocusOut) focus_->animateTo(0, isVisible());
        if (event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut) box_->update();
    }
    return QWidget::eventFilter(watched, event);
}
