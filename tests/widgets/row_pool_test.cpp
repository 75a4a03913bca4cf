#include "widgets/row_pool.h"

#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>

namespace {

// Rows in a shown, active window, so that focus behaves as on screen; a row's key is its text.
class RowPoolTest : public ::testing::Test {
protected:
    void SetUp() override {
        window.resize(300, 400);
        window.show();
        window.activateWindow();
        (void)QTest::qWaitForWindowActive(&window);
    }
    QPushButton* make() {
        ++made;
        return new QPushButton(&window);
    }
    static QString keyOf(const QPushButton& row) { return row.text(); }
    // Hands the rows their keys as a list binds its items, and shows them.
    static void bind(const std::vector<QPushButton*>& rows, const std::vector<QString>& keys) {
        for (size_t at = 0; at < rows.size(); ++at) {
            rows[at]->setText(keys[at]);
            rows[at]->show();
        }
    }

    QWidget window;
    int made = 0;
    RowPool<QPushButton> pool{[this] { return make(); }};
};

}  // namespace

TEST_F(RowPoolTest, RowsInPlaceAreMadeOnlyBeyondTheMostEverInViewAndTheRestHidden) {
    bind(pool.take(3), {"a", "b", "c"});
    EXPECT_EQ(made, 3);
    const std::vector<QPushButton*> fewer = pool.take(1);
    bind(fewer, {"z"});
    EXPECT_EQ(made, 3);
    EXPECT_EQ(pool.shown(), QList<QPushButton*>{fewer[0]});
    bind(pool.take(4), {"a", "b", "c", "d"});
    EXPECT_EQ(made, 4);
    EXPECT_EQ(pool.shown().size(), 4);
}

TEST_F(RowPoolTest, KeyedRowsKeepTheirItemsAndTheFocusedRowIsNeverHandedAnother) {
    const auto first = pool.take(std::vector<QString>{"a", "b", "c"}, keyOf);
    bind(first, {"a", "b", "c"});
    first[0]->setFocus(Qt::TabFocusReason);
    ASSERT_TRUE(first[0]->hasFocus());

    // "b" and "c" stay in view, "a" scrolls out with the focus, "d" comes in.
    const auto next = pool.take(std::vector<QString>{"b", "c", "d"}, keyOf);
    EXPECT_EQ(next[0], first[1]);
    EXPECT_EQ(next[1], first[2]);
    EXPECT_NE(next[2], first[0]);   // a new row rather than the focused one
    EXPECT_EQ(made, 4);
    EXPECT_TRUE(first[0]->isHidden());
    bind(next, {"b", "c", "d"});

    // A row hidden and without focus is the spare for the next key new in view.
    window.setFocus();
    const auto after = pool.take(std::vector<QString>{"c", "e"}, keyOf);
    EXPECT_EQ(after[0], first[2]);
    EXPECT_EQ(after[1], first[0]);
    EXPECT_EQ(made, 4);

    bind(after, {"c", "e"});
    EXPECT_EQ(pool.shown().size(), 2);
}
