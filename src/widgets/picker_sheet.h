#pragma once

#include <QWidget>

class AppSheet;
class AppTextField;
class QHBoxLayout;
class QVBoxLayout;
class StyledText;

// The frame of a sheet that asks for one value: the question as an overline, the value as it
// stands as a headline, a field to type it, whatever else the sheet offers under the field,
// then "Cancel" and "OK". Enter in the field and "OK" both confirm; typing clears the field's
// error and brings the headline up to date.
class PickerSheet : public QWidget {
    Q_OBJECT
public:
    AppTextField* field() const { return field_; }

protected:
    PickerSheet(const QString& title, const QString& fieldLabel, const QString& hint, QWidget* parent = nullptr);

    // Under the field, above the buttons.
    void addBody(QWidget* view);
    // A control at the start of the button row.
    void setLeading(QWidget* control);
    void refreshHeadline();
    // What the headline says of the value as it stands.
    virtual QString headline() const = 0;
    // Closes the sheet with the value, or tells in the field what is wrong with it.
    virtual void confirm() = 0;

private:
    // Views added after the buttons still come before them, and the sheet's close button after
    // them, when tabbing.
    void keepButtonsLast(QWidget* added);

    StyledText* headline_;
    AppTextField* field_;
    QVBoxLayout* body_;
    QHBoxLayout* buttons_;
    QWidget* cancel_;
    QWidget* ok_;
    AppSheet* sheet_;
};
