#include "util/lifetime.h"

#include <algorithm>

Lifetime::~Lifetime() {
    // The continuations are already dropped: what an abort fails resumes only later, from the
    // event loop, and finds the owner gone.
    token_.reset();
    for (const std::weak_ptr<Cancellation>& held : std::exchange(handed_, {}))
        if (const std::shared_ptr<Cancellation> cancellation = held.lock()) cancellation->cancel();
}

std::shared_ptr<Cancellation> Lifetime::cancellation() const {
    std::erase_if(handed_, [](const std::weak_ptr<Cancellation>& held) { return held.expired(); });
    auto made = std::make_shared<Cancellation>();
    handed_.push_back(made);
    return made;
}

std::shared_ptr<Cancellation> Lifetime::supersede(std::shared_ptr<Cancellation>& latest) const {
    if (latest) latest->cancel();
    latest = cancellation();
    return latest;
}
