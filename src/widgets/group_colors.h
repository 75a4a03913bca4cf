#pragma once

#include <QColor>
#include <QList>
#include <QString>

#include <optional>

// The eight colours a group can wear, in the order the colour chooser shows them. A group
// stores the key; a key not in the list is no colour.
struct GroupColor {
    QString key;
    QString label;
    QColor color;
};

class GroupColors {
public:
    GroupColors() = delete;

    static const QList<GroupColor>& all();
    static std::optional<QColor> colorOf(const std::optional<QString>& key);
    // The entry of a known key, else none.
    static const GroupColor* find(const std::optional<QString>& key);
};
