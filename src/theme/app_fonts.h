#pragma once

#include <QString>
#include <QStringList>

#include <optional>

// The client's three type faces: "Sora" for the interface, "Fraunces" for display text and
// "SpaceMono" for identifiers. They ship as static cuts in assets/fonts (fetched at set-up);
// Qt 6.4 has no variable-font axes, so a style's weight picks the nearest cut that exists.
class AppFonts {
public:
    AppFonts() = delete;

    enum class Face { interface, display, mono };

    // Adds every font file of `folders` to the application's fonts, each file name once.
    // Without a call, the first family asked for loads the default folders.
    static void load(const QStringList& folders = defaultFolders());
    // Beside the program ("data/fonts", "fonts"), then the source tree's assets/fonts.
    static QStringList defaultFolders();

    // The face a style's family names, if it is one of the three.
    static std::optional<Face> faceOf(const QString& family);

    // The family to draw a face with: its own when installed, else a system face (general,
    // or fixed-pitch for the mono face). A missing face is logged once.
    static QString family(Face face);

    // The weight of the static cut nearest to `weight` (ties go to the lighter cut).
    static int cutWeight(Face face, int weight);
    // The style name of that cut ("SemiBold"), or empty when the face is drawn with a fallback.
    // Cuts are picked by name: some shipped files carry weight classes on a wrong scale (the
    // Debian Sora files read 0 to 36), and a match by weight alone lands on the heaviest cut.
    static QString cutStyle(Face face, int weight);

    // Tests pretend a face is called something else (to exercise the fallback); empty restores.
    static void overrideFamilyForTests(Face face, const QString& family);
};
