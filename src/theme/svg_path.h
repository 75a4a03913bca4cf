#pragma once

#include <QPainterPath>
#include <QStringView>

// Builds a path from SVG path data: M L H V C S Q T A Z, upper case absolute and lower case
// relative. Numbers may start with a point or carry an exponent; "1.5.5" reads as 1.5 and .5;
// arc flags must stand apart ("a6 6 0 0 1 12 0").
//
// Path data is constant data of the client, so malformed data is a programming error: the
// path is cut where the data goes wrong, and `ok` (when given) turns false. Numbers before
// the first command or after a close command are skipped the same way.
QPainterPath parseSvgPath(QStringView data, bool* ok = nullptr);
