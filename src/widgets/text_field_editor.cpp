#include "widgets/text_field_editor.h"

#include "theme/app_text.h"
#include "theme/text_field_style.h"

#include <QLineEdit>
#include <QPlainTextEdit>
#include <QRect>

#include <algorithm>
#include <cmath>

namespace {

class SingleLineEditor final : public TextFieldEditor {
public:
    SingleLineEditor(const QString& hint, Callbacks callbacks, QWidget* box)
        : line_(new QLineEdit(box)), callbacks_(std::move(callbacks)) {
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
    MultiLineEditor(int maxLines, std::optional<int> minLines, const QString& hint, Callbacks callbacks, QWidget* box)
        : plain_(new QPlainTextEdit(box)), callbacks_(std::move(callbacks)), maxLines_(maxLines), minLines_(minLines) {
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
                                                         const QString& hint, Callbacks callbacks, QWidget* box) {
    if (maxLines == 1) return std::make_unique<SingleLineEditor>(hint, std::move(callbacks), box);
    return std::make_unique<MultiLineEditor>(maxLines, minLines, hint, std::move(callbacks), box);
}
