#include "widgets/auth_footer_link.h"
#include "widgets/google_g.h"
#include "widgets/or_divider.h"
#include "widgets/platform_auth_button.h"

#include "theme/app_colors.h"

#include <QTest>
#include <gtest/gtest.h>

TEST(PlatformAuthButton, ANarrowColumnCutsTheLabelAndKeepsTheMarkWhole) {
    int taps = 0;
    PlatformAuthButton button(&AppColors::surface1, &AppColors::textPrimary, 48, 14.5, [&] { ++taps; });
    button.resize(400, 48);
    EXPECT_EQ(button.shownText(), QStringLiteral("Continue with Google"));
    button.resize(120, 48);
    EXPECT_TRUE(button.shownText().endsWith(QChar(0x2026))) << button.shownText().toStdString();
    EXPECT_EQ(button.markRect().size(), QSizeF(GoogleG::size, GoogleG::size));
    EXPECT_GE(button.markRect().left(), 0);
    EXPECT_LE(button.markRect().right(), button.width());
    button.show();
    QTest::mouseClick(&button, Qt::LeftButton, {}, button.rect().center());
    EXPECT_EQ(taps, 1);
}

TEST(AuthFooterLink, APressOnTheLeadTextFollowsTheLink) {
    int taps = 0;
    AuthFooterLink footer(QStringLiteral("New to Orvane Cloud? "), QStringLiteral("Create account"), [&] { ++taps; });
    footer.resize(400, footer.sizeHint().height());
    footer.show();
    QWidget* target = footer.target();
    const QPoint lead(target->width() / 6, target->height() / 2);   // over the lead text
    QTest::mouseClick(target, Qt::LeftButton, {}, lead);
    QTest::mouseClick(target, Qt::LeftButton, {}, QPoint(target->width() * 5 / 6, target->height() / 2));
    EXPECT_EQ(taps, 2);
    EXPECT_EQ(target->accessibleName().isEmpty() ? footer.target()->semanticLabel() : target->accessibleName(),
              QStringLiteral("New to Orvane Cloud? Create account"));
}

TEST(GoogleG, PaintsTheMarksOwnColours) {
    GoogleG mark;
    const QImage picture = mark.grab().toImage();
    // The blue bar at the right of the middle row is the mark's own blue.
    const QColor bar = picture.pixelColor(int(GoogleG::size * 0.8), GoogleG::size / 2);
    EXPECT_EQ(bar.name(), QStringLiteral("#4285f4"));
}
