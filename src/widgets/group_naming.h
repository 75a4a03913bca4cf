#pragma once

#include <QObject>
#include <QString>

#include <optional>

// The group whose name the sidebar is editing in place, one for the process: the group menu's
// "Rename", a new group and a double click set it; the sidebar's name field clears it.
class GroupNaming final : public QObject {
    Q_OBJECT
public:
    static GroupNaming& instance();

    const std::optional<QString>& id() const { return id_; }
    bool isNaming(const QString& groupId) const { return id_ && *id_ == groupId; }
    // Tells the listeners only of a real change.
    void set(std::optional<QString> id);

    // Back to none without telling anyone: a test's leftovers must not reach the next one.
    static void resetForTests();

signals:
    void changed();

private:
    GroupNaming() = default;

    std::optional<QString> id_;
};
