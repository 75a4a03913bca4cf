#pragma once

#include "widgets/announce.h"

#include <QAccessible>
#include <QList>
#include <QPair>
#include <QStringList>

// Records the accessibility events Qt hands to the platform. Qt hands them on only while a
// backend is active; the offscreen platform has none, so tests skip where it stays inactive.
class AccessibilityEventLog {
public:
    AccessibilityEventLog() {
        seen().clear();
        wasActive_ = QAccessible::isActive();
        QAccessible::setActive(true);
        previous_ = QAccessible::installUpdateHandler([](QAccessibleEvent* event) {
            seen().append({event->object(), event->type()});
        });
    }
    ~AccessibilityEventLog() {
        QAccessible::installUpdateHandler(previous_);
        QAccessible::setActive(wasActive_);
    }
    AccessibilityEventLog(const AccessibilityEventLog&) = delete;
    AccessibilityEventLog& operator=(const AccessibilityEventLog&) = delete;

    static QList<QAccessible::Event> of(const QObject* object) {
        QList<QAccessible::Event> events;
        for (const auto& [sender, type] : std::as_const(seen()))
            if (sender == object) events << type;
        return events;
    }
    static void clear() { seen().clear(); }

private:
    static QList<QPair<const QObject*, QAccessible::Event>>& seen() {
        static QList<QPair<const QObject*, QAccessible::Event>> events;
        return events;
    }
    QAccessible::UpdateHandler previous_;
    bool wasActive_;
};

// Records what would be spoken, as a platform that can announce would.
struct SpokenLog {
    QStringList messages;
    SpokenLog() {
        Announcements::setSink([this](QWidget*, const QString& message) { messages << message; });
    }
    ~SpokenLog() { Announcements::setSink({}); }
    SpokenLog(const SpokenLog&) = delete;
    SpokenLog& operator=(const SpokenLog&) = delete;
};
