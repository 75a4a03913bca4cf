#include "app/program_icon.h"
#include "app/system_push_tray.h"
#include "support/pixels.h"

#include <QApplication>
#include <QWidget>
#include <gtest/gtest.h>

#include <algorithm>

namespace {

// Every size the build draws, from a title bar's to a dock's.
const QList<QSize> drawnSizes{{16, 16}, {24, 24}, {32, 32}, {48, 48}, {64, 64}, {128, 128}, {256, 256}};

// The sizes an icon carries, smallest first.
QList<QSize> sizesOf(const QIcon& icon) {
    QList<QSize> sizes = icon.availableSizes();
    std::sort(sizes.begin(), sizes.end(), [](QSize a, QSize b) { return a.width() < b.width(); });
    return sizes;
}

bool blank(const QIcon& icon, QSize size) {
    return blank(icon.pixmap(size).toImage().convertToFormat(QImage::Format_ARGB32));
}

TEST(ProgramIcon, CarriesEveryDrawnSizeAndNoneIsBlank) {
    const QIcon icon = programIcon();
    ASSERT_FALSE(icon.isNull());
    EXPECT_EQ(sizesOf(icon), drawnSizes);
    for (const QSize& size : drawnSizes) {
        SCOPED_TRACE(size.width());
        EXPECT_FALSE(blank(icon, size));
    }
}

TEST(ProgramIcon, IsTheIconOfEveryWindowAndOfTheTray) {
    QWidget shown;
    shown.show();
    useProgramIcon();
    QWidget later;
    for (const QWidget* window : {&shown, &later}) {
        EXPECT_EQ(sizesOf(window->windowIcon()), drawnSizes);
    }
    const SystemPushTray tray;
    EXPECT_EQ(sizesOf(tray.icon()), drawnSizes);
    QApplication::setWindowIcon(QIcon());
}

}  // namespace
