/*
 * Keeps a process-wide stack of covers and shows the topmost title in the window frame and on the
 * native window. The path is only stored for current() to return; nothing here sends it anywhere.
 */
#include "desktop/web_address.h"

#include "desktop/window_channel.h"
#include "desktop/window_frame.h"
#include "util/detach.h"

#include <QList>

#include <algorithm>

namespace {

struct Entry {
    WebAddress::Token token;
    WebAddress::Cover cover;
};

struct Stack {
    QList<Entry> covers;
    WebAddress::Token last = 0;
    std::optional<QString> uncovered;   // the frame's title before the first cover
    QString uncoveredNative;            // the native window's, which always has one
};

Stack& stack() {
    static Stack held;
    return held;
}

void showTitle(const std::optional<QString>& title, const QString& native) {
    WindowFrame::setTitle(title);
    detach(WindowChannel::setTitle(native), QStringLiteral("window"));
}

}  // namespace

WebAddress::Token WebAddress::cover(const QString& path, const QString& title) {
    Stack& held = stack();
    if (held.covers.isEmpty()) {
        // Read before showTitle() replaces them, and for the first cover only: a second one would
        // save the first cover's title instead.
        held.uncovered = WindowFrame::title();
        held.uncoveredNative = WindowChannel::title();
    }
    // Counting starts at 1, so 0 never names a cover.
    const Token token = ++held.last;
    held.covers.append({token, {path, title}});
    showTitle(title, title);
    return token;
}

void WebAddress::uncover(Token token) {
    Stack& held = stack();
    const auto found = std::find_if(held.covers.begin(), held.covers.end(), [&](const Entry& e) { return e.token == token; });
    if (found == held.covers.end()) return;
    // Worked out before erase() invalidates the iterator. With covers 1, 2 and 3, removing 2
    // leaves title 3 showing; removing 3 afterwards brings back title 1.
    const bool onTop = found == held.covers.end() - 1;
    held.covers.erase(found);
    if (!onTop) return;
    if (held.covers.isEmpty()) showTitle(held.uncovered, held.uncoveredNative);
    else showTitle(held.covers.last().cover.title, held.covers.last().cover.title);
}

std::optional<WebAddress::Cover> WebAddress::current() {
    const Stack& held = stack();
    if (held.covers.isEmpty()) return std::nullopt;
    return held.covers.last().cover;
}

int WebAddress::depth() { return int(stack().covers.size()); }

void WebAddress::resetForTests() { stack() = Stack(); }
