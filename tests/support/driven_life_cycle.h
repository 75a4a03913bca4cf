#pragma once

#include "platform/life_cycle.h"

namespace test {

// The application's life as a test tells it, installed for the whole process while it lives:
// in front until told otherwise, whatever the offscreen windows shown and closed before did.
class DrivenLifeCycle final : public LifeCycle {
public:
    explicit DrivenLifeCycle(State initial = State::resumed) : now_(initial) { LifeCycle::setCurrent(this); }
    ~DrivenLifeCycle() override { LifeCycle::setCurrent(nullptr); }
    DrivenLifeCycle(const DrivenLifeCycle&) = delete;
    DrivenLifeCycle& operator=(const DrivenLifeCycle&) = delete;

    State state() const override { return now_; }
    void set(State value) {
        now_ = value;
        emit stateChanged(value);
    }

private:
    State now_;
};

}  // namespace test
