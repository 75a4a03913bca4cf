/*
 * Turns the command line into a GalleryOptions, or into the text of the first fault found, so a
 * caller gets one or the other and never a half-read set. Faults in the options themselves come
 * first, then help, stray arguments, the folder, sizes, screens and palette. A list the command
 * line leaves empty takes its default at the end of its own step.
 */
#include "gallery_options.h"

#include <QCommandLineParser>
#include <QRegularExpression>

namespace {

std::variant<QSize, QString> parseSize(const QString& text) {
    // Six digits at most keep toInt from overflowing: 999999 still converts, and the range check
    // then refuses it. "1360x900" gives 1360 and 900; "16385x900" matches the form but is one past
    // the largest side.
    static const QRegularExpression form(QStringLiteral("^(\\d{1,6})x(\\d{1,6})$"));
    const auto match = form.match(text.trimmed());
    // The typed text goes in last, so a "%1" inside it is not taken for a place marker.
    const QString bad = QStringLiteral("--size takes WxH with each side from 1 to %1, not \"%2\"")
                            .arg(GalleryOptions::largestSide)
                            .arg(text);
    if (!match.hasMatch()) return bad;
    const int width = match.captured(1).toInt();
    const int height = match.captured(2).toInt();
    if (width < 1 || height < 1 || width > GalleryOptions::largestSide || height > GalleryOptions::largestSide) return bad;
    return QSize(width, height);
}

}  // namespace

QString paletteName(GalleryPalette palette) {
    return palette == GalleryPalette::light ? QStringLiteral("light") : QStringLiteral("dark");
}

std::variant<GalleryOptions, QString> GalleryOptions::parse(const QStringList& arguments, const QStringList& known) {
    QCommandLineParser parser;
    const QCommandLineOption outOption(QStringLiteral("out"), QStringLiteral("Folder for the pictures."), QStringLiteral("DIR"));
    const QCommandLineOption sizeOption(QStringLiteral("size"), QStringLiteral("Window size WxH (repeatable)."),
                                        QStringLiteral("WxH"));
    const QCommandLineOption screenOption(QStringLiteral("screen"), QStringLiteral("Screen to render (repeatable)."),
                                          QStringLiteral("NAME"));
    const QCommandLineOption paletteOption(QStringLiteral("palette"), QStringLiteral("dark, light or both."),
                                           QStringLiteral("PALETTE"), QStringLiteral("both"));
    parser.setApplicationDescription(QStringLiteral("Renders the client's screens to <screen>-<W>x<H>-<palette>.png."));
    const QCommandLineOption helpOption = parser.addHelpOption();
    parser.addOptions({outOption, sizeOption, screenOption, paletteOption});
    // An unknown option ends here even beside --help, as the parser's errors are looked at first.
    if (!parser.parse(arguments)) return parser.errorText();
    GalleryOptions options;
    // Help comes before the check for --out, so --help works alone. The lists are still empty in
    // what is returned.
    if (parser.isSet(helpOption)) {
        options.help = parser.helpText() + QStringLiteral("\nScreens: ") + known.join(QStringLiteral(", ")) + u'\n';
        return options;
    }
    if (!parser.positionalArguments().isEmpty()) {
        return QStringLiteral("unexpected argument \"%1\"").arg(parser.positionalArguments().first());
    }

    options.out = parser.value(outOption).trimmed();
    if (options.out.isEmpty()) return QStringLiteral("--out DIR is required");

    // Sizes are compared as numbers: 800x600 and 0800x600 give one entry, in the place of the
    // first.
    for (const QString& text : parser.values(sizeOption)) {
        const auto size = parseSize(text);
        if (const auto* error = std::get_if<QString>(&size)) return *error;
        if (!options.sizes.contains(std::get<QSize>(size))) options.sizes.append(std::get<QSize>(size));
    }
    if (options.sizes.isEmpty()) options.sizes.append(defaultSize);

    for (const QString& name : parser.values(screenOption)) {
        if (!known.contains(name)) {
            return QStringLiteral("no screen is called \"%1\"; the screens are: %2").arg(name, known.join(QStringLiteral(", ")));
        }
        if (!options.screens.contains(name)) options.screens.append(name);
    }
    if (options.screens.isEmpty()) options.screens = known;

    // When the option is repeated, the parser gives its last value.
    const QString palette = parser.value(paletteOption);
    if (palette == QStringLiteral("dark")) {
        options.palettes = {GalleryPalette::dark};
    } else if (palette == QStringLiteral("light")) {
        options.palettes = {GalleryPalette::light};
    } else if (palette == QStringLiteral("both")) {
        options.palettes = {GalleryPalette::dark, GalleryPalette::light};
    } else {
        return QStringLiteral("--palette takes dark, light or both, not \"%1\"").arg(palette);
    }
    return options;
}
