#include "widgets/group_colors.h"

const QList<GroupColor>& GroupColors::all() {
    static const QList<GroupColor> colors = {
        {QStringLiteral("red"), QStringLiteral("Red"), QColor::fromRgba(0xFFE5484D)},
        {QStringLiteral("orange"), QStringLiteral("Orange"), QColor::fromRgba(0xFFF76B15)},
        {QStringLiteral("yellow"), QStringLiteral("Yellow"), QColor::fromRgba(0xFFE2B33C)},
        {QStringLiteral("green"), QStringLiteral("Green"), QColor::fromRgba(0xFF46A758)},
        {QStringLiteral("teal"), QStringLiteral("Teal"), QColor::fromRgba(0xFF12A594)},
        {QStringLiteral("blue"), QStringLiteral("Blue"), QColor::fromRgba(0xFF3E8BEB)},
        {QStringLiteral("purple"), QStringLiteral("Purple"), QColor::fromRgba(0xFF8E4EC6)},
        {QStringLiteral("pink"), QStringLiteral("Pink"), QColor::fromRgba(0xFFD6409F)},
    };
    return colors;
}

const GroupColor* GroupColors::find(const std::optional<QString>& key) {
    if (!key) return nullptr;
    for (const GroupColor& entry : all())
        if (entry.key == *key) return &entry;
    return nullptr;
}

std::optional<QColor> GroupColors::colorOf(const std::optional<QString>& key) {
    if (const GroupColor* entry = find(key)) return entry->color;
    return std::nullopt;
}
