#pragma once

#include <QString>

#include <optional>

// The window's address and title. A page that stands for something of its own (a phone opened
// over a phone window) covers them while it is shown, and uncovers them when it goes; the title
// shown before the first cover comes back once none is left.
class WebAddress {
public:
    struct Cover {
        QString path;
        QString title;
    };

    WebAddress() = delete;

    static void cover(const QString& path, const QString& title);
    // Drops the top cover, if any, and applies the one below.
    static void uncover();
    static std::optional<Cover> current();
    static int depth();
};
