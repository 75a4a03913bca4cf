#include "theme/svg_path.h"

#include "theme/app_icons.h"

#include <gtest/gtest.h>

namespace {

QList<QPointF> points(const QPainterPath& path) {
    QList<QPointF> list;
    for (int i = 0; i < path.elementCount(); ++i) list << QPointF(path.elementAt(i));
    return list;
}

void expectNear(const QPointF& actual, const QPointF& expected, qreal tolerance = 1e-6) {
    EXPECT_NEAR(actual.x(), expected.x(), tolerance) << "x";
    EXPECT_NEAR(actual.y(), expected.y(), tolerance) << "y";
}

QPointF end(const QPainterPath& path) { return path.elementAt(path.elementCount() - 1); }

}  // namespace

TEST(ParseSvgPath, LinesAndTheirShortForms) {
    const struct {
        const char* data;
        QList<QPointF> points;
    } cases[] = {
        // A repeated move continues as a (relative) line.
        {"m17.5 6.5-11 11", {{17.5, 6.5}, {6.5, 17.5}}},
        {"M17.5 6.5 6.5 17.5", {{17.5, 6.5}, {6.5, 17.5}}},
        {"M12 7.8V12l3 1.8", {{12, 7.8}, {12, 12}, {15, 13.8}}},
        {"M1 2h3v4H0V1", {{1, 2}, {4, 2}, {4, 6}, {0, 6}, {0, 1}}},
        // A point starts a new number; exponents and leading points are numbers; commas and a
        // plus sign are separators.
        {"M1.5.5", {{1.5, 0.5}}},
        {"M-.5-1e1L2E-1,+3", {{-0.5, -10}, {0.2, 3}}},
        // After a close the current point is the subpath's start again.
        {"M2 2h4v4zl1 1", {{2, 2}, {6, 2}, {6, 6}, {2, 2}, {2, 2}, {3, 3}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.data);
        bool ok = false;
        const QPainterPath path = parseSvgPath(QString::fromLatin1(c.data), &ok);
        EXPECT_TRUE(ok);
        const QList<QPointF> actual = points(path);
        ASSERT_EQ(actual.size(), c.points.size());
        for (qsizetype i = 0; i < actual.size(); ++i) expectNear(actual[i], c.points[i]);
    }
}

TEST(ParseSvgPath, SmoothCurvesReflectTheLastControlPoint) {
    // cubic, then S: its first control point mirrors (10, 10) about (10, 0).
    const QPainterPath cubic = parseSvgPath(u"M0 0C0 10 10 10 10 0S20-10 20 0");
    ASSERT_EQ(cubic.elementCount(), 7);
    expectNear(cubic.elementAt(4), {10, -10});
    expectNear(cubic.elementAt(5), {20, -10});
    expectNear(end(cubic), {20, 0});

    // S with no cubic before it: the first control point is the current point.
    const QPainterPath lone = parseSvgPath(u"M5 5L6 6S8 8 9 9");
    expectNear(lone.elementAt(2), {6, 6});

    // Q then T: the implied control point mirrors (5, 10) about (10, 0); quadratics become cubics.
    const QPainterPath quad = parseSvgPath(u"M0 0Q5 10 10 0T20 0");
    expectNear(end(quad), {20, 0});
    expectNear(quad.pointAtPercent(0.75), {15, -5}, 0.3);
    // A line in between forgets the quadratic control point.
    const QPainterPath broken = parseSvgPath(u"M0 0Q5 10 10 0L12 0T20 0");
    for (int i = broken.elementCount() - 3; i < broken.elementCount(); ++i) EXPECT_EQ(broken.elementAt(i).y, 0);
}

TEST(ParseSvgPath, ArcsInEndpointForm) {
    // A relative arc: the end point is relative, the radii are not.
    const QPainterPath half = parseSvgPath(u"M3 20a6 6 0 0 1 12 0");
    expectNear(end(half), {15, 20});
    expectNear(half.pointAtPercent(0.5), {9, 14}, 0.05);   // the sweep runs over the top

    const QPainterPath under = parseSvgPath(u"M3 20a6 6 0 0 0 12 0");
    expectNear(under.pointAtPercent(0.5), {9, 26}, 0.05);

    // Radii too small to reach the end grow just enough: a half circle of radius 5.
    const QPainterPath grown = parseSvgPath(u"M0 0A1 1 0 0 1 10 0");
    expectNear(grown.pointAtPercent(0.5), {5, -5}, 0.05);

    // The large arc of a circle through two points goes the long way round.
    const QPainterPath large = parseSvgPath(u"M0 0A10 10 0 1 1 10 0");
    EXPECT_GT(large.length(), 3.14159 * 10);
    expectNear(end(large), {10, 0});

    // A rotated ellipse still ends exactly at its end point; zero radii draw a line.
    expectNear(end(parseSvgPath(u"M0 0A10 5 30 1 0 10 10")), {10, 10});
    const QPainterPath flat = parseSvgPath(u"M0 0A0 5 0 0 1 10 0");
    EXPECT_EQ(flat.elementCount(), 2);
    expectNear(end(flat), {10, 0});
}

TEST(ParseSvgPath, MalformedDataIsCutAndReported) {
    const struct {
        const char* data;
        int elements;
    } cases[] = {
        {"M1 2L3", 1},          // too few numbers: the path ends before the command
        {"5 5M1 1L2 2", 2},     // numbers before the first command are skipped
        {"M1 1L2 2Z3 3", 3},    // and so are numbers after a close
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.data);
        bool ok = true;
        const QPainterPath path = parseSvgPath(QString::fromLatin1(c.data), &ok);
        EXPECT_FALSE(ok);
        EXPECT_EQ(path.elementCount(), c.elements);
    }
}

TEST(AppIcons, EveryIconOfTheCatalogueParses) {
    const auto& all = AppIcons::all();
    EXPECT_EQ(all.size(), 79);
    QSet<QString> names;
    QSet<const IconSpec*> specs;
    for (const auto& [name, spec] : all) {
        SCOPED_TRACE(name);
        names.insert(QString::fromLatin1(name));
        specs.insert(spec);
        EXPECT_EQ(spec->viewBox, 24);
        ASSERT_FALSE(spec->shapes.empty());
        for (const IconShape& shape : spec->shapes) {
            if (const auto* path = std::get_if<IconPathShape>(&shape)) {
                SCOPED_TRACE(path->data.toStdString());
                bool ok = false;
                const QPainterPath parsed = parseSvgPath(path->data, &ok);
                EXPECT_TRUE(ok);
                EXPECT_TRUE(path->data.startsWith(u'M') || path->data.startsWith(u'm'));
                // Everything is drawn inside the view box.
                const QRectF bounds = parsed.controlPointRect();
                EXPECT_GE(bounds.left(), 0);
                EXPECT_GE(bounds.top(), 0);
                EXPECT_LE(bounds.right(), 24);
                EXPECT_LE(bounds.bottom(), 24);
            }
        }
    }
    EXPECT_EQ(names.size(), 79);
    EXPECT_EQ(specs.size(), 79);
}

TEST(AppIcons, StrokeWidthsByGroup) {
    QSet<QString> marks{"exclaim", "plus", "close", "minus", "chevronLeft", "chevronRight", "chevronUp",
                        "chevronDown", "arrowRight", "checkAll", "info", "lines", "grid"};
    QSet<QString> illustrations{"cube", "pulse", "megaphone", "stars"};
    for (const auto& [name, spec] : AppIcons::all()) {
        SCOPED_TRACE(name);
        const QString n = QString::fromLatin1(name);
        const qreal expected = n == "check" ? 2.0 : marks.contains(n) ? 1.8 : illustrations.contains(n) ? 1.5 : 1.7;
        EXPECT_EQ(spec->strokeWidth, expected);
    }
}
