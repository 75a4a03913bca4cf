// The main window's start: the splash before and after its spinner shows; and the program's icon.
#include "gallery_screen.h"
#include "support/test_clock.h"

#include "app/program_icon.h"
#include "app/splash_screen.h"
#include "theme/app_colors.h"
#include "theme/app_text.h"
#include "widgets/spinner.h"

#include <QPainter>
#include <QWidget>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <utility>

namespace {

using namespace std::chrono_literals;

// Past the spinner's delay, short of the time a splash leading to the entry stays.
constexpr auto spinnerShown = 800ms;
static_assert(spinnerShown > SplashScreen::spinnerDelay && spinnerShown < SplashScreen::minimumShown);

bool spinnerShowing(const QWidget* screen) {
    const auto* spinner = screen->findChild<Spinner*>();
    return spinner && spinner->isVisible();
}

bool brandShowing(const QWidget* screen) { return gallery::findNamed(screen, SplashScreen::productName) != nullptr; }

// The program's icon at every size the build drew, side by side on the page with its size under
// each: what a title bar, a taskbar, a window switcher and a dock show. Below them the small
// sizes again, each pixel four times as large, to judge what a few pixels keep of the mark.
class ProgramIconSizes final : public QWidget {
public:
    ProgramIconSizes() { setAccessibleName(QStringLiteral("Program icon")); }

protected:
    void paintEvent(QPaintEvent*) override {
        constexpr int margin = 32;
        constexpr int gap = 28;
        constexpr int labelGap = 10;
        constexpr int smallest = 48;   // and below: enlarged too
        constexpr int zoom = 4;
        QPainter painter(this);
        painter.fillRect(rect(), AppColors::pageOf(this));
        const QIcon icon = programIcon();
        QList<QSize> sizes = icon.availableSizes();
        std::sort(sizes.begin(), sizes.end(), [](QSize a, QSize b) { return a.width() < b.width(); });
        const AppTextStyle label = AppText::caption();
        painter.setFont(label.font());
        painter.setPen(AppColors::textSecondary());
        const int labelHeight = int(std::ceil(label.metrics().height()));
        // A row's icons share its foot, so a row is drawn once its tallest is known.
        int row = margin;
        int tallest = 0;
        int x = margin;
        struct Cell {
            int left;
            QSize drawn;   // the icon's own size
            int zoom;
        };
        QList<Cell> placed;
        const auto finishRow = [&] {
            for (const Cell& cell : placed) {
                const QSize shown = cell.drawn * cell.zoom;
                const QRect box(cell.left, row + tallest - shown.height(), shown.width(), shown.height());
                painter.drawPixmap(box, icon.pixmap(cell.drawn));
                const QRect caption(box.center().x() - 60, row + tallest + labelGap, 120, labelHeight);
                const QString size = QStringLiteral("%1 px").arg(cell.drawn.width());
                painter.drawText(caption, Qt::AlignHCenter | Qt::AlignTop,
                                 cell.zoom == 1 ? size : size + QStringLiteral(" \u00d7%1").arg(cell.zoom));
            }
            placed.clear();
            row += tallest + labelGap + labelHeight + gap;
            tallest = 0;
            x = margin;
        };
        const auto place = [&](QSize size, int zoom) {
            const QSize shown = size * zoom;
            if (x > margin && x + shown.width() > width() - margin) finishRow();
            placed.append({x, size, zoom});
            tallest = std::max(tallest, shown.height());
            x += shown.width() + gap;
        };
        for (const QSize& size : sizes) place(size, 1);
        finishRow();
        for (const QSize& size : sizes)
            if (size.width() <= smallest) place(size, zoom);
        finishRow();
    }
};

const bool appScreensAdded = gallery::add({
    // Nothing is stored, so the restore fails at once and the splash waits out its minimum
    // time, which the still clock never reaches.
    {.name = QStringLiteral("splash"),
     .frame = GalleryScreen::Frame::root,
     .signedIn = false,
     .build = [](GalleryContext&) { return new SplashScreen; },
     .shown = {},
     .ready = [](const QWidget* screen) { return brandShowing(screen) && !spinnerShowing(screen); }},
    {.name = QStringLiteral("splash-spinner"),
     .frame = GalleryScreen::Frame::root,
     .signedIn = false,
     .build = [](GalleryContext&) { return new SplashScreen; },
     .shown = [](QWidget*, GalleryContext& context) { context.clock.advance(spinnerShown); },
     .ready = [](const QWidget* screen) { return brandShowing(screen) && spinnerShowing(screen); }},
    {.name = QStringLiteral("program-icon"),
     .frame = GalleryScreen::Frame::root,
     .signedIn = false,
     .build = [](GalleryContext&) -> QWidget* { return new ProgramIconSizes; },
     .shown = {},
     .ready = [](const QWidget*) { return !programIcon().availableSizes().isEmpty(); }},
});

}  // namespace
