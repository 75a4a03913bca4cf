#pragma once

#include "widgets/picker_sheet.h"

#include <QTime>
#include <qcoro/qcorotask.h>

#include <optional>

// The content of a time-of-day picker sheet (see pickTimeOfDay): the chosen time as a
// headline, typed to the minute ("9:30 PM" or "21:30"), "Cancel" and "OK". Up and Down step the
// typed time a minute, Page Up and Page Down an hour, round the clock.
class TimeOfDayPicker : public PickerSheet {
    Q_OBJECT
public:
    TimeOfDayPicker(QTime initial, const QString& title, QWidget* parent = nullptr);

    // What "OK" would give now: none while the typed text is no time.
    std::optional<QTime> current() const;

    // "9:30", "09:30 pm", "9 pm", "9.30PM", "21:30"; invalid otherwise.
    static QTime parse(const QString& text);
    // The text the field shows for a time: "9:30 PM".
    static QString typed(const QTime& time);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    QString headline() const override;
    void confirm() override;
};

// A time of day, to the minute, in a sheet over the window of `context`, under `title`; none
// when dismissed.
QCoro::Task<std::optional<QTime>> pickTimeOfDay(QWidget* context, QTime initial, QString title);
