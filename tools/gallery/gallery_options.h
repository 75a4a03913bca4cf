#pragma once

#include <QList>
#include <QSize>
#include <QString>
#include <QStringList>

#include <variant>

enum class GalleryPalette { dark, light };

// What to render, from the command line.
struct GalleryOptions {
    QString out;                      // the folder the pictures go to
    QList<QSize> sizes;               // 1360 x 900 unless given
    QStringList screens;              // every registered screen unless given
    QList<GalleryPalette> palettes;   // both unless given
    QString help;                     // set when --help asked for it; nothing else is read then

    static constexpr QSize defaultSize{1360, 900};
    static constexpr int largestSide = 16384;

    // `arguments` begins with the program name; gives the options or the error to print.
    // `known` are the registered screens' names.
    static std::variant<GalleryOptions, QString> parse(const QStringList& arguments, const QStringList& known);
};

QString paletteName(GalleryPalette palette);
