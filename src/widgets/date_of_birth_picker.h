#pragma once

#include "widgets/picker_sheet.h"

#include <QDate>
#include <qcoro/qcorotask.h>

#include <optional>

class AppIconButton;
class CalendarGrid;

// The content of the date-of-birth picker sheet (see pickDateOfBirth): the chosen date as a
// headline, typed entry or the calendar, "Cancel" and "OK". In `Mode::date`, under its own
// `title`, it picks other dates (pickDate).
class DateOfBirthPicker : public PickerSheet {
    Q_OBJECT
public:
    static inline const QString birthTitle = QStringLiteral("Date of birth");
    // A birth date opens the calendar on the years and is bounded by today; any other date opens
    // it on the month.
    enum class Mode { birth, date };

    DateOfBirthPicker(QDate first, QDate last, QDate initial, QWidget* parent = nullptr, Mode mode = Mode::birth,
                      const QString& title = birthTitle);

    // What "OK" would give now: none while the typed text is no date in range.
    std::optional<QDate> current() const;
    bool typing() const { return typing_; }
    void setTyping(bool typing);
    CalendarGrid* calendar() const { return calendar_; }

    // Typed text as a date: day, month and year ("7/3/1990", "7.3.1990", "7-3-1990",
    // "7 March 1990") or the year first ("1990-03-07"). Invalid when it is none of these.
    static QDate parse(const QString& text);
    // The text the field shows for a date: "07/03/1990".
    static QString typed(const QDate& date);

protected:
    QString headline() const override;
    void confirm() override;

private:
    QDate first_;
    QDate last_;
    bool birth_;
    bool typing_ = true;
    AppIconButton* mode_;
    CalendarGrid* calendar_ = nullptr;
};

// A date from `first` to `last` in the same sheet, typed or from the calendar, under `title`;
// none when dismissed.
QCoro::Task<std::optional<QDate>> pickDate(QWidget* context, QDate first, QDate last, QDate initial, QString title);
