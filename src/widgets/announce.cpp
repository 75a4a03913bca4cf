#include "widgets/announce.h"

#include <QWidget>

namespace {

Announcements::Sink& installed() {
    static Announcements::Sink value;
    return value;
}

}  // namespace

void Announcements::setSink(Sink sink) { installed() = std::move(sink); }

const Announcements::Sink& Announcements::sink() { return installed(); }

void announce(QWidget* context, const QString& message) {
    const auto& speak = Announcements::sink();
    if (!speak || !context) return;
    if (QWidget* window = context->window()) speak(window, message);
}
