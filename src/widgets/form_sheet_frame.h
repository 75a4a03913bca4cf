#pragma once

#include <QList>
#include <QString>

class QVBoxLayout;
class QWidget;

// The frame of a sheet that fills in a form: its title, kept clear of the sheet's close button,
// and the line under it; then the sheet's own rows in a column that scrolls when the window
// leaves it short; then its main button and whatever goes with it at the foot, in view however
// the rows scroll. Built in the order the sheet is read, so tabbing follows it: the rows go into
// `rows()` (made with `column()` as their parent), the foot through `addFoot`, and `finish`
// puts it all into the sheet.
class FormSheetFrame {
public:
    static constexpr int gap = 12;

    FormSheetFrame(const QString& title, const QString& intro);

    QWidget* column() const { return column_; }
    QVBoxLayout* rows() const { return rows_; }
    void addFoot(QWidget* view) { foot_ << view; }
    void finish(QWidget* sheet);

private:
    QWidget* column_;
    QVBoxLayout* rows_;
    QList<QWidget*> foot_;
};
