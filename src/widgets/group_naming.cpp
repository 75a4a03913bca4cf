#include "widgets/group_naming.h"

GroupNaming& GroupNaming::instance() {
    static GroupNaming* naming = new GroupNaming;   // lives for the process, past every widget
    return *naming;
}

void GroupNaming::set(std::optional<QString> id) {
    if (id == id_) return;
    id_ = std::move(id);
    emit changed();
}

void GroupNaming::resetForTests() { instance().id_.reset(); }
