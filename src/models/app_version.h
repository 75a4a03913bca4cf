#pragma once

#include <QList>
#include <QString>

// Version texts compared as dotted numbers against the running application's version.
class AppVersion {
public:
    static QString current();   // the running version, a build setting

    // Begins, after optional white space, with a decimal digit: "1.13" is one, "v1.13" is not.
    static bool isVersion(QStringView text);
    // Each "."-separated piece, trimmed, as the number its leading digits form (0 without
    // any): "2-beta" gives 2. Numbers too long for 64 bits are held at the largest.
    static QList<qint64> parts(QStringView text);

    // Whether the running version is below `other`.
    static bool isBelow(QStringView other) { return isBelow(current(), other); }
    // Missing positions count as 0, so 1.12.73.0 equals 1.12.73. False when either is empty
    // or not a version.
    static bool isBelow(QStringView running, QStringView other);
};
