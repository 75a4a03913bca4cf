/*
 * Tests that the install row takes up no room when there is nothing to offer, and that its flag
 * chooses between the two separators of its style.
 */
#include "widgets/install_app_row.h"

#include <QApplication>
#include <QLabel>
#include <QVBoxLayout>
#include <QWidget>
#include <gtest/gtest.h>

namespace {

// Finds a hidden row as well, since findChildren ignores visibility. Returns null when no row has
// the name.
InstallAppRow* byName(QWidget& root) {
    for (auto* widget : root.findChildren<InstallAppRow*>()) {
        if (widget->accessibleName() == u"Install the app") return widget;
    }
    return nullptr;
}

}  // namespace

TEST(InstallAppRow, WithoutAnOfferTakesNoSpaceSeparatorIncluded) {
    for (const bool ruled : {true, false}) {
        SCOPED_TRACE(ruled);
        QWidget column;
        auto* layout = new QVBoxLayout(&column);
        // Without margins or spacing, a gap between the labels could only come from the row.
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSpacing(0);
        auto* above = new QLabel(QStringLiteral("Above"));
        auto* below = new QLabel(QStringLiteral("Below"));
        layout->addWidget(above);
        layout->addWidget(new InstallAppRow(ruled));
        layout->addWidget(below);
        layout->addStretch();
        column.resize(400, 300);
        column.show();
        QApplication::processEvents();

        InstallAppRow* row = byName(column);
        ASSERT_NE(row, nullptr);
        EXPECT_EQ(row->offer(), InstallOffer::none);
        EXPECT_FALSE(row->isVisible());
        EXPECT_EQ(row->height(), 0);
        // bottom() is the last pixel line inside: a label at 0 and 20 high ends at 19, and its
        // neighbour starts at 20.
        EXPECT_EQ(below->geometry().top(), above->geometry().bottom() + 1);   // nothing between them
    }
}

TEST(InstallAppRow, TheFlagPicksTheSeparatorOfTheGivenStyle) {
    // The rows refer to this style, as the address checks below show, so it must outlive them.
    style::InstallAppRow st;
    style::Hairline plain{.thickness = 3};
    st.plain = &plain;
    st.ruled.thickness = 2;
    const InstallAppRow ruledRow(true, nullptr, st);
    const InstallAppRow plainRow(false, nullptr, st);
    EXPECT_EQ(&ruledRow.separator(), &st.ruled);
    EXPECT_EQ(&plainRow.separator(), &plain);
    EXPECT_EQ(InstallAppRow(false).separator().thickness, style::Hairline::standard().thickness);
}
