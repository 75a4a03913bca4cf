#pragma once

#include "theme/text_field_style.h"

#include <QList>
#include <QPointer>
#include <QWidget>

#include <functional>

class Halo;
class QLineEdit;
class Tween;

// A six-digit one-time code: six painted boxes, one digit in each, under one invisible
// single-line field that takes the typing. Digits only, at most six; a paste keeps the digits
// of the clipboard and replaces the whole value. Every change is reported, and the step to six
// digits once more as completion, so code sheets can submit on their own.
class CodeInput : public QWidget {
    Q_OBJECT
public:
    struct Options {
        bool autofocus = false;   // the field takes the focus when first shown
        std::function<void(const QString& text)> onChanged;
        // On the step to six digits, and on Enter with six.
        std::function<void(const QString& text)> onCompleted;
    };

    // What one box shows at the moment, animations included.
    struct BoxLook {
        QString digit;
        bool active = false;
        QColor fill;
        QColor border;
        qreal borderWidth = 0;
        qreal glow = 0;   // the glow's alpha
        QColor digitColor;
    };

    explicit CodeInput(Options options, QWidget* parent = nullptr,
                       const style::CodeInput& st = style::CodeInput::standard());
    ~CodeInput() override;

    QString text() const;
    // Replaces the whole value with the digits of `text`, at most six, the caret at its end;
    // reported like any other change once the control has been shown.
    void setText(const QString& text);
    void clear() { setText({}); }

    void setHasError(bool hasError);
    bool hasError() const { return hasError_; }

    // The field that takes the typing and the focus.
    QLineEdit* editor() const;
    // The box that takes the next digit while the field has focus (the last one once full);
    // -1 without focus.
    int activeBox() const;
    BoxLook box(int index) const;

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    class Field;
    friend class Field;

    // The animated state of one box: each part moves 0 … 1 on its own.
    struct BoxTweens {
        Tween* filled;
        Tween* active;
        Tween* error;
        Tween* enabled;
    };

    void changed();
    void submitted();
    // The clipboard's ASCII digits, the first six, in place of the value; nothing changes
    // when it holds no digit.
    void paste();
    // Sets every box's targets from the text, focus, error and enabled state.
    void refreshBoxes();
    QRectF boxRect(int index) const;
    void paintGlow(QPainter& painter, const QRectF& target) const;

    const style::CodeInput& st_;
    Options options_;
    Field* field_;
    QList<BoxTweens> boxes_;
    QPointer<Halo> glow_;   // lives in an ancestor, which may delete it first
    qsizetype lastLength_ = 0;   // taken when first shown
    bool reporting_ = false;     // changes reach the owner from the first show on
    bool hasError_ = false;
    bool autofocused_ = false;
};
