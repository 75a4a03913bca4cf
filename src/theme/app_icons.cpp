/*
 * Defines the icon drawings as constants on a 24-unit square, then lists them by name. Small
 * helpers turn path strings, circles and rectangles into shapes marked stroke, fill or knockout,
 * and icon() bundles them with a stroke width. Shape order matters where a knockout must hide what
 * came before it. The constants are built during start-up, so another file's start-up code may
 * take their addresses but should not count on their contents.
 */
#include "theme/app_icons.h"

// Our own drawings. Arc flags always stand apart: the parser reads "01" as one number.

namespace {

IconShape sp(const char* data) { return IconPathShape{IconPaint::stroke, QString::fromLatin1(data)}; }
IconShape fp(const char* data) { return IconPathShape{IconPaint::fill, QString::fromLatin1(data)}; }
IconShape sc(qreal cx, qreal cy, qreal r) { return IconCircleShape{IconPaint::stroke, cx, cy, r}; }
IconShape fc(qreal cx, qreal cy, qreal r) { return IconCircleShape{IconPaint::fill, cx, cy, r}; }
// A knockout goes after the lines it hides and before the outline of the same size.
IconShape kc(qreal cx, qreal cy, qreal r) { return IconCircleShape{IconPaint::knockout, cx, cy, r}; }
// x and y give the top-left corner, r the corner radius. The phone's 6.5 + 11 leaves 6.5 on the
// right, so it sits centred.
IconShape sr(qreal x, qreal y, qreal w, qreal h, qreal r) { return IconRectShape{IconPaint::stroke, x, y, w, h, r}; }
IconShape kr(qreal x, qreal y, qreal w, qreal h, qreal r) { return IconRectShape{IconPaint::knockout, x, y, w, h, r}; }

IconSpec icon(qreal strokeWidth, std::vector<IconShape> shapes) { return IconSpec{std::move(shapes), 24, strokeWidth}; }

constexpr qreal mark = 1.8;          // marks, chevrons and arrows
constexpr qreal line = 1.7;          // everything else
constexpr qreal illustration = 1.5;  // the four illustration icons

// Traced: (4, 9.5), (4, 14.5), (7.5, 14.5), (12, 18.5), (12, 5.5), (7.5, 9.5) and back. Four sound
// icons share it and keep their own marks to the right of x = 15.
const char* const speaker = "M4 9.5v5h3.5l4.5 4v-13l-4.5 4Z";

}  // namespace

// The dot's diameter, 2 * 0.9, equals the 1.8 stroke, so dot and bar are equally thick.
const IconSpec AppIcons::exclaim = icon(mark, {sp("M12 5v9"), fc(12, 17.8, 0.9)});
// A leading m is absolute and the pairs after it are relative lines: (5, 12.5), then (10, 17.5),
// then the absolute (19.5, 8).
const IconSpec AppIcons::check = icon(2.0, {sp("m5 12.5 5 5L19.5 8")});
const IconSpec AppIcons::plus = icon(mark, {sp("M12 5v14"), sp("M5 12h14")});
const IconSpec AppIcons::minus = icon(mark, {sp("M5 12h14")});
// A minus sign also separates numbers: 6.5-11 is 6.5 and then -11, which takes the second stroke
// from (17.5, 6.5) to (6.5, 17.5).
const IconSpec AppIcons::close = icon(mark, {sp("m6.5 6.5 11 11"), sp("m17.5 6.5-11 11")});
// The chevrons are mirror pairs about 12: left runs (15, 5), (8, 12), (15, 19), and right has 24
// minus each x. Change a pair together.
const IconSpec AppIcons::chevronLeft = icon(mark, {sp("m15 5-7 7 7 7")});
const IconSpec AppIcons::chevronRight = icon(mark, {sp("m9 5 7 7-7 7")});
const IconSpec AppIcons::chevronUp = icon(mark, {sp("m5 15 7-7 7 7")});
const IconSpec AppIcons::chevronDown = icon(mark, {sp("m5 9 7 7 7-7")});
const IconSpec AppIcons::arrowRight = icon(mark, {sp("M4.5 12h15"), sp("m13 5.5 6.5 6.5-6.5 6.5")});
const IconSpec AppIcons::checkAll = icon(mark, {sp("m2.5 12.8 4.2 4.2 8.8-9.5"), sp("m12.2 16.2.8.8 8.8-9.5")});
const IconSpec AppIcons::info = icon(mark, {sc(12, 12, 9), sp("M12 11v5.5"), fc(12, 7.8, 0.9)});
const IconSpec AppIcons::help =
    icon(line, {sc(12, 12, 9), sp("M9.6 9.6a2.5 2.5 0 0 1 4.8.8c0 1.7-2.4 2.1-2.4 3.7"), fc(12, 17.1, 0.9)});
const IconSpec AppIcons::phone = icon(line, {sr(6.5, 2.5, 11, 19, 3.2), fc(12, 5.6, 0.9)});
// The rear phone is an open line from (15.5, 3) to (18, 19). It stays clear of the front one,
// whose right edge is at x = 13.5, so no knockout is needed.
const IconSpec AppIcons::phones = icon(line, {
    sp("M15.5 3h2.5a2.5 2.5 0 0 1 2.5 2.5v11A2.5 2.5 0 0 1 18 19"),
    sr(3.5, 5, 10, 16.5, 2.6),
    fc(8.5, 7.9, 0.8),
});
const IconSpec AppIcons::people = icon(line, {
    sc(9, 8, 3.2),
    sp("M3 19.5a6 6 0 0 1 12 0"),
    sp("M15.5 4.9a3.2 3.2 0 0 1 0 6.2"),
    sp("M17.5 13.8a6 6 0 0 1 3.5 5.7"),
});
// The shoulders are a half circle of radius 7 from (5, 20) to (19, 20). Sweep flag 1 takes it over
// the top, up to y = 13, just below the head's edge at 11.8.
const IconSpec AppIcons::person = icon(line, {sc(12, 8, 3.8), sp("M5 20a7 7 0 0 1 14 0")});
const IconSpec AppIcons::clock = icon(line, {sc(12, 12, 7.5), sp("M12 7.8V12l3 1.8")});
const IconSpec AppIcons::calendar =
    icon(line, {sr(3.5, 5, 17, 15.5, 2.5), sp("M3.5 10h17"), sp("M8 3v4"), sp("M16 3v4")});
const IconSpec AppIcons::shield = icon(line, {sp("M12 3 19.5 6v5.5c0 4.6-3.2 8.1-7.5 9.5-4.3-1.4-7.5-4.9-7.5-9.5V6Z")});
const IconSpec AppIcons::lock =
    icon(line, {sr(5, 10.5, 14, 10, 2.5), sp("M8 10.5v-3a4 4 0 0 1 8 0v3"), fc(12, 15.5, 1.2)});
const IconSpec AppIcons::key = icon(line, {sc(8, 12, 4), sp("M12 12h8.5"), sp("M17.5 12v3"), sp("M20.5 12v2.5")});
// Large-arc flag 1 with sweep flag 0 takes the long way round underneath, leaving the gap between
// x = 7.2 and 16.8 for the bar.
const IconSpec AppIcons::power = icon(line, {sp("M12 3.5v8"), sp("M7.2 6.8a7.5 7.5 0 1 0 9.6 0")});
// The arc ends at (17.3, 6.7), inside the filled arrowhead, which covers the end of the line.
const IconSpec AppIcons::restart =
    icon(line, {sp("M19.1 14.5a7.5 7.5 0 1 1-1.8-7.8"), fp("M19.1 8.5 18 4 14.6 7.4Z")});
// The second arc and arrowhead are the first pair turned half round the centre: (19.5, 9.5)
// becomes (4.5, 14.5). Each arrowhead's corner sits on the start of its arc, so move them
// together.
const IconSpec AppIcons::refresh = icon(line, {
    sp("M19.5 9.5a8 8 0 0 0-14.3-1.3"),
    sp("M4.5 14.5a8 8 0 0 0 14.3 1.3"),
    sp("M19.5 4.5v5h-5"),
    sp("M4.5 19.5v-5h5"),
});
const IconSpec AppIcons::trash = icon(line, {
    sp("M4.5 6.5h15"),
    sp("M9.5 6.5v-2h5v2"),
    sp("m6.5 6.5.8 12.4a2 2 0 0 0 2 1.6h5.4a2 2 0 0 0 2-1.6l.8-12.4"),
    sp("M10 10.5v6"),
    sp("M14 10.5v6"),
});
// The shaft stops at y = 15, half a unit before the tip at 15.5, where the head's own stroke
// covers its end.
const IconSpec AppIcons::download = icon(line, {sp("M12 4v11"), sp("m7 10.5 5 5 5-5"), sp("M5 19.5h14")});
const IconSpec AppIcons::upload = icon(line, {sp("M12 15.5v-11"), sp("m7 9 5-5 5 5"), sp("M5 19.5h14")});
const IconSpec AppIcons::install =
    icon(line, {sr(3.5, 3.5, 17, 17, 4), sp("M12 7.5v8"), sp("m8.5 12 3.5 3.5 3.5-3.5")});
const IconSpec AppIcons::folder =
    icon(line, {sp("M3.5 7a2 2 0 0 1 2-2h4l2 2.5h7a2 2 0 0 1 2 2v8a2 2 0 0 1-2 2h-13a2 2 0 0 1-2-2Z")});
const IconSpec AppIcons::document = icon(line, {
    sp("M14 3.5H7.5a2 2 0 0 0-2 2v13a2 2 0 0 0 2 2h9a2 2 0 0 0 2-2V8Z"),
    sp("M14 3.5V8h4.5"),
});
const IconSpec AppIcons::image =
    icon(line, {sr(3.5, 4.5, 17, 15, 2.5), sc(9, 9.5, 1.6), sp("m4 17.5 5-5 4 4 2.5-2.5 4.5 4.5")});
const IconSpec AppIcons::music = icon(line, {sp("M9 17.5v-12l10-2v12"), sc(6.5, 17.5, 2.5), sc(16.5, 15.5, 2.5)});
// Eight teeth of four absolute points each, clockwise from the top. Adjacent literals join with
// nothing between them, so each new piece has to begin with its L to keep the numbers apart.
const IconSpec AppIcons::settings = icon(line, {
    sp("M10.1 5L10.5 2.8L13.5 2.8L13.9 5L15.6 5.8L17.5 4.5L19.5 6.5L18.2 8.4L19 10.1L21.2 10.5L21.2 13.5L19 13.9"
       "L18.2 15.6L19.5 17.5L17.5 19.5L15.6 18.2L13.9 19L13.5 21.2L10.5 21.2L10.1 19L8.4 18.2L6.5 19.5L4.5 17.5"
       "L5.8 15.6L5 13.9L2.8 13.5L2.8 10.5L5 10.1L5.8 8.4L4.5 6.5L6.5 4.5L8.4 5.8Z"),
    sc(12, 12, 3),
});
// For each slider the rail comes first, the knockout hides it under the knob and the ring goes on
// top. Swapping the last two would let the knockout eat into the ring.
const IconSpec AppIcons::sliders = icon(line, {
    sp("M4 8.5h16"), kc(15, 8.5, 2.3), sc(15, 8.5, 2.3),
    sp("M4 15.5h16"), kc(9, 15.5, 2.3), sc(9, 15.5, 2.3),
});
// The short line runs from edge to edge of the shaft: (13.5, 7) lies on the side where x + y =
// 20.5, and (17, 10.5) on the side where it is 27.5.
const IconSpec AppIcons::edit = icon(line, {
    sp("M4.5 19.5l1-4.5L15.5 5a2.1 2.1 0 0 1 3 0l.5.5a2.1 2.1 0 0 1 0 3L9 18.5Z"),
    sp("m13.5 7 3.5 3.5"),
});
const IconSpec AppIcons::sparkle = icon(line, {
    sp("M10 3.5c.6 3.6 2.4 5.4 6 6-3.6.6-5.4 2.4-6 6-.6-3.6-2.4-5.4-6-6 3.6-.6 5.4-2.4 6-6Z"),
    sp("M18 14c.3 1.7 1.1 2.5 2.8 2.8-1.7.3-2.5 1.1-2.8 2.8-.3-1.7-1.1-2.5-2.8-2.8 1.7-.3 2.5-1.1 2.8-2.8Z"),
});
// The clip spans y = 2.8 to 6.4, across the board's top edge at 4.5, so its knockout comes between
// the two outlines.
const IconSpec AppIcons::clipboard =
    icon(line, {sr(5, 4.5, 14, 16.5, 2.5), kr(8.5, 2.8, 7, 3.6, 1.2), sr(8.5, 2.8, 7, 3.6, 1.2)});
// The rear sheet is left open: it ends on the front sheet's top edge at (15.5, 8.5) and left edge
// at (8.5, 15.5), so no line crosses the front sheet.
const IconSpec AppIcons::copy = icon(line, {
    sr(8.5, 8.5, 12, 12, 2.5),
    sp("M15.5 8.5V6A2.5 2.5 0 0 0 13 3.5H6A2.5 2.5 0 0 0 3.5 6v7A2.5 2.5 0 0 0 6 15.5h2.5"),
});
const IconSpec AppIcons::card = icon(line, {sr(3, 5.5, 18, 13, 2.5), sp("M3 10h18"), sp("M6.5 15h4")});
const IconSpec AppIcons::wallet = icon(line, {
    sr(3.5, 6, 17, 13.5, 2.5),
    sp("M20.5 10.5h-4a2 2 0 0 0 0 4h4"),
    sp("M6.5 6 15 3.5l1 2.5"),
});
const IconSpec AppIcons::tag = icon(line, {
    sp("M3.5 12.2V4.5a1 1 0 0 1 1-1h7.7l8.3 8.3a1.5 1.5 0 0 1 0 2.1l-6.6 6.6a1.5 1.5 0 0 1-2.1 0Z"),
    fc(8, 8, 1.3),
});
const IconSpec AppIcons::link = icon(line, {
    sp("M10 14a4 4 0 0 0 5.7 0l3-3a4 4 0 0 0-5.7-5.7l-1 1"),
    sp("M14 10a4 4 0 0 0-5.7 0l-3 3a4 4 0 0 0 5.7 5.7l1-1"),
});
const IconSpec AppIcons::send = icon(line, {sp("M20.5 3.5 10.5 13.5"), sp("M20.5 3.5 14 20.5l-3.5-7-7-3.5Z")});
const IconSpec AppIcons::flag = icon(line, {sp("M5.5 21V4"), sp("M5.5 4.5h12L15 9l2.5 4.5h-12")});
const IconSpec AppIcons::bell = icon(line, {sp("M6 16.5V11a6 6 0 0 1 12 0v5.5l1.5 2h-15Z"), sp("M10 21h4")});
const IconSpec AppIcons::chat = icon(line, {
    sp("M6.5 4h11A2.5 2.5 0 0 1 20 6.5v8a2.5 2.5 0 0 1-2.5 2.5H11l-5 3.5V17A2.5 2.5 0 0 1 4 14.5v-8A2.5 2.5 0 0 1 6.5 4Z"),
});
const IconSpec AppIcons::headset = icon(line, {
    sp("M4 15v-3a8 8 0 0 1 16 0v3"),
    sr(3.5, 13.5, 4, 6, 1.5),
    sr(16.5, 13.5, 4, 6, 1.5),
});
const IconSpec AppIcons::book = icon(line, {
    sp("M12 6.5C10 5 7 4.5 3.5 5v13c3.5-.5 6.5 0 8.5 1.5 2-1.5 5-2 8.5-1.5V5C17 4.5 14 5 12 6.5Z"),
    sp("M12 6.5v13"),
});
// On the diagonal the ring's edge is at 10.5 + 6.5 * 0.707, about 15.1. The handle starts at 15.5,
// near enough for the strokes to meet.
const IconSpec AppIcons::search = icon(line, {sc(10.5, 10.5, 6.5), sp("m15.5 15.5 5 5")});
const IconSpec AppIcons::filter = icon(line, {sp("M4 5h16l-6 7.5v6L10 20v-7.5Z")});
const IconSpec AppIcons::lines = icon(mark, {sp("M4 6.5h16"), sp("M4 12h16"), sp("M4 17.5h10")});
const IconSpec AppIcons::grid = icon(mark, {
    sr(4, 4, 6.5, 6.5, 1.5), sr(13.5, 4, 6.5, 6.5, 1.5),
    sr(4, 13.5, 6.5, 6.5, 1.5), sr(13.5, 13.5, 6.5, 6.5, 1.5),
});
const IconSpec AppIcons::moreVertical = icon(line, {fc(12, 5.5, 1.6), fc(12, 12, 1.6), fc(12, 18.5, 1.6)});
const IconSpec AppIcons::popOut = icon(line, {
    sp("M14 4h6v6"), sp("m20 4-6.5 6.5"),
    sp("M10 20H4v-6"), sp("m4 20 6.5-6.5"),
});

const IconSpec AppIcons::expand = icon(line, {
    sp("M15 4h5v5"), sp("m20 4-5.5 5.5"),
    sp("M9 4H4v5"), sp("m4 4 5.5 5.5"),
    sp("M15 20h5v-5"), sp("m20 20-5.5-5.5"),
    sp("M9 20H4v-5"), sp("m4 20 5.5-5.5"),
});
// The same four corner brackets appear in scan; only the mark in the middle differs.
const IconSpec AppIcons::screenshot = icon(line, {
    sp("M4 8.5V6a2 2 0 0 1 2-2h2.5"),
    sp("M15.5 4H18a2 2 0 0 1 2 2v2.5"),
    sp("M20 15.5V18a2 2 0 0 1-2 2h-2.5"),
    sp("M8.5 20H6a2 2 0 0 1-2-2v-2.5"),
    fc(12, 12, 2.2),
});
const IconSpec AppIcons::scan = icon(line, {
    sp("M4 8.5V6a2 2 0 0 1 2-2h2.5"),
    sp("M15.5 4H18a2 2 0 0 1 2 2v2.5"),
    sp("M20 15.5V18a2 2 0 0 1-2 2h-2.5"),
    sp("M8.5 20H6a2 2 0 0 1-2-2v-2.5"),
    sp("M7 12h10"),
});
// S takes pairs of control point and end point. Where the two are equal, as at (21.5, 12), the
// curve comes to a sharp corner.
const IconSpec AppIcons::eye = icon(line, {sp("M2.5 12S6 5.5 12 5.5 21.5 12 21.5 12 18 18.5 12 18.5 2.5 12 2.5 12Z"), sc(12, 12, 3)});
const IconSpec AppIcons::eyeOff = icon(line, {
    sp("m4 4 16 16"),
    sp("M9.9 5.8A9.6 9.6 0 0 1 12 5.5c6 0 9.5 6.5 9.5 6.5a16 16 0 0 1-2.6 3.4"),
    sp("M6.4 7.6C3.9 9.3 2.5 12 2.5 12S6 18.5 12 18.5c1.7 0 3.2-.5 4.5-1.2"),
    sp("M10 10a3 3 0 0 0 4 4"),
});
const IconSpec AppIcons::swap = icon(line, {
    sp("M4 8h15"), sp("m15.5 4.5 3.5 3.5-3.5 3.5"),
    sp("M20 16H5"), sp("m8.5 12.5-3.5 3.5 3.5 3.5"),
});
const IconSpec AppIcons::signOut = icon(line, {
    sp("M14 4.5H6.5a2 2 0 0 0-2 2v11a2 2 0 0 0 2 2H14"),
    sp("M10 12h10.5"),
    sp("m17 8.5 3.5 3.5-3.5 3.5"),
});
const IconSpec AppIcons::soundOn = icon(line, {sp(speaker), sp("M15.5 9a4 4 0 0 1 0 6"), sp("M18 6.5a7.5 7.5 0 0 1 0 11")});
const IconSpec AppIcons::soundOff = icon(line, {sp(speaker), sp("m16 9.5 5 5"), sp("m21 9.5-5 5")});
const IconSpec AppIcons::volumeUp = icon(line, {sp(speaker), sp("M15.5 12h5"), sp("M18 9.5v5")});
const IconSpec AppIcons::volumeDown = icon(line, {sp(speaker), sp("M15.5 12h5")});
const IconSpec AppIcons::rotate = icon(line, {
    sr(8.5, 6, 7, 12, 1.8),
    sp("M4 9.5a8.5 8.5 0 0 1 5.5-5.7"),
    sp("m7.6 2.8 1.9 1-.9 2"),
    sp("M20 14.5a8.5 8.5 0 0 1-5.5 5.7"),
    sp("m16.4 21.2-1.9-1 .9-2"),
});
const IconSpec AppIcons::keyboard = icon(line, {
    sr(2.5, 6, 19, 12, 2.5),
    fc(6.5, 10, 0.8), fc(9.25, 10, 0.8), fc(12, 10, 0.8), fc(14.75, 10, 0.8), fc(17.5, 10, 0.8),
    sp("M8.5 14.5h7"),
});
const IconSpec AppIcons::wifi = icon(line, {
    sp("M2.5 9a14 14 0 0 1 19 0"),
    sp("M5.5 12.5a9.5 9.5 0 0 1 13 0"),
    sp("M8.7 15.8a4.8 4.8 0 0 1 6.6 0"),
    fc(12, 19, 1.2),
});
const IconSpec AppIcons::location = icon(line, {sp("M12 21s-6.5-6-6.5-11a6.5 6.5 0 0 1 13 0c0 5-6.5 11-6.5 11Z"), sc(12, 10, 2.3)});
// The pins are 3 units long and meet the body's edges at 6.5 and 17.5. Their offsets, 9.5 and
// 14.5, line up with the inner square's sides.
const IconSpec AppIcons::chip = icon(line, {
    sr(6.5, 6.5, 11, 11, 2), sr(9.5, 9.5, 5, 5, 1),
    sp("M9.5 3.5v3"), sp("M14.5 3.5v3"), sp("M9.5 17.5v3"), sp("M14.5 17.5v3"),
    sp("M3.5 9.5h3"), sp("M3.5 14.5h3"), sp("M17.5 9.5h3"), sp("M17.5 14.5h3"),
});
// The outline mirrors about x = 12, with the grips at (21.8, 15.2) and (2.2, 15.2), so an edit to
// one half needs its counterpart in the other.
const IconSpec AppIcons::gamepad = icon(line, {
    sp("M7.5 7h9a4.5 4.5 0 0 1 4.4 3.6l.9 4.6a2.5 2.5 0 0 1-4.3 2.2L15.5 15h-7l-2 2.4a2.5 2.5 0 0 1-4.3-2.2l.9-4.6A4.5 4.5 0 0 1 7.5 7Z"),
    sp("M8 9.5v3"), sp("M6.5 11h3"),
    fc(15.5, 10.3, 0.9), fc(17, 12.3, 0.9),
});
const IconSpec AppIcons::cloud = icon(line, {sp("M7 18.5a4.5 4.5 0 0 1-.6-9A6 6 0 0 1 18 9a4.8 4.8 0 0 1-.5 9.5Z")});
// The body repeats the rectangle of phone, so the two icons line up when one replaces the other.
const IconSpec AppIcons::phoneReset = icon(line, {
    sr(6.5, 2.5, 11, 19, 3.2),
    sp("M14.6 13.2a2.8 2.8 0 1 1-.5-3"),
    sp("M14.4 7.9v2.4H12"),
});
// Each blade starts 1.8 across and 1.8 up from its ring's centre, about 2.55 away, which puts it
// on the ring of radius 2.5.
const IconSpec AppIcons::cut = icon(line, {sc(6.5, 17.5, 2.5), sc(17.5, 17.5, 2.5), sp("M8.3 15.7 18 4"), sp("M15.7 15.7 6 4")});
// The three inner edges meet at (12, 11.8) and end on corners of the outline: (4, 7.3), (20, 7.3)
// and (12, 21.2).
const IconSpec AppIcons::cube = icon(illustration, {
    sp("M12 2.8 20 7.3v9.4l-8 4.5-8-4.5V7.3Z"),
    sp("m4 7.3 8 4.5 8-4.5"),
    sp("M12 11.8v9.4"),
});
const IconSpec AppIcons::pulse = icon(illustration, {sp("M2.5 12h4L9 6l4.5 12L16 12h5.5")});
const IconSpec AppIcons::megaphone = icon(illustration, {
    sp("M4 10v4a1 1 0 0 0 1 1h2.5l8 4.5v-15l-8 4.5H5a1 1 0 0 0-1 1Z"),
    sp("m8 15 1 5h2.5l-1-4.2"),
    sp("M19 9.5a3 3 0 0 1 0 5"),
});
const IconSpec AppIcons::stars = icon(illustration, {
    sp("M8.5 4c.7 3.4 2.1 4.8 5.5 5.5-3.4.7-4.8 2.1-5.5 5.5-.7-3.4-2.1-4.8-5.5-5.5 3.4-.7 4.8-2.1 5.5-5.5Z"),
    sp("M17 13.5c.4 2 1.3 2.9 3.3 3.3-2 .4-2.9 1.3-3.3 3.3-.4-2-1.3-2.9-3.3-3.3 2-.4 2.9-1.3 3.3-3.3Z"),
    fc(18, 5.5, 1),
});

// The list is built on the first call and holds pointers to the constants, not copies. ICON makes
// the text and the address from one name, so they cannot disagree. A new icon needs an entry here
// as well as its definition, or it will be absent from the list.
const QList<std::pair<const char*, const IconSpec*>>& AppIcons::all() {
    static const QList<std::pair<const char*, const IconSpec*>> list{
#define ICON(name) {#name, &AppIcons::name}
        ICON(exclaim), ICON(check), ICON(plus), ICON(minus), ICON(close), ICON(chevronLeft), ICON(chevronRight),
        ICON(chevronUp), ICON(chevronDown), ICON(arrowRight), ICON(checkAll), ICON(info), ICON(help), ICON(phone),
        ICON(phones), ICON(people), ICON(person), ICON(clock), ICON(calendar), ICON(shield), ICON(lock), ICON(key),
        ICON(power), ICON(restart), ICON(refresh), ICON(trash), ICON(download), ICON(upload), ICON(install),
        ICON(folder), ICON(document), ICON(image), ICON(music), ICON(settings), ICON(sliders), ICON(edit),
        ICON(sparkle), ICON(clipboard), ICON(copy), ICON(card), ICON(wallet), ICON(tag), ICON(link), ICON(send),
        ICON(flag), ICON(bell), ICON(chat), ICON(headset), ICON(book), ICON(search), ICON(filter), ICON(lines),
        ICON(grid), ICON(moreVertical), ICON(popOut), ICON(expand), ICON(screenshot), ICON(scan), ICON(eye), ICON(eyeOff),
        ICON(swap), ICON(signOut), ICON(soundOn), ICON(soundOff), ICON(volumeUp), ICON(volumeDown), ICON(rotate),
        ICON(keyboard), ICON(wifi), ICON(location), ICON(chip), ICON(gamepad), ICON(cloud), ICON(phoneReset),
        ICON(cut), ICON(cube), ICON(pulse), ICON(megaphone), ICON(stars),
#undef ICON
    };
    return list;
}
