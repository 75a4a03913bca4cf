#pragma once

#include <QString>

#include <functional>

class QWidget;

// Screen-reader announcements. Qt 6.4 cannot make a screen reader speak a given text on any
// platform (Alert events are ignored on Linux and only sound a bell on Windows), so nothing is
// installed and views that must be heard act as live regions instead (the toast card).
class Announcements {
public:
    Announcements() = delete;

    // Speaks `message` for the window of `context`, where the platform can.
    using Sink = std::function<void(QWidget* window, const QString& message)>;

    // Whether announcements reach a screen reader.
    static bool supported() { return bool(sink()); }
    // Installs the platform's way of speaking (tests install a recorder); empty: none.
    static void setSink(Sink sink);
    static const Sink& sink();
};

// Announces `message` for the window that holds `context`, when the platform can announce and
// the context lies in a window; otherwise does nothing.
void announce(QWidget* context, const QString& message);
