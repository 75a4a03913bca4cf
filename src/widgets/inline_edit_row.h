#pragma once

#include "util/lifetime.h"

#include <QPointer>
#include <QString>
#include <QWidget>
#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>

class AppIconButton;
class QHBoxLayout;
class QLineEdit;
class Spinner;
class StyledText;

// A settings row whose short text value is edited in place: a press on the row or its pencil
// turns the value into a field; Enter, the check button or leaving the field saves through
// `onSave`, which answers with an error text or none when saved; Escape gives up. The field
// keeps its Escape and Enter from the window's key bindings and from the panel it sits in.
class InlineEditRow : public QWidget {
    Q_OBJECT
public:
    using Save = std::function<QCoro::Task<std::optional<QString>>(QString text)>;
    struct Options {
        QString label;
        QString value;
        QString placeholder;   // shown for an empty value
        QString hint;          // of the field
        int maxLength = 64;    // code points
        Save onSave;
        QWidget* trailing = nullptr;   // shown while not editing
    };

    static constexpr int minHeight = 48;

    explicit InlineEditRow(Options options, QWidget* parent = nullptr);
    ~InlineEditRow() override;

    // A new value from the owner; an edit under way keeps its text.
    void setValue(const QString& value);
    QString value() const { return options_.value; }
    bool isEditing() const { return editing_; }
    bool isSaving() const { return saving_; }
    std::optional<QString> error() const { return error_; }
    // What the row shows in place of the field: the value, the placeholder or nothing.
    QString shownText() const;
    bool showsPlaceholder() const;
    QLineEdit* field() const { return field_; }
    AppIconButton* actionButton() const { return action_; }

    void startEditing();
    void save();
    void cancel();

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    class FieldBox;

    void run(const QString& text);
    void refresh();
    void refocus();

    Options options_;
    bool editing_ = false;
    bool saving_ = false;
    std::optional<QString> error_;
    StyledText* label_;
    StyledText* shown_;
    FieldBox* box_;
    QLineEdit* field_;
    StyledText* errorText_;
    QWidget* fieldColumn_;
    AppIconButton* action_;
    Spinner* spinner_;
    QPointer<QWidget> trailing_;
    Lifetime life_;   // last: it ends before what the save's answer touches
};
