#include "signin/date_of_birth_gate.h"

#include "signin/date_of_birth_screen.h"
#include "state/accounts_area.h"
#include "state/app_scope.h"
#include "state/app_state.h"
#include "widgets/navigator.h"

#include <QVBoxLayout>

DateOfBirthGate::DateOfBirthGate(QWidget* child, QWidget* parent) : QWidget(parent), child_(child) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    if (child_) layout->addWidget(child_);
    AppScope::onFirstShow(this, [this] { AppScope::of(this, StatePart::session | StatePart::accounts, [this] { refresh(); }); });
}

void DateOfBirthGate::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    refresh();
}

void DateOfBirthGate::refresh() {
    const AppState& state = AppScope::read(this);
    const bool close = state.signedIn() && state.accounts().dateOfBirthRequired();
    if (close == closed()) return;
    if (close) {
        QWidget* focused = window()->focusWidget();
        focusBefore_ = child_ && child_->isAncestorOf(focused) ? focused : nullptr;
        navigator_ = new Navigator(new DateOfBirthScreen);
        if (child_) child_->hide();
        layout()->addWidget(navigator_);
        navigator_->show();
        // Focus left on a page or a sheet of the application would keep its keys while hidden.
        navigator_->setFocus(Qt::OtherFocusReason);
        return;
    }
    navigator_->hide();
    navigator_->deleteLater();
    navigator_ = nullptr;
    if (!child_) return;
    child_->show();
    // The focus went with the gate's screen; without it back inside the application no key
    // of the application would answer.
    QWidget* target = focusBefore_ && focusBefore_->isVisible() && focusBefore_->isEnabled() ? focusBefore_.data() : child_.data();
    focusBefore_ = nullptr;
    target->setFocus(Qt::OtherFocusReason);
}
