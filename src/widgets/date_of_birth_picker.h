#pragma once

#include <QDate>
#include <QWidget>
#include <qcoro/qcorotask.h>

#include <optional>

class AppIconButton;
class AppTextField;
class CalendarGrid;
class StyledText;

// The content of the date-of-birth picker sheet (see pickDateOfBirth): the chosen date as a
// headline, typed entry or the calendar, "Cancel" and "OK". With another `title` it picks
// other dates (pickDate), its calendar opening on the month rather than the year list.
class DateOfBirthPicker : public QWidget {
    Q_OBJECT
public:
    static inline const QString birthTitle = QStringLiteral("Date of birth");

    DateOfBirthPicker(QDate first, QDate last, QDate initial, QWidget* parent = nullptr,
                      const QString& title = birthTitle);

    // What "OK" would give now: none while the typed text is no date in range.
    std::optional<QDate> current() const;
    bool typing() const { return typing_; }
    void setTyping(bool typing);
    AppTextField* field() const { return field_; }
    CalendarGrid* calendar() const { return calendar_; }

    // Typed text as a date: day, month and year ("7/3/1990", "7.3.1990", "7-3-1990",
    // "7 March 1990") or the year first ("1990-03-07"). Invalid when it is none of these.
    static QDate parse(const QString& text);
    // The text the field shows for a date: "07/03/1990".
    static QString typed(const QDate& date);

private:
    void confirm();
    void refreshHeadline();

    QDate first_;
    QDate last_;
    bool birth_;
    bool typing_ = true;
    StyledText* headline_;
    AppIconButton* mode_;
    AppTextField* field_;
    CalendarGrid* calendar_;
};

// A date from `first` to `last` in the same sheet, typed or from the calendar, under `title`;
// none when dismissed.
QCoro::Task<std::optional<QDate>> pickDate(QWidget* context, QDate first, QDate last, QDate initial, QString title);
