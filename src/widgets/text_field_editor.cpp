#include "widgets/text_field_editor.h"

#include "theme/app_text.h"
#include "theme/text_field_style.h"
#include "util/clock.h"
#include "widgets/app_theme.h"

#include <QEvent>
#include <QGuiApplication>
#include <QLineEdit>
#include <QPainter>
#include <QPlainTextEdit>
#include <QRect>
#include <QScrollBar>
#include <QStyleHints>

#include <algorithm>
#include <cmath>

namespace {

// Qt draws its text cursor by inverting what lies under it, so no colour reaches it: the
// editors hide Qt's and paint this one in the style's colour with rounded ends. It blinks at
// the platform's rate and stays lit for a while after each move, as Qt's does.
class Caret final : public QObject {
public:
    Caret(QWidget* editor, QWidget* canvas, const style::TextField& st)
        : QObject(editor), editor_(editor), canvas_(canvas), st_(st), blink_(Clock::current().createTimer(this)) {
        connect(blink_, &ClockTimer::timeout, this, [this] {
            lit_ = !lit_;
            canvas_->update();
        });
        editor->installEventFilter(this);
    }

    // Lit again, the blink starting over: on focus and after each move or edit.
    void wake() {
        lit_ = true;
        const int flash = QGuiApplication::styleHints()->cursorFlashTime();
        if (editor_->hasFocus() && flash > 0)
            blink_->start(std::chrono::milliseconds(flash / 2));
        else
            blink_->stop();
        canvas_->update();
    }

    // From `x` on, where Qt draws its own, in the canvas's coordinates.
    void paint(QPainter& painter, qreal x, qreal top, qreal height) const {
        if (!lit_ || !editor_->hasFocus()) return;
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(st_.cursor.resolve());
        painter.drawRoundedRect(QRectF(x, top, st_.cursorWidth, height), st_.cursorRadius, st_.cursorRadius);
    }

protected:
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut) wake();
        return false;
    }

private:
    QWidget* editor_;
    QWidget* canvas_;
    const style::TextField& st_;
    ClockTimer* blink_;
    bool lit_ = true;
};

class FieldLine final : public QLineEdit {
public:
    FieldLine(QWidget* parent, const style::TextField& st) : QLineEdit(parent) {
        setProperty(AppTheme::ownCursorProperty, true);
        setProperty(AppTheme::passwordCharacterProperty, st.obscuring);
        // The line edit read its password character when it was made, before it had one.
        QEvent restyle(QEvent::StyleChange);
        QCoreApplication::sendEvent(this, &restyle);
        caret_ = new Caret(this, this, st);
        connect(this, &QLineEdit::cursorPositionChanged, caret_, &Caret::wake);
    }

protected:
    void paintEvent(QPaintEvent* event) override {
        QLineEdit::paintEvent(event);
        // Qt's cursor box reaches 5 pixels before the cursor and 4 after it at zero width.
        const QRectF at = cursorRect();
        QPainter painter(this);
        if (!isReadOnly()) caret_->paint(painter, at.left() + 5, at.top(), at.height() - 1);
    }

private:
    Caret* caret_;
};

class FieldText final : public QPlainTextEdit {
public:
    FieldText(QWidget* parent, const style::TextField& st) : QPlainTextEdit(parent) {
        setCursorWidth(0);
        // The lines wrap, yet a space typed at the edge hangs past it and would give the editor
        // a few pixels of sideways range, scrolled to show the caret: every line would lose its
        // first letter, and keep it lost once the focus has gone.
        QScrollBar* across = horizontalScrollBar();
        connect(across, &QScrollBar::rangeChanged, this, [across](int, int max) {
            if (max != 0) across->setRange(0, 0);
        });
        caret_ = new Caret(this, viewport(), st);
        connect(this, &QPlainTextEdit::cursorPositionChanged, caret_, &Caret::wake);
    }

protected:
    void paintEvent(QPaintEvent* event) override {
        QPlainTextEdit::paintEvent(event);
        const QRectF at = cursorRect();
        QPainter painter(viewport());
        if (!isReadOnly()) caret_->paint(painter, at.left(), at.top(), at.height());
    }

private:
    Caret* caret_;
};

class SingleLineEditor final : public TextFieldEditor {
public:
    SingleLineEditor(const QString& hint, Callbacks callbacks, QWidget* box, const style::TextField& st)
        : line_(new FieldLine(box, st)), callbacks_(std::move(callbacks)) {
        line_->setFrame(false);
        line_->setPlaceholderText(hint);
        line_->setTextMargins(0, 0, 0, 0);
        line_->setAttribute(Qt::WA_MacShowFocusRect, false);
        connections_ = {
            QObject::connect(line_, &QLineEdit::textEdited, line_, [this] { callbacks_.edited(); }),
            QObject::connect(line_, &QLineEdit::textChanged, line_, [this] { callbacks_.changed(); }),
            QObject::connect(line_, &QLineEdit::returnPressed, line_, [this] { callbacks_.submitted(); }),
        };
    }
    // The line edit belongs to the box and may outlive us.
    ~SingleLineEditor() override {
        for (const QMetaObject::Connection& connection : std::as_const(connections_)) QObject::disconnect(connection);
    }

    QWidget* widget() const override { return line_; }
    QString text() const override { return line_->text(); }
    void setText(const QString& text) override { line_->setText(text); }

    void replaceEdit(const QString& before, const QString& typed, const QString& kept) override {
        const int grown = int(typed.size() - before.size());
        const int caret =
            kept == before ? std::clamp(line_->cursorPosition() - grown, 0, int(kept.size())) : int(kept.size());
        line_->setText(kept);
        line_->setCursorPosition(caret);
    }

    bool canObscure() const override { return true; }
    void setObscured(bool obscured) override { line_->setEchoMode(obscured ? QLineEdit::Password : QLineEdit::Normal); }
    void setReadOnly(bool readOnly) override { line_->setReadOnly(readOnly); }

    int boxHeight(const style::TextField& st, bool) const override { return int(std::ceil(st.height)); }

    void place(const QRect& box, int right, const style::TextField& st, bool labelShown) override {
        const int h = line_->sizeHint().height();
        const int shift = labelShown ? int(st.labelShift) : 0;
        const int left = int(st.inset);
        line_->setGeometry(left, (box.height() - h) / 2 + shift, std::max(0, right - left), h);
    }

    qreal labelTop(const style::TextField& st) const override { return st.labelTop; }
    int endTop(const QRect& box, int height, const style::TextField&) const override {
        return (box.height() - height) / 2;
    }

private:
    QLineEdit* line_;   // owned by the box
    Callbacks callbacks_;
    QList<QMetaObject::Connection> connections_;
};

class MultiLineEditor final : public TextFieldEditor {
public:
    MultiLineEditor(int maxLines, std::optional<int> minLines, const QString& hint, Callbacks callbacks, QWidget* box,
                    const style::TextField& st)
        : plain_(new FieldText(box, st)), callbacks_(std::move(callbacks)), maxLines_(maxLines), minLines_(minLines) {
        plain_->setFrameShape(QFrame::NoFrame);
        plain_->setPlaceholderText(hint);
        plain_->setTabChangesFocus(true);
        plain_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        plain_->document()->setDocumentMargin(0);
        changed_ = QObject::connect(plain_, &QPlainTextEdit::textChanged, plain_, [this, box] {
            box->updateGeometry();   // a line more or less: the column's cached height is stale
            if (!setting_) callbacks_.edited();
        });
    }
    // The text edit belongs to the box and may outlive us.
    ~MultiLineEditor() override { QObject::disconnect(changed_); }

    QWidget* widget() const override { return plain_; }
    QString text() const override { return plain_->toPlainText(); }

    void setText(const QString& text) override {
        replace(text);
        callbacks_.changed();
    }

    void replaceEdit(const QString&, const QString&, const QString& kept) override {
        replace(kept);
        plain_->moveCursor(QTextCursor::End);
    }

    bool canObscure() const override { return false; }
    void setObscured(bool) override {}
    void setReadOnly(bool readOnly) override { plain_->setReadOnly(readOnly); }

    int boxHeight(const style::TextField& st, bool labelShown) const override {
        const qreal line = AppText::body().lineHeight();
        const int lines = std::max(1, int(plain_->document()->lineCount()));
        int shown = std::max(lines, minLines_.value_or(1));
        if (maxLines_ > 0) shown = std::min(shown, maxLines_);
        const qreal shift = labelShown ? st.multiLineLabelShift : 0;
        return int(std::ceil(2 * st.multiLinePadding + shift + shown * line));
    }

    void place(const QRect& box, int right, const style::TextField& st, bool labelShown) override {
        const int top = int(st.multiLinePadding + (labelShown ? st.multiLineLabelShift : 0));
        const int left = int(st.inset);
        plain_->setGeometry(left, top, std::max(0, right - left),
                            std::max(0, box.height() - top - int(st.multiLinePadding)));
    }

    qreal labelTop(const style::TextField& st) const override { return st.multiLineLabelTop; }
    // Along the last line, inside the border.
    int endTop(const QRect& box, int height, const style::TextField& st) const override {
        return box.height() - int(st.borderWidth) - height;
    }

private:
    // Programmatic changes are no edits of the user's.
    void replace(const QString& text) {
        setting_ = true;
        plain_->setPlainText(text);
        setting_ = false;
    }

    QPlainTextEdit* plain_;   // owned by the box
    Callbacks callbacks_;
    int maxLines_;
    std::optional<int> minLines_;
    bool setting_ = false;
    QMetaObject::Connection changed_;
};

}  // namespace

std::unique_ptr<TextFieldEditor> TextFieldEditor::create(int maxLines, std::optional<int> minLines,
                                                         const QString& hint, Callbacks callbacks, QWidget* box,
                                                         const style::TextField& st) {
    if (maxLines == 1) return std::make_unique<SingleLineEditor>(hint, std::move(callbacks), box, st);
    return std::make_unique<MultiLineEditor>(maxLines, minLines, hint, std::move(callbacks), box, st);
}
