#include "desktop/web_address.h"

#include "desktop/window_channel.h"
#include "desktop/window_frame.h"
#include "util/detach.h"

#include <QList>

namespace {

struct Stack {
    QList<WebAddress::Cover> covers;
    std::optional<QString> uncovered;   // the title before the first cover
};

Stack& stack() {
    static Stack held;
    return held;
}

void showTitle(const std::optional<QString>& title) {
    WindowFrame::setTitle(title);
    if (title) detach(WindowChannel::setTitle(*title), QStringLiteral("window"));
}

}  // namespace

void WebAddress::cover(const QString& path, const QString& title) {
    Stack& held = stack();
    if (held.covers.isEmpty()) held.uncovered = WindowFrame::title();
    held.covers.append({path, title});
    showTitle(title);
}

void WebAddress::uncover() {
    Stack& held = stack();
    if (held.covers.isEmpty()) return;
    held.covers.removeLast();
    showTitle(held.covers.isEmpty() ? held.uncovered : std::optional<QString>(held.covers.last().title));
}

std::optional<WebAddress::Cover> WebAddress::current() {
    const Stack& held = stack();
    if (held.covers.isEmpty()) return std::nullopt;
    return held.covers.last();
}

int WebAddress::depth() { return int(stack().covers.size()); }
