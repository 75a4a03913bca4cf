#include "app/update_gate.h"

#include "app/update_required_screen.h"
#include "state/app_scope.h"
#include "state/app_state.h"

#include <QVBoxLayout>

UpdateGate::UpdateGate(QWidget* child, QWidget* parent) : QWidget(parent), child_(child) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    if (child_) layout->addWidget(child_);
    AppScope::onFirstShow(this, [this] { AppScope::of(this, StatePart::session | StatePart::flags, [this] { refresh(); }); });
}

UpdateRequiredScreen* UpdateGate::screen() const { return screen_; }

void UpdateGate::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    refresh();
}

void UpdateGate::refresh() {
    if (screen_) return;   // never opens again in this process
    const AppState& state = AppScope::read(this);
    if (!state.updateRequired()) return;
    screen_ = new UpdateRequiredScreen(state.release());
    if (child_) child_->hide();
    layout()->addWidget(screen_);
    screen_->show();
    // Focus that sat on a page or a sheet would otherwise stay there, hidden, and keep its keys.
    screen_->takeFocus();
}
