#pragma once

#include <QString>

#include <optional>

// The window's address and title. A page that stands for something of its own (a phone opened
// over a phone window) covers them while it is shown, and uncovers them when it goes; the titles
// shown before the first cover (in the frame and on the native window) come back once none is
// left.
class WebAddress {
public:
    struct Cover {
        QString path;
        QString title;
    };
    // Names one cover, so that a page removes its own and not whichever is on top.
    using Token = quint64;

    WebAddress() = delete;

    static Token cover(const QString& path, const QString& title);
    // Drops the cover `token` names, if it is still there; when it was on top, the one below
    // applies.
    static void uncover(Token token);
    static std::optional<Cover> current();
    static int depth();
    // Drops every cover without applying anything.
    static void resetForTests();
};
