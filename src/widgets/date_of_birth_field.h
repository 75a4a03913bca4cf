#pragma once

#include "util/lifetime.h"

#include <QDate>
#include <QWidget>
#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>

class FieldError;
class PressScale;

// A field-sized button showing the chosen date of birth ("Date of birth" until one is chosen)
// that opens the date-of-birth picker. It judges nothing: the screen passes the error text.
class DateOfBirthField : public QWidget {
    Q_OBJECT
public:
    using ChangeAction = std::function<void(const QDate& date)>;

    static constexpr qreal height = 52;
    static constexpr qreal paddingX = 16;
    static constexpr qreal radius = 14;
    static constexpr qreal iconSize = 18;
    static constexpr int errorGap = 6;
    static constexpr qreal pressFactor = 0.97;

    DateOfBirthField(std::optional<QDate> value, ChangeAction onChanged, std::optional<QString> errorText = std::nullopt,
                     QWidget* parent = nullptr);

    std::optional<QDate> value() const { return value_; }
    void setValue(std::optional<QDate> value);
    std::optional<QString> errorText() const { return errorText_; }
    void setErrorText(std::optional<QString> text);
    PressScale* box() const;
    FieldError* errorLine() const { return error_; }

private:
    class Box;
    QCoro::Task<> pick();
    void refresh();

    std::optional<QDate> value_;
    ChangeAction onChanged_;
    std::optional<QString> errorText_;
    Box* box_;
    FieldError* error_;
    Lifetime life_;   // last: it ends before what its callbacks touch
};

// The date-of-birth picker, a sheet over the window of `context`: typed entry first ("Date of
// birth"), with a calendar to switch to that starts on the year list. Dates run from 1 January
// 1900 to today; it opens on `current`, else on the same day 18 years back. Gives the picked
// date, or none when dismissed.
QCoro::Task<std::optional<QDate>> pickDateOfBirth(QWidget* context, std::optional<QDate> current);
