#pragma once

#include <QPointer>
#include <QWidget>

class UpdateRequiredScreen;

// Puts the update screen in place of the whole application once the state says this version
// is too old, and keeps it there for the rest of the process. The pages, sheets, menus and
// toast all live under the child (the root navigator and its overlay), so hiding the child
// takes every one of them out of sight and out of the focus chain at once.
class UpdateGate : public QWidget {
    Q_OBJECT
public:
    explicit UpdateGate(QWidget* child, QWidget* parent = nullptr);

    QWidget* child() const { return child_; }
    // The update screen, once the gate has closed.
    UpdateRequiredScreen* screen() const;

protected:
    void showEvent(QShowEvent* event) override;

private:
    void refresh();

    QPointer<QWidget> child_;
    QPointer<UpdateRequiredScreen> screen_;
};
