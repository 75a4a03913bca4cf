#pragma once

#include "theme/text_field_style.h"
#include "widgets/rune_limit.h"

#include <QList>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

class FieldError;
class Halo;
class PressScale;
class TextFieldEditor;
class Tween;

// The form text field: a rounded box with the hint inside while empty, a small floating label
// once there is text, a focus glow, an optional password eye and trailing view, an error line
// with an optional action, and an optional length limit in runes with a counter near it.
class AppTextField : public QWidget {
    Q_OBJECT
public:
    static constexpr qreal counterFrom = 0.8;   // of maxRunes

    struct Options {
        QString hint;
        std::optional<QString> label;
        bool noFloatingLabel = false;
        bool obscure = false;
        bool autofocus = false;
        std::function<void(const QString&)> onChanged;
        std::function<void(const QString&)> onSubmitted;
        QWidget* trailing = nullptr;
        std::optional<QString> error;
        QString errorActionLabel;
        std::function<void()> onErrorAction;
        std::optional<int> minLines;
        int maxLines = 1;   // 1: a single-line field; 0: no limit
        std::optional<int> maxRunes;
        QList<TextFormatter> inputFormatters;   // applied before the rune limit
    };

    explicit AppTextField(Options options, QWidget* parent = nullptr,
                          const style::TextField& st = style::TextField::standard());
    ~AppTextField() override;

    QString text() const;
    void setText(const QString& text);
    void setError(std::optional<QString> error, const QString& actionLabel = {}, std::function<void()> onAction = {});
    void setMaxRunes(std::optional<int> max);
    // The floating label (and the accessible name) follows what the field is for now.
    void setLabel(std::optional<QString> label);
    // The hint shown while the field is empty, for a field whose meaning changes as it stands.
    void setHint(const QString& hint);
    // A read-only field shows its text to read and copy: no fill, no caret, no focus colour, no
    // password eye or counter, and it is no tab stop.
    void setReadOnly(bool readOnly);
    bool isReadOnly() const { return readOnly_; }

    // The editor inside the box (a QLineEdit for single-line fields, else a QPlainTextEdit).
    QWidget* editor() const;
    FieldError* errorLine() const { return error_; }
    // What the counter shows ("52/64"), empty while hidden.
    QString counterText() const;
    QColor counterColor() const;
    bool floatingLabelShown() const;
    bool revealed() const { return revealed_; }
    QColor borderColor() const;
    QColor fillColor() const;
    bool glowShown() const;
    // Where the text sits in the box, for the label's shift.
    QRect editorGeometry() const;

signals:
    void textChanged(const QString& text);
    void submitted(const QString& text);

protected:
    bool event(QEvent* event) override;
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    class Box;
    class Counter;
    friend class Box;

    void edited();
    void refresh();
    void placeEditor();
    // The editor's colours, set when the field is made and on every palette switch; never
    // while painting, where setting a palette would schedule another paint.
    void restyleEditor();
    QString name() const;
    int boxHeight() const;

    const style::TextField& st_;
    Options options_;
    Box* box_;
    std::unique_ptr<TextFieldEditor> editor_;
    PressScale* eye_ = nullptr;
    FieldError* error_;
    Counter* counter_;
    Tween* focus_;
    QPointer<Halo> glow_;
    QString accepted_;   // the text after the last edit, what formatters see as before
    bool revealed_ = false;
    bool empty_ = true;
    bool readOnly_ = false;
    Qt::FocusPolicy editableFocus_ = Qt::StrongFocus;
    bool autofocused_ = false;
};
