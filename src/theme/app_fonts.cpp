/*
 * Loads the font files and answers which family, weight and style name to draw a face with. One
 * shared State remembers the loaded files and, for each face, the resolved family and its
 * installed cuts. family() does the resolving on first demand, calling load() if that has not
 * happened yet; cutWeight() and cutStyle() go through it before choosing a cut.
 */
#include "theme/app_fonts.h"

#include <QCoreApplication>
#include <QDir>
#include <QFontDatabase>
#include <QSet>

#include <array>
#include <cstdlib>

namespace {

struct Cut {
    int weight;
    const char* style;        // the cut's style name, as its file names it
};

struct FaceInfo {
    QStringList names;        // how the face's files name their family
    QList<Cut> cuts;          // the static cuts that ship, lightest first
    QFontDatabase::SystemFont fallback;
};

// Indexed by Face, so the rows must stay in the enum's order: interface, display, mono.
const std::array<FaceInfo, 3>& faces() {
    static const std::array<FaceInfo, 3> table{{
        {{QStringLiteral("Sora")},
         {{100, "Thin"}, {200, "ExtraLight"}, {300, "Light"}, {400, "Regular"}, {500, "Medium"},
          {600, "SemiBold"},
          {700, "Bold"}, {800, "ExtraBold"}},
         QFontDatabase::GeneralFont},
        {{QStringLiteral("Fraunces")}, {{400, "Regular"}, {600, "SemiBold"}, {700, "Bold"}}, QFontDatabase::GeneralFont},
        {{QStringLiteral("SpaceMono"), QStringLiteral("Space Mono")}, {{400, "Regular"}, {700, "Bold"}},
         QFontDatabase::FixedFont},
    }};
    return table;
}

struct State {
    bool loaded = false;
    QSet<QString> loadedFiles;
    std::array<QString, 3> resolved;       // empty until asked
    std::array<QList<Cut>, 3> installed;   // the face's cuts the resolved family has
    std::array<QString, 3> overrides;
    std::array<bool, 3> warned{};
};

State& state() {
    static State value;
    return value;
}

int index(AppFonts::Face face) { return int(face); }

// A cut whose file is missing is never named: the nearest installed one stands in for it.
const Cut& nearestCut(AppFonts::Face face, int weight) {
    AppFonts::family(face);   // resolving the family lists its installed cuts
    const QList<Cut>& installed = state().installed[size_t(index(face))];
    const QList<Cut>& cuts = installed.isEmpty() ? faces()[size_t(face)].cuts : installed;
    // The strict comparison below keeps the earlier, lighter cut on a tie: Fraunces at 500 is 100
    // away from both 400 and 600 and gets 400. With only Regular and Bold installed, Sora at 600
    // gets 700.
    const Cut* best = &cuts.first();
    for (const Cut& cut : cuts)
        if (std::abs(cut.weight - weight) < std::abs(best->weight - weight)) best = &cut;
    return *best;
}

}  // namespace

QStringList AppFonts::defaultFolders() {
    QStringList folders;
    // applicationDirPath() needs an application object, so without one these two folders are left
    // out.
    if (QCoreApplication::instance()) {
        const QString dir = QCoreApplication::applicationDirPath();
        folders << dir + QStringLiteral("/data/fonts") << dir + QStringLiteral("/fonts");
    }
#ifdef ORVANE_SOURCE_FONTS
    folders << QStringLiteral(ORVANE_SOURCE_FONTS);
#endif
    return folders;
}

void AppFonts::load(const QStringList& folders) {
    State& s = state();
    s.loaded = true;
    const QStringList patterns{"*.ttf", "*.otf", "*.woff", "*.woff2"};
    for (const QString& folder : folders) {
        const QDir dir(folder);
        for (const QString& file : dir.entryList(patterns, QDir::Files, QDir::Name)) {
            // The bare file name is the key, so a file in an earlier folder hides its namesake in
            // a later one. A file that fails to load is not recorded, so a later copy still gets
            // its chance.
            if (s.loadedFiles.contains(file)) continue;
            if (QFontDatabase::addApplicationFont(dir.filePath(file)) < 0) {
                qWarning("fonts: %s could not be loaded", qPrintable(file));
                continue;
            }
            s.loadedFiles.insert(file);
        }
    }
    // The new files may supply a family that was missing, so each face is resolved afresh on its
    // next use.
    s.resolved = {};
}

std::optional<AppFonts::Face> AppFonts::faceOf(const QString& family) {
    for (int i = 0; i < int(faces().size()); ++i)
        if (faces()[size_t(i)].names.contains(family)) return Face(i);
    return std::nullopt;
}

QString AppFonts::family(Face face) {
    State& s = state();
    const auto i = size_t(index(face));
    if (!s.resolved[i].isEmpty()) return s.resolved[i];
    // load() clears the resolved names, so it has to run before this face's result is stored.
    if (!s.loaded) load();

    s.installed[i].clear();
    const QStringList installed = QFontDatabase::families();
    const QStringList names = s.overrides[i].isEmpty() ? faces()[i].names : QStringList{s.overrides[i]};
    for (const QString& name : names) {
        if (!installed.contains(name)) continue;
        const QStringList styles = QFontDatabase::styles(name);
        // If no style name matches, the list stays empty and nearestCut() chooses from the face's
        // full table instead.
        for (const Cut& cut : faces()[i].cuts)
            if (styles.contains(QLatin1String(cut.style))) s.installed[i] << cut;
        return s.resolved[i] = name;
    }
    const QString fallback = QFontDatabase::systemFont(faces()[i].fallback).family();
    // The flag survives load(), so resolving again does not repeat the message; an override resets
    // it.
    if (!s.warned[i]) {
        s.warned[i] = true;
        qWarning("fonts: %s is missing; drawing it with %s", qPrintable(names.first()), qPrintable(fallback));
    }
    return s.resolved[i] = fallback;
}

int AppFonts::cutWeight(Face face, int weight) { return nearestCut(face, weight).weight; }

QString AppFonts::cutStyle(Face face, int weight) {
    // Without the face itself there is no cut to name: the fallback family goes by weight.
    if (!faces()[size_t(index(face))].names.contains(family(face))) return {};
    return QString::fromLatin1(nearestCut(face, weight).style);
}

void AppFonts::overrideFamilyForTests(Face face, const QString& family) {
    State& s = state();
    const auto i = size_t(index(face));
    s.overrides[i] = family;
    // An empty name marks the face as unresolved, so the next family() call takes the override
    // into account.
    s.resolved[i].clear();
    s.installed[i].clear();
    s.warned[i] = false;
}
