/*
 * Draws a still phone screen from fixed measures, back to front: wallpaper, status bar, clock and
 * date, app grid, dock. Heights are counted from the top, except the dock's, which hangs from the
 * bottom, and the widths follow the widget. The grid's geometry comes from a static function, so
 * it can be asked for without a widget. The one thing that changes is the opacity, which dims the
 * whole drawing.
 */
#include "widgets/mock_android_home.h"

#include "theme/app_colors.h"
#include "theme/app_text.h"

#include <QLinearGradient>
#include <QPainter>

namespace {

constexpr qreal statusHeight = 30;
constexpr qreal statusInset = 16;
constexpr qreal statusClockSize = 11.5;
constexpr QSizeF battery{14, 8};
constexpr qreal lockTop = 84;
constexpr qreal lockSize = 54;
constexpr qreal lockSpacing = -1.08;
constexpr qreal lockOpacity = 0.92;
constexpr qreal dateGap = 8;
constexpr qreal dateSize = 13;
constexpr qreal gridInset = 20;
constexpr qreal gridTop = 210;
constexpr qreal cellGap = 8;
constexpr qreal rowGap = 18;
constexpr qreal tile = 46;
constexpr qreal tileRadius = 13;
constexpr qreal labelGap = 6;
constexpr qreal labelHeight = 5;
constexpr qreal labelRadius = 3;
// Uneven widths make the bars look like app names. The paint indexes this by app place, so it
// needs at least as many entries as appPlaces returns.
constexpr qreal labelWidths[] = {34, 28, 38, 30, 36, 26};
constexpr qreal dockInset = 16;
constexpr qreal dockBottom = 14;
constexpr qreal dockHeight = 64;
constexpr qreal dockPadding = 10;
constexpr qreal dockRadius = 20;
constexpr qreal dockIcon = 44;
constexpr qreal dockIconRadius = 14;

QColor white(qreal opacity) { return AppColors::withAlpha(Qt::white, opacity); }

}  // namespace

MockAndroidHome::MockAndroidHome(QWidget* parent) : QWidget(parent) {
    // Mouse events pass through the drawing to whatever lies beneath it.
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

QList<QRectF> MockAndroidHome::appPlaces(qreal width) {
    // The 24 is the three gaps of cellGap between four cells, so a change to cellGap must change
    // it too. At width 270 a cell is (270 - 40 - 24) / 4 = 51.5 wide.
    const qreal cell = (width - 2 * gridInset - 24) / 4;
    const qreal rowHeight = tile + labelGap + labelHeight;
    QList<QRectF> places;
    for (int i = 0; i < 6; ++i) {
        // The fifth place, i = 4, falls in row 1, column 0, with its top at 210 + 57 + 18 = 285.
        const int row = i / 4;
        const int column = i % 4;
        places << QRectF(gridInset + column * (cell + cellGap), gridTop + row * (rowHeight + rowGap), cell, rowHeight);
    }
    return places;
}

void MockAndroidHome::setOpacity(qreal opacity) {
    if (opacity == opacity_) return;
    opacity_ = opacity;
    update();
}

void MockAndroidHome::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF box = rect();
    if (opacity_ < 1) {
        // The black goes down before the painter's opacity is set, or it would be translucent
        // itself. At full opacity the opaque wallpaper covers the box, so no black is needed.
        p.fillRect(box, Qt::black);
        p.setOpacity(opacity_);
    }

    // The default wallpaper of the drawn phones.
    QLinearGradient wallpaper(QPointF(box.center().x() - 0.26 * box.width() / 2, box.center().y() - 0.97 * box.height() / 2),
                              QPointF(box.center().x() + 0.26 * box.width() / 2, box.center().y() + 0.97 * box.height() / 2));
    wallpaper.setColorAt(0, QColor::fromRgba(0xFF243230));
    wallpaper.setColorAt(0.55, QColor::fromRgba(0xFF1A2422));
    wallpaper.setColorAt(1, QColor::fromRgba(0xFF131A19));
    p.fillRect(box, wallpaper);

    // Status bar.
    const QRectF status(statusInset, 0, box.width() - 2 * statusInset, statusHeight);
    AppText::dataS().withSize(statusClockSize).withColor(white(0.9)).drawLine(p, status, clockText);
    p.setPen(QPen(white(0.5), 1));
    p.setBrush(Qt::NoBrush);
    // Set against the right end of the status bar and centred on its height: at width 270 it spans
    // 240 to 254 across and 11 to 19 down.
    const QRectF cell(status.right() - battery.width(), status.center().y() - battery.height() / 2, battery.width(),
                      battery.height());
    // Half a pixel inward, the one-pixel outline stays inside the battery's box instead of
    // straddling its edge.
    p.drawRoundedRect(cell.adjusted(0.5, 0.5, -0.5, -0.5), 2, 2);

    // Lock-screen clock and date, in white as every text over the dark wallpaper: dark ink
    // there would all but vanish.
    const AppTextStyle lock = AppText::interfaceStyle(300, lockSize, lockSize, white(lockOpacity), lockSpacing, true);
    const QRectF lockLine(0, lockTop, box.width(), lock.lineHeight());
    lock.drawLine(p, lockLine, clockText, Qt::AlignHCenter | Qt::AlignTop);
    const AppTextStyle date = AppText::bodyXs().withSize(dateSize).withHeight(1.0).withColor(white(0.75));
    date.drawLine(p, QRectF(0, lockLine.bottom() + dateGap, box.width(), date.lineHeight()), dateText,
                  Qt::AlignHCenter | Qt::AlignTop);

    // App grid.
    p.setPen(Qt::NoPen);
    const QList<QRectF> places = appPlaces(box.width());
    for (int i = 0; i < places.size(); ++i) {
        const QRectF& place = places[i];
        p.setBrush(white(0.16));
        // Tiles keep their size and are centred in the cell, so a wider screen spreads them apart.
        // Below a width of 248 a cell is narrower than its tile.
        p.drawRoundedRect(QRectF(place.center().x() - tile / 2, place.top(), tile, tile), tileRadius, tileRadius);
        p.setBrush(white(0.28));
        const qreal bar = labelWidths[i];
        p.drawRoundedRect(QRectF(place.center().x() - bar / 2, place.top() + tile + labelGap, bar, labelHeight),
                          labelRadius, labelRadius);
    }

    // Dock: four icons with equal room around each.
    const QRectF dock(dockInset, box.height() - dockBottom - dockHeight, box.width() - 2 * dockInset, dockHeight);
    p.setBrush(white(0.14));
    p.drawRoundedRect(dock, dockRadius, dockRadius);
    const qreal inner = dock.width() - 2 * dockPadding;
    // Each icon has this much room on both sides, hence eight shares. At width 270 the inner width
    // is 218, so a share is (218 - 176) / 8 = 5.25 and neighbours stand 10.5 apart.
    const qreal around = (inner - 4 * dockIcon) / 8;
    p.setBrush(white(0.2));
    for (int i = 0; i < 4; ++i) {
        const qreal left = dock.left() + dockPadding + around + i * (dockIcon + 2 * around);
        p.drawRoundedRect(QRectF(left, dock.center().y() - dockIcon / 2, dockIcon, dockIcon), dockIconRadius,
                          dockIconRadius);
    }
}
