#pragma once

#include <QPointer>
#include <QWidget>

class Navigator;

// Keeps a signed-in account that still owes its date of birth out of the application: while
// the state says so it shows a navigator of its own holding only the date-of-birth screen in
// place of its child, so no route or shortcut of the application answers. It opens again as
// soon as the date is given or the session ends.
class DateOfBirthGate : public QWidget {
    Q_OBJECT
public:
    explicit DateOfBirthGate(QWidget* child, QWidget* parent = nullptr);

    QWidget* child() const { return child_; }
    bool closed() const { return navigator_ != nullptr; }
    // The gate's own navigator while closed.
    Navigator* navigator() const { return navigator_; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    void refresh();

    QPointer<QWidget> child_;
    QPointer<Navigator> navigator_;
    QPointer<QWidget> focusBefore_;   // inside the child when the gate closed
};
