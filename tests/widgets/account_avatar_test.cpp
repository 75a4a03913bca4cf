/*
 * Tests how an account's initials are formed and how AccountAvatar chooses between photo, skeleton
 * and initials. Pictures are built in memory as PNG bytes and handed to setPhoto(), which decodes
 * them asynchronously, so a test waits for the decode before it judges the result. What is shown
 * is checked twice, through the avatar's own flags and through the colour of the middle pixel of a
 * grabbed image.
 */
#include "widgets/account_avatar.h"

#include "widget_fixtures.h"

#include "state/accounts_area.h"
#include "support/run_task.h"

#include <QBuffer>
#include <QImage>
#include <gtest/gtest.h>

namespace {

QByteArray png(QColor colour, QSize size = QSize(40, 40)) {
    QImage image(size, QImage::Format_RGB32);
    image.fill(colour);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// Reads the middle from the grabbed image's own size rather than the widget's, so a device pixel
// ratio above 1 still hits the centre.
QColor centre(AccountAvatar& avatar) {
    const QImage shot = avatar.grab().toImage();
    return shot.pixelColor(shot.width() / 2, shot.height() / 2);
}

// The wait runs until no decode is pending. It says nothing about success: unreadable bytes end it
// too, so callers check showsPhoto() afterwards.
bool decoded(AccountAvatar& avatar) {
    return test::waitUntil([&] { return !avatar.decoding(); }, std::chrono::seconds(5));
}

}  // namespace

TEST(AccountInitials, FollowTheirTwoRules) {
    struct Case {
        const char* trace;
        QString name;    // the signed-in account's name; a parked account's label is name, else e-mail
        QString email;
        QString signedIn;
        QString parked;
    };
    const QString smile = QString::fromUcs4(U"\U0001F600");
    const Case cases[] = {
        {"an address with a dot", {}, QStringLiteral("first.last@host.example"), QStringLiteral("F"), QStringLiteral("FL")},
        {"one word", QStringLiteral("Ada"), {}, QStringLiteral("A"), QStringLiteral("A")},
        {"runs of blanks", QStringLiteral("ann   lee"), {}, QStringLiteral("AL"), QStringLiteral("AL")},
        {"a blank name", QStringLiteral("   "), QStringLiteral("x@y.example"), QStringLiteral("X"), QStringLiteral("XY")},
        {"nothing", {}, {}, QStringLiteral("?"), QStringLiteral("?")},
        {"an emoji is one whole character", smile + QStringLiteral(" bo"), {}, smile + QStringLiteral("B"),
         smile + QStringLiteral("B")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.trace);
        EXPECT_EQ(AccountsArea::initialsOf(c.name, c.email), c.signedIn);
        const QString label = c.name.trimmed().isEmpty() ? c.email : c.name.trimmed();
        EXPECT_EQ(accountInitials(label), c.parked);
    }
}

TEST(AccountAvatarView, ShowsTheSkeletonOnlyWhileLoadingWithoutAPhoto) {
    ReducedMotionGuard still(true);
    AccountAvatar avatar(QStringLiteral("AL"), 40, true);
    avatar.show();
    EXPECT_TRUE(avatar.showsSkeleton());
    // A cached photo shows even while the identity is still on its way.
    avatar.setPhoto(png(Qt::red));
    ASSERT_TRUE(decoded(avatar));
    EXPECT_TRUE(avatar.showsPhoto());
    EXPECT_FALSE(avatar.showsSkeleton());
    EXPECT_GT(centre(avatar).red(), 200);
    // Loading is still true here, so taking the photo away brings the skeleton back until
    // setLoading(false).
    avatar.setPhoto(std::nullopt);
    EXPECT_TRUE(avatar.showsSkeleton());
    avatar.setLoading(false);
    EXPECT_FALSE(avatar.showsSkeleton());
    EXPECT_FALSE(avatar.showsPhoto());
}

TEST(AccountAvatarView, KeepsTheOldPictureUntilTheNewOneIsDecoded) {
    AccountAvatar avatar(QStringLiteral("AL"), 40, false);
    avatar.show();
    avatar.setPhoto(png(Qt::red));
    ASSERT_TRUE(decoded(avatar));
    avatar.setPhoto(png(Qt::blue, QSize(30, 60)));
    // Checked before any waiting: the red picture must stay up while the blue one is pending.
    EXPECT_TRUE(avatar.decoding());
    EXPECT_TRUE(avatar.showsPhoto());
    EXPECT_GT(centre(avatar).red(), 200);
    ASSERT_TRUE(decoded(avatar));
    EXPECT_GT(centre(avatar).blue(), 200);
    // The same bytes again decode nothing.
    avatar.setPhoto(png(Qt::blue, QSize(30, 60)));
    EXPECT_FALSE(avatar.decoding());
}

TEST(AccountAvatarView, UnreadableBytesFallBackToTheInitials) {
    AccountAvatar avatar(QStringLiteral("AL"), 40, true);
    avatar.show();
    avatar.setPhoto(QByteArray("not a picture"));
    ASSERT_TRUE(decoded(avatar));
    EXPECT_FALSE(avatar.showsPhoto());
    EXPECT_TRUE(avatar.showsSkeleton());
    avatar.setLoading(false);
    EXPECT_FALSE(avatar.showsSkeleton());
}
