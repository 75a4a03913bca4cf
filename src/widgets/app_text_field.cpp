/*
 * Builds a form text field from a painted box, an editor inside it, an error line and a counter.
 * The editor reports through callbacks: edited() filters the typed text, writes back what is kept
 * and tells the owner, while refresh() brings the label, counter and accessible name in line with
 * the text. Geometry is set by hand in placeEditor, which has to run again whenever the box, the
 * emptiness, the read-only state or the text scale changes. Focus is watched with an event filter
 * that drives a tween, and the border and glow take their strength from its value.
 */
#include "widgets/app_text_field.h"

#include "theme/app_colors.h"
#include "theme/app_icons.h"
#include "theme/app_text.h"
#include "theme/curves.h"
#include "theme/density.h"
#include "theme/icon_painter.h"
#include "widgets/app_theme.h"
#include "widgets/field_error.h"
#include "widgets/halo.h"
#include "widgets/press_scale.h"
#include "widgets/text_field_editor.h"
#include "widgets/tween.h"

#include <QEvent>
#include <QLineEdit>
#include <QPainter>
#include <QPlainTextEdit>
#include <QVBoxLayout>

#include <cmath>

namespace {

AppTextStyle floatingLabelStyle(const style::TextField& st) {
    return AppText::interfaceStyle(400, st.labelSize, st.labelSize * st.labelLineRatio, st.label);
}

// The eye keeps no state of its own: it asks `revealed` on each paint and label refresh, so
// whoever flips that state has to call refreshLabel afterwards.
class EyeButton final : public PressScale {
public:
    EyeButton(std::function<bool()> revealed, Action toggle, const style::TextField& st, QWidget* parent)
        : PressScale(st.eyePressFactor, parent, *st.press), st_(st), revealed_(std::move(revealed)) {
        setMinimumTapSize(Density::tapTarget);
        setFocusRadius(st.eyeFocusRadius);
        setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
        setTapAction(std::move(toggle));
        refreshLabel();
    }
    void refreshLabel() {
        // The label names what a tap will do, not the state the text is in.
        setSemanticLabel(revealed_() ? QStringLiteral("Hide password") : QStringLiteral("Show password"));
        update();
    }

protected:
    QSize faceSizeHint() const override {
        const int side = int(std::ceil(st_.eyeIcon));
        return {side, side};
    }
    void paintFace(QPainter& painter, const QRectF& face) override {
        const bool shown = revealed_();
        const qreal side = st_.eyeIcon;
        const QRectF icon(face.center() - QPointF(side / 2, side / 2), QSizeF(side, side));
        IconPainter::paint(painter, shown ? AppIcons::eye : AppIcons::eyeOff, icon,
                           shown ? st_.eyeShown.resolve() : st_.eyeHidden.resolve());
    }

private:
    const style::TextField& st_;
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
    // The editor, eye and trailing view are in no layout, so a new box size has to be passed on to
    // them by hand.
    void resizeEvent(QResizeEvent*) override { field_->placeEditor(); }
    void paintEvent(QPaintEvent*) override {
        const style::TextField& st = field_->st_;
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const qreal half = st.borderWidth / 2;
        painter.setPen(QPen(field_->borderColor(), st.borderWidth));
        painter.setBrush(field_->fillColor());
        painter.drawRoundedRect(QRectF(rect()).adjusted(half, half, -half, -half), st.radius - half, st.radius - half);
        if (field_->floatingLabelShown()) {
            const AppTextStyle style = floatingLabelStyle(st);
            const QRectF line(st.inset, field_->editor_->labelTop(st), width() - 2 * st.inset, style.lineHeight());
            style.drawLine(painter, line, field_->name());
        }
    }

private:
    AppTextField* field_;
};

class AppTextField::Counter final : public QWidget {
public:
    explicit Counter(AppTextField* field) : QWidget(field), field_(field) {
        setContentsMargins(0, int(field->st_.counterGap), 0, 0);
    }
    // The gap above the counter is part of its height, so a hidden counter takes its gap away with
    // it.
    QSize sizeHint() const override {
        return {40, int(field_->st_.counterGap + std::ceil(AppText::monoXs().lineHeight()))};
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        const AppTextStyle style = AppText::monoXs().withColor(field_->counterColor());
        style.drawLine(painter, QRectF(0, field_->st_.counterGap, width(), style.lineHeight()), field_->counterText(),
                       Qt::AlignRight | Qt::AlignVCenter);
    }

private:
    AppTextField* field_;
};

// The box is made first because the editor and the eye become its children. The text callbacks
// reach back into this field, so they are handed over only once the members they use exist.
AppTextField::AppTextField(Options options, QWidget* parent, const style::TextField& st)
    : QWidget(parent), st_(st), options_(std::move(options)), box_(new Box(this)),
      error_(new FieldError({}, {}, {}, this, st.errorLine)), counter_(new Counter(this)),
      focus_(new Tween(0, st.changeDuration, Curves::easeOut(), this)) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(box_);
    column->addWidget(error_);
    column->addWidget(counter_);
    error_->layout()->setContentsMargins(0, int(st.errorGap), 0, 0);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);

    TextFieldEditor::Callbacks callbacks;
    callbacks.edited = [this] { edited(); };
    callbacks.changed = [this] { refresh(); };
    callbacks.submitted = [this] {
        // A read-only field can still take focus by a click, so a submit from it is dropped here.
        if (readOnly_) return;
        if (options_.onSubmitted) options_.onSubmitted(text());
        emit submitted(text());
    };
    editor_ = TextFieldEditor::create(options_.maxLines, options_.minLines, options_.hint, std::move(callbacks), box_, st_);
    // Focus events go to the inner editor and not to this widget; the filter is how the field
    // learns of them.
    editor()->installEventFilter(this);
    restyleEditor();

    if (options_.obscure && editor_->canObscure()) {
        editor_->setObscured(true);
        eye_ = new EyeButton([this] { return revealed_; },
                             [this] {
                                 // The state flips before the label is refreshed, since
                                 // refreshLabel reads it back through the first lambda.
                                 revealed_ = !revealed_;
                                 editor_->setObscured(!revealed_);
                                 static_cast<EyeButton*>(eye_)->refreshLabel();
                             },
                             st_, box_);
    }
    if (options_.trailing) options_.trailing->setParent(box_);
    connect(focus_, &Tween::changed, this, [this] {
        box_->update();
        if (glow_) glow_->update();
    });
    // Runs the initial options through the public setter, so that the error line's message, action
    // and visibility are set in one place.
    setError(options_.error, options_.errorActionLabel, options_.onErrorAction);
    refresh();
}

// The editor widget lives in the box, which Qt deletes after us: it must not call back into a
// field that is gone.
AppTextField::~AppTextField() { editor()->removeEventFilter(this); }

QWidget* AppTextField::editor() const { return editor_->widget(); }

QString AppTextField::text() const { return editor_->text(); }

// accepted_ is set first, so if the editor reports this as an edit, edited() finds the same text
// before and after and stays silent, unless a formatter or the limit alters it.
void AppTextField::setText(const QString& text) {
    accepted_ = text;
    editor_->setText(text);
}

QString AppTextField::name() const { return options_.label.value_or(options_.hint); }

void AppTextField::setLabel(std::optional<QString> label) {
    if (label == options_.label) return;
    options_.label = std::move(label);
    refresh();
}

void AppTextField::setHint(const QString& hint) {
    if (hint == options_.hint) return;
    options_.hint = hint;
    if (auto* line = qobject_cast<QLineEdit*>(editor())) line->setPlaceholderText(hint);
    else if (auto* plain = qobject_cast<QPlainTextEdit*>(editor())) plain->setPlaceholderText(hint);
    refresh();
}

// The early return matters for the focus policy: a second setReadOnly(true) would otherwise save
// ClickFocus as the editable policy, and the field would not be a tab stop again later.
void AppTextField::setReadOnly(bool readOnly) {
    if (readOnly == readOnly_) return;
    readOnly_ = readOnly;
    editor_->setReadOnly(readOnly);
    if (readOnly) editableFocus_ = editor()->focusPolicy();
    editor()->setFocusPolicy(readOnly ? Qt::ClickFocus : editableFocus_);
    if (eye_) eye_->setVisible(!readOnly);
    restyleEditor();
    placeEditor();
    refresh();
    if (glow_) glow_->update();
}

// Visibility follows whether an error is given, not its wording: an empty string still shows the
// line and the error border, while nullopt clears both.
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

// Text already in the field is not cut here; a lower limit takes effect with the next edit, and
// only the counter adapts at once.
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
    if (kept != typed) editor_->replaceEdit(before, typed, kept);
    // Recorded before the owner is told, so that a setText made from within onChanged is not
    // overwritten afterwards.
    accepted_ = kept;
    refresh();
    // With a limit of 5 and "hello" in the field, a typed "hellox" is cut back to "hello", which
    // equals the text before, so neither the callback nor the signal fires.
    if (kept == before) return;   // nothing changed for the owner
    if (options_.onChanged) options_.onChanged(kept);
    emit textChanged(kept);
}

void AppTextField::refresh() {
    const bool empty = text().isEmpty();
    // Only the step between empty and filled moves the editor, because that is when the floating
    // label comes or goes.
    if (empty != empty_) {
        empty_ = empty;
        placeEditor();
    }
    // Without a label the hint reads itself while the field is empty.
    editor()->setAccessibleName(empty && !options_.label ? QString() : name());
    counter_->setVisible(!counterText().isEmpty());
    box_->update();
    counter_->update();
}

QString AppTextField::counterText() const {
    if (!options_.maxRunes || readOnly_) return {};
    const int runes = RuneLimit::lengthOf(text());
    // The counter appears at four fifths of the limit. For 64 that is 51.2, so 51 runes show
    // nothing and 52 show "52/64".
    if (runes < counterFrom * *options_.maxRunes) return {};
    return QStringLiteral("%1/%2").arg(runes).arg(*options_.maxRunes);
}

QColor AppTextField::counterColor() const {
    const bool full = options_.maxRunes && RuneLimit::lengthOf(text()) >= *options_.maxRunes;
    return full ? st_.counterFull.resolve() : st_.counter.resolve();
}

bool AppTextField::floatingLabelShown() const { return !empty_ && !name().isEmpty() && !options_.noFloatingLabel; }

// An error outranks the read-only look, and that outranks focus; only a plain editable field
// blends towards the focus colour.
QColor AppTextField::borderColor() const {
    if (options_.error) return st_.errorBorder.resolve();
    if (readOnly_) return st_.border.resolve();
    return AppColors::lerp(st_.border.resolve(), st_.focusBorder.resolve(), focus_->value());
}

QColor AppTextField::fillColor() const { return readOnly_ ? st_.readOnlyFill.resolve() : st_.fill.resolve(); }

bool AppTextField::glowShown() const { return !options_.error && !readOnly_ && focus_->value() > 0; }

QRect AppTextField::editorGeometry() const { return editor()->geometry(); }

int AppTextField::boxHeight() const { return editor_->boxHeight(st_, floatingLabelShown()); }

// Lays out the box from its right edge inwards, then gives the editor what is left. In a box 300
// wide with an inset of 12, a trailing view of 20, an eye of 18 and an eye gap of 8, the trailing
// view starts at 268, the eye at 250, and the editor ends at 242.
void AppTextField::placeEditor() {
    const QRect box = box_->rect();
    QList<QWidget*> ends;
    if (options_.trailing) ends.prepend(options_.trailing);
    if (eye_ && !readOnly_) ends.prepend(eye_);
    int x = box.width() - int(st_.inset);
    // The list runs left to right, eye before trailing view, and is walked backwards so that the
    // trailing view gets the outer place.
    for (auto it = ends.crbegin(); it != ends.crend(); ++it) {
        const QSize size = (*it)->sizeHint();
        x -= size.width();
        (*it)->setGeometry(x, editor_->endTop(box, size.height(), st_), size.width(), size.height());
        (*it)->show();
    }
    if (eye_ && !readOnly_) x -= int(st_.eyeGap);
    editor_->place(box, x, st_, floatingLabelShown());
    // The box's height depends on whether the floating label shows, so its layout has to ask for
    // the size hint again.
    box_->updateGeometry();
}

void AppTextField::restyleEditor() {
    // Rebuilt on a palette switch and on a change of the text scale.
    editor()->setFont(AppText::body().font());
    QPalette palette = editor()->palette();
    const QColor text = readOnly_ ? st_.readOnlyText.resolve() : st_.text.resolve();
    palette.setColor(QPalette::Text, text);
    palette.setColor(QPalette::PlaceholderText, st_.hint.resolve());
    // The box paints the fill, so the editor's own background has to let it through.
    palette.setColor(QPalette::Base, Qt::transparent);
    palette.setColor(QPalette::Highlight, st_.selection.resolve());
    palette.setColor(QPalette::HighlightedText, text);
    editor()->setPalette(palette);
}

bool AppTextField::event(QEvent* event) {
    if (event->type() == AppTheme::rebuildEvent()) {
        restyleEditor();
        placeEditor();   // the editor's line height follows the text scale
    }
    return QWidget::event(event);
}

void AppTextField::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    placeEditor();
    // The halo is held by a QPointer, so should it be deleted elsewhere, the next show makes a new
    // one.
    if (!glow_) {
        glow_ = new Halo(box_, Halo::Layer::below, st_.glowSpread, [this](QPainter& painter, const QRectF& target) {
            if (!glowShown()) return;
            const qreal spread = st_.glowSpread;
            const QColor glow = AppColors::withAlpha(st_.glow.resolve(), st_.glowAlpha * focus_->value());
            // The glow fades with the same tween value as the border, so the two grow and shrink
            // together.
            painter.setPen(Qt::NoPen);
            painter.setBrush(glow);
            painter.drawRoundedRect(target.adjusted(-spread, -spread, spread, spread), st_.radius + spread,
                                    st_.radius + spread);
        });
        glow_->setWanted(true);
    }
    // Focus is taken on the first show only; hiding and showing the field again leaves the focus
    // where the user put it.
    if (options_.autofocus && !autofocused_) {
        autofocused_ = true;
        editor()->setFocus(Qt::OtherFocusReason);
    }
}

// Only watches: the event goes on to the base class, so the editor still handles its own focus
// change.
bool AppTextField::eventFilter(QObject* watched, QEvent* event) {
    if (watched == editor()) {
        if (event->type() == QEvent::FocusIn) focus_->animateTo(1, isVisible());
        if (event->type() == QEvent::FocusOut) focus_->animateTo(0, isVisible());
        if (event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut) box_->update();
    }
    return QWidget::eventFilter(watched, event);
}
