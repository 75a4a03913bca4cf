#pragma once

#include <QJsonObject>
#include <QList>
#include <QString>

#include <optional>

// A help-centre article as its category lists it.
struct KbArticle {
    QString slug{};
    QString title{};     // "" when none
    QString summary{};   // "" when none

    friend bool operator==(const KbArticle&, const KbArticle&) = default;
};

// A help-centre category.
struct KbCategory {
    QString slug{};
    QString title{};
    QString icon{};   // "" when none
    QList<KbArticle> articles{};

    // None without a slug and a title. Articles without a text slug are skipped; a value of
    // another kind than expected anywhere else throws DecodingFault.
    static std::optional<KbCategory> fromJson(const QJsonObject& json);

    friend bool operator==(const KbCategory&, const KbCategory&) = default;
};
