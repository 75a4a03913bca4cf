#pragma once

#include <QString>

#include <functional>
#include <memory>
#include <optional>

class QRect;
class QWidget;

namespace style {
struct TextField;
}

// The editing part of a text field, one line or several behind one interface, so the field
// itself never asks which it has.
class TextFieldEditor {
public:
    struct Callbacks {
        std::function<void()> edited;      // the user changed the text
        std::function<void()> changed;     // the text changed, by the user or not
        std::function<void()> submitted;   // the submit key, one-line editors only
    };

    // A one-line editor when `maxLines` is 1, else one of up to `maxLines` lines (0: no limit)
    // and at least `minLines`.
    static std::unique_ptr<TextFieldEditor> create(int maxLines, std::optional<int> minLines, const QString& hint,
                                                   Callbacks callbacks, QWidget* box, const style::TextField& st);

    virtual ~TextFieldEditor() = default;

    virtual QWidget* widget() const = 0;
    virtual QString text() const = 0;
    // Sets the text without calling `edited`.
    virtual void setText(const QString& text) = 0;
    // Replaces what the user typed (`typed`, after `before`) with what the formatters kept; a
    // rejected edit puts the caret back where it began, any other one at the end.
    virtual void replaceEdit(const QString& before, const QString& typed, const QString& kept) = 0;
    // Whether the editor can hide its text; only then does a password field get its eye.
    virtual bool canObscure() const = 0;
    virtual void setObscured(bool obscured) = 0;
    virtual void setReadOnly(bool readOnly) = 0;

    virtual int boxHeight(const style::TextField& st, bool labelShown) const = 0;
    // Places the editor in the box, the free width running from the inset to `right`.
    virtual void place(const QRect& box, int right, const style::TextField& st, bool labelShown) = 0;
    virtual qreal labelTop(const style::TextField& st) const = 0;
    // The top of an element `height` high at the box's end (the eye, the trailing view).
    virtual int endTop(const QRect& box, int height, const style::TextField& st) const = 0;
};
