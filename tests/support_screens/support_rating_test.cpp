/*
 * Checks how the rating row reacts to a chosen score, once with full motion and once with reduced
 * motion. Choosing reports the score at once and starts the animations; the test then seeks them
 * to a midpoint and past their end instead of waiting in real time. Fades must run in both modes,
 * while scaling and the ring appear only with full motion.
 */
#include "support/support_rating.h"

#include "../widgets/animation_seek.h"
#include "theme/app_icon.h"
#include "theme/reduced_motion.h"
#include "widgets/press_scale.h"
#include "widgets/scale_fade_effect.h"
#include "widgets/styled_text.h"

#include <QVariantAnimation>

#include <gtest/gtest.h>

namespace {

using namespace std::chrono_literals;

class SupportRatingTest : public ::testing::TestWithParam<bool> {
protected:
    void SetUp() override {
        // Set before the widget is shown and the choice is made, so the whole run sees one motion
        // setting.
        ReducedMotion::overrideForTests(GetParam());
        rating.resize(320, 160);
        rating.show();
    }
    // The override is static and outlasts the fixture, so it is removed for the tests that follow.
    void TearDown() override { ReducedMotion::overrideForTests(std::nullopt); }

    // Finds a score by its accessible name, such as "4 out of 5", so that wording is checked along
    // the way.
    PressScale* button(int score) const {
        for (auto* b : rating.findChildren<PressScale*>())
            if (b->accessibleName() == QStringLiteral("%1 out of 5").arg(score)) return b;
        return nullptr;
    }
    QWidget* heading() const { return rating.findChild<QWidget*>(QStringLiteral("ratingHeading")); }
    // The heading's content as it draws now: drawing reads the fade.
    qreal headingOpacity() const {
        heading()->grab();
        return qobject_cast<ScaleFadeEffect*>(heading()->graphicsEffect())->opacity();
    }
    bool shows(const char* text) const {
        for (auto* t : heading()->findChildren<StyledText*>())
            if (t->isVisible() && t->accessibleName() == QLatin1String(text)) return true;
        return false;
    }
    bool anyScaling() const {
        // A running animation alone proves nothing, since fades run in both modes; the scale-in
        // duration picks out the movement.
        for (auto* a : button(4)->findChildren<QVariantAnimation*>())
            if (a->state() == QAbstractAnimation::Running && a->duration() == int(SupportRating::scaleIn.count())) return true;
        return false;
    }

    // The ring behind the chosen score: the row's one child that lets clicks through.
    bool burstShown() const {
        for (auto* child : rating.findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly))
            if (child->testAttribute(Qt::WA_TransparentForMouseEvents)) return child->isVisible();
        return false;
    }

    // Declared before the widget whose callback writes to it, so it is built first and destroyed
    // last.
    std::optional<int> rated;
    SupportRating rating{[this](int score) { rated = score; }};
};

// Reduced motion keeps every fade (heading and the other scores) and drops only the movement.
TEST_P(SupportRatingTest, AChoiceCrossFadesTheHeadingAndDimsTheOthers) {
    const bool reduced = GetParam();
    ASSERT_TRUE(shows("How did we do?"));
    ASSERT_NE(button(4), nullptr);
    button(4)->activate();
    EXPECT_EQ(rated, 4);

    // Halfway through the fade, the values must lie strictly between start and end; a jump to
    // either end would fail here.
    seekAnimations(&rating, SupportRating::crossFade / 2);
    const qreal coming = headingOpacity();
    EXPECT_GT(coming, 0.0);   // the thanks fades in …
    EXPECT_LT(coming, 1.0);   // … while the question fades out beneath it
    EXPECT_GT(button(2)->faceOpacity(), SupportRating::othersOpacity);
    EXPECT_LT(button(2)->faceOpacity(), 1.0);
    EXPECT_EQ(anyScaling(), !reduced);
    EXPECT_EQ(burstShown(), !reduced);

    seekAnimations(&rating, 1000ms);   // past every run's end
    EXPECT_EQ(headingOpacity(), 1.0);
    EXPECT_TRUE(shows("Thank you. Every rating is read by the team."));
    EXPECT_FALSE(shows("How did we do?"));
    EXPECT_TRUE(heading()->findChild<AppIcon*>()->isVisible());
    for (int score : {1, 2, 3, 5}) EXPECT_DOUBLE_EQ(button(score)->faceOpacity(), SupportRating::othersOpacity) << score;
    EXPECT_DOUBLE_EQ(button(4)->faceOpacity(), 1.0);
    // A score that was not chosen can no longer be pressed, so the rating is final.
    EXPECT_FALSE(button(2)->isActive());
    EXPECT_FALSE(burstShown());
}

// Runs each test twice and names the runs by mode: false gives Full, true gives Reduced.
INSTANTIATE_TEST_SUITE_P(Motion, SupportRatingTest, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "Reduced" : "Full"; });

}  // namespace
