// The screen gallery: renders the registered screens to PNG at given sizes in both palettes,
// against the stand-in's seed, so a layout change can be looked at without running the program.
#include "gallery_options.h"
#include "gallery_renderer.h"
#include "gallery_screen.h"
#include "gallery_standin.h"
#include "support/driven_life_cycle.h"
#include "support/test_clock.h"

#include "api/api_config.h"
#include "desktop/window_frame.h"
#include "platform/host.h"
#include "site.h"
#include "theme/app_fonts.h"
#include "theme/reduced_motion.h"

#include <QApplication>
#include <QDir>
#include <QMap>
#include <QTemporaryDir>

#include <cstdio>

namespace {

// The stand-in's seed account (tools/standin/default_seed.json).
const GalleryRenderer::Account seedAccount{QStringLiteral("demo@orvane.example"), QStringLiteral("demo-password")};

void say(const QString& text) { std::fprintf(stderr, "gallery: %s\n", qPrintable(text)); }

// How the descriptions of one screen in two palettes differ: the first lines only one has.
QString firstDifferences(const QStringList& dark, const QStringList& light) {
    constexpr int shownLines = 3;
    QStringList only;
    for (const QString& line : dark)
        if (!light.contains(line) && only.size() < shownLines) only << QStringLiteral("dark: ") + line;
    for (const QString& line : light)
        if (!dark.contains(line) && only.size() < 2 * shownLines) only << QStringLiteral("light: ") + line;
    return only.join(QStringLiteral("; "));
}

// Pictures drawn in a stand-in face would show text that wraps, clips and weighs otherwise than
// the program's; none is better than a misleading one.
// Each missing face is logged by the font loader.
bool facesInstalled() {
    bool all = true;
    for (const auto face : {AppFonts::Face::interface, AppFonts::Face::display, AppFonts::Face::mono}) {
        all = AppFonts::faceOf(AppFonts::family(face)) == face && all;
    }
    return all;
}

}  // namespace

int main(int argc, char** argv) {
    // Pictures must not depend on the desktop the gallery happens to run on.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);

    QStringList known;
    for (const auto* screen : gallery::screens()) known << screen->name;
    const auto parsed = GalleryOptions::parse(QCoreApplication::arguments(), known);
    if (const auto* error = std::get_if<QString>(&parsed)) {
        say(*error);
        return 2;
    }
    const auto& options = std::get<GalleryOptions>(parsed);
    if (!options.help.isEmpty()) {
        std::printf("%s", qPrintable(options.help));
        return 0;
    }
    if (!facesInstalled()) {
        say(QStringLiteral("the client's type faces are not all there; scripts/fetch-fonts puts them in assets/fonts"));
        return 1;
    }
    if (!QDir().mkpath(options.out)) {
        say(QStringLiteral("cannot create the folder ") + options.out);
        return 2;
    }

    // The client's files stay in a folder of their own, never the user's.
    QTemporaryDir appData;
    Host::setAppDataForTests(appData.path() + QStringLiteral("/RozorOdive"));
    ReducedMotion::setSource([] { return true; });
    // The application stays in front: the system's reading would follow the windows of earlier
    // renders coming and going, and a screen brought back to front reloads what it shows.
    test::DrivenLifeCycle inFront;
    WindowFrame::setEnabled(true);

    GalleryStandin standin;
    if (const auto failed = standin.start(QStringLiteral(GALLERY_STANDIN_PROGRAM))) {
        say(*failed);
        return 1;
    }
    ApiConfig::setBaseUrlOverride(standin.url().toString());
    Site::overrideForTests({.serviceBaseUrl = {}, .realtimeUrl = standin.realtimeUrl().toString(), .webBase = {}});
    // Both clocks read the same instant, so the seed's relative dates come out whole.
    TestClock clock;
    if (const QDateTime now = standin.now(); now.isValid()) clock.setNow(now);

    GalleryRenderer renderer(clock, seedAccount,
                             {.reset = [&standin](const QDateTime& at) { return standin.reset(at); },
                              .traffic = [&standin] { return standin.traffic(); }});
    int problems = 0;
    for (const QString& name : options.screens) {
        const GalleryScreen* screen = gallery::find(name);
        for (const QSize size : gallery::sizesFor(*screen, options.sizes)) {
            const QString where = QStringLiteral("%1 at %2x%3").arg(name).arg(size.width()).arg(size.height());
            QMap<GalleryPalette, QStringList> shown;
            for (const GalleryPalette palette : options.palettes) {
                const QString file = QDir(options.out).filePath(QStringLiteral("%1-%2x%3-%4.png")
                                                                    .arg(name)
                                                                    .arg(size.width())
                                                                    .arg(size.height())
                                                                    .arg(paletteName(palette)));
                const auto rendered = renderer.render(*screen, size, palette, file);
                if (!rendered.problem) shown.insert(palette, rendered.shown);
                const QStringList faults = rendered.faults(QStringLiteral("%1 (%2)").arg(where, paletteName(palette)));
                for (const QString& fault : faults) say(fault);
                if (faults.isEmpty()) std::printf("%s\n", qPrintable(file));
                else ++problems;
            }
            if (!screen->liveFigures && shown.size() == 2 && shown.first() != shown.last()) {
                ++problems;
                say(QStringLiteral("%1 shows other things in dark and light: %2")
                        .arg(where, firstDifferences(shown.value(GalleryPalette::dark), shown.value(GalleryPalette::light))));
            }
        }
    }
    if (problems > 0) say(QStringLiteral("%1 picture(s) failed").arg(problems));
    return problems > 0 ? 1 : 0;
}
