/*
 * Checks two rows of selectable pills, one for the stream quality and one for its resolution. Each
 * row is built from a selection and a callback; the tests read labels and selection back through
 * pills() and click pills to see what the callback receives. Tests that click or measure text put
 * the rows into a window and wait until it is exposed, while the others read a row that is not
 * shown.
 */
#include "viewer/stream_pills.h"

#include "phones/stream_sizes.h"
#include "theme/app_text.h"

#include "support/accessible.h"

#include <QAccessible>
#include <QTest>
#include <gtest/gtest.h>

namespace {

QStringList labelsOf(const QList<QualityPill*>& pills) {
    QStringList labels;
    for (const QualityPill* pill : pills) labels.append(pill->text());
    return labels;
}

// Returns a list rather than a single label, so a row with no selection or with two selected pills
// is told apart from a correct one.
QStringList selectedOf(const QList<QualityPill*>& pills) {
    QStringList selected;
    for (const QualityPill* pill : pills) {
        if (pill->isSelected()) selected.append(pill->text());
    }
    return selected;
}

TEST(StreamQualityPills, TheHintSaysWhatTheModeDoes) {
    using Q = StreamQualityChoice;
    struct Case {
        Q mode;
        std::optional<StreamQualityChoice> current;
        const char* hint;
    };
    // The mode decides the sentence. A current quality is added only in automatic mode and only
    // when it is a concrete one: with Balanced running the hint ends in "Balanced now", while
    // Automatic or no value adds nothing. High with Data saver running still speaks of High.
    const Case cases[] = {
        {Q::automatic, std::nullopt, "Follows your connection"},
        {Q::automatic, Q(Q::automatic), "Follows your connection"},
        {Q::automatic, Q(Q::balanced), "Follows your connection · Balanced now"},
        {Q::high, Q(Q::dataSaver), "Stays at High until you change it"},
        {Q::dataSaver, std::nullopt, "Stays at Data saver until you change it"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.hint);
        StreamQualityPills pills(c.mode, c.current, {}, 34);
        EXPECT_EQ(pills.hintText(), QString::fromUtf8(c.hint));
        // The enum value serves as the index into the row, so the enumerators must stay in the
        // order of the pills. The selected pill follows the mode, not the current quality.
        EXPECT_EQ(selectedOf(pills.pills()), QStringList({labelsOf(pills.pills()).at(int(c.mode))}));
    }
}

TEST(StreamQualityPills, EveryPillReportsItsChoiceEvenTheSelectedOne) {
    QWidget window;
    QList<StreamQualityChoice> picked;
    // The window is the parent and deletes the row.
    auto* pills = new StreamQualityPills(StreamQualityChoice::high, std::nullopt, [&](StreamQualityChoice c) { picked.append(c); },
                                         34, &window);
    pills->setGeometry(0, 0, 360, 60);
    window.resize(360, 60);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    EXPECT_EQ(labelsOf(pills->pills()), QStringList({"Auto", "High", "Balanced", "Saver"}));
    // High is selected from the start, yet it stays enabled and must report its click like the
    // others, so four clicks give four entries.
    for (QualityPill* pill : pills->pills()) {
        EXPECT_TRUE(pill->isEnabled());
        QTest::mouseClick(pill, Qt::LeftButton, {}, pill->rect().center());
    }
    EXPECT_EQ(picked, QList<StreamQualityChoice>({StreamQualityChoice::automatic, StreamQualityChoice::high,
                                                  StreamQualityChoice::balanced, StreamQualityChoice::dataSaver}));
    // Equal widths, 6 apart.
    const QList<QualityPill*>& all = pills->pills();
    // QRect::right() is the last pixel inside the rectangle, so one is added to get the first
    // pixel after the pill.
    EXPECT_EQ(all[1]->x() - (all[0]->geometry().right() + 1), StreamQualityPills::gap);
    // 360 less three gaps of 6 leaves 342, and a quarter of that is 85.5, so whole-pixel widths
    // may differ by one.
    EXPECT_NEAR(all[0]->width(), all[3]->width(), 1);
    EXPECT_TRUE(test::findNamed(window, QStringLiteral("Quality: High")));
    // The selection must reach assistive technology too, and not just the drawing.
    EXPECT_TRUE(QAccessible::queryAccessibleInterface(all[1])->state().selected);
}

TEST(StreamQualityPills, ThePillsShareOneTypeSizeThatFitsTheLongest) {
    QWidget window;
    auto* pills = new StreamQualityPills(StreamQualityChoice::automatic, std::nullopt, {}, 32, &window);
    auto* sizes = new StreamResolutionPills(quickStreamSizes(), std::nullopt, {}, 32, &window);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    const qreal chip = AppText::chip().size;
    // The side panel's row, where "Balanced" is wider than its quarter, and a roomy one.
    for (const int width : {282, 420}) {
        SCOPED_TRACE(width);
        pills->setGeometry(0, 0, width, 60);
        sizes->setGeometry(0, 70, width, 32);
        // Handles the events pending from the new geometry before any text size is read.
        QCoreApplication::processEvents();
        QList<QualityPill*> all = pills->pills();
        all << sizes->pills();   // the row under it reads at the same size
        // The first pill is the yardstick for the whole combined list, so a single pill that
        // shrank alone fails the comparison.
        const qreal shared = all.front()->textSize();
        for (const QualityPill* pill : all) {
            SCOPED_TRACE(pill->text().toStdString());
            EXPECT_DOUBLE_EQ(pill->textSize(), shared);
            // At the shared size each label has to fit between the borders. With a width of 282
            // and three gaps of 6, a pill is (282 - 18) / 4 = 66 wide.
            EXPECT_LT(AppText::chip().withSize(shared).advance(pill->text()), pill->width() - 2 * QualityPill::borderWidth);
        }
        // The narrow row has to shrink its text, but not below 10.5; the wide one must return to
        // the full chip size, so an earlier shrink may not stick.
        if (width == 282) {
            EXPECT_LT(shared, chip);
            EXPECT_GE(shared, 10.5);   // still read at a glance
        } else {
            EXPECT_DOUBLE_EQ(shared, chip);
        }
    }
}

TEST(StreamResolutionPills, TheStoredWidthSelectsItsSize) {
    const QList<StreamSize> sizes = quickStreamSizes();
    StreamResolutionPills none(sizes, std::nullopt, {}, 34);
    EXPECT_EQ(labelsOf(none.pills()), QStringList({"240p", "480p", "720p", "1080p"}));
    EXPECT_TRUE(selectedOf(none.pills()).isEmpty());
    // The stored width has to match a size exactly. 720 selects 720p, while 600 lies between two
    // sizes and selects nothing instead of the nearest one.
    StreamResolutionPills stored(sizes, 720, {}, 34);
    EXPECT_EQ(selectedOf(stored.pills()), QStringList({"720p"}));
    StreamResolutionPills odd(sizes, 600, {}, 34);
    EXPECT_TRUE(selectedOf(odd.pills()).isEmpty());
    // The row shows just the sizes it is given: mid(1, 2) keeps the second and third.
    StreamResolutionPills two(sizes.mid(1, 2), 480, {}, 34);
    EXPECT_EQ(labelsOf(two.pills()), QStringList({"480p", "720p"}));
}

TEST(StreamResolutionPills, ATapReportsBothSidesOfItsSize) {
    QWidget window;
    const QList<StreamSize> sizes = quickStreamSizes();
    // Stays empty until the callback runs, which tells a missing call apart from a wrong size.
    std::optional<std::pair<int, int>> picked;
    auto* pills = new StreamResolutionPills(sizes, 720, [&](int shortSide, int longSide) { picked = {shortSide, longSide}; }, 32, &window);
    pills->setGeometry(0, 0, 360, 32);
    window.resize(360, 32);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    ASSERT_TRUE(test::findNamed(window, QStringLiteral("Resolution: Stream at 720p")));
    // Index 2 is 720p, which is already selected, so this also shows that tapping the selected
    // size reports it again.
    QWidget* pill = pills->pills().at(2);
    QTest::mouseClick(pill, Qt::LeftButton, {}, pill->rect().center());
    ASSERT_TRUE(picked);
    // A size's width is its short side and its height the long one; swapping the callback's
    // arguments would fail here.
    EXPECT_EQ(picked->first, sizes.at(2).width);
    EXPECT_EQ(picked->second, sizes.at(2).height);
}

}  // namespace
