#include "desktop/phone_window_scope.h"

#include "desktop/exit_hold.h"

PhoneWindowScope::PhoneWindowScope(QString phoneId, std::function<void()> close, ExitHold& exitHold, QWidget* child,
                                   QWidget* parent)
    : SingleChildFrame(child, parent), phoneId_(std::move(phoneId)), close_(std::move(close)), exitHold_(exitHold) {}

PhoneWindowScope* PhoneWindowScope::of(const QWidget* context) { return nearestAncestor<PhoneWindowScope>(context); }

void PhoneWindowScope::close() const {
    if (close_) close_();
}

void PhoneWindowScope::holdExit(QCoro::Task<> request) const { exitHold_.hold(std::move(request)); }

std::function<void(QCoro::Task<>)> PhoneWindowScope::exitHolder() const {
    return [hold = &exitHold_](QCoro::Task<> request) { hold->hold(std::move(request)); };
}
