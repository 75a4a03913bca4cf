#include "theme/app_text.h"
#include "widgets/app_text_field.h"
#include "widgets/app_theme.h"
#include "widgets/info_label.h"
#include "widgets/info_mark.h"
#include "widgets/styled_text.h"

#include <QApplication>
#include <QFontInfo>
#include <QToolTip>
#include <QVBoxLayout>
#include <gtest/gtest.h>

namespace {

// Puts the scale back to 1 on every shown widget after a test.
struct UnscaledAfterwards {
    ~UnscaledAfterwards() {
        AppText::setScale(1);
        refreshTextScale();
        QCoreApplication::processEvents();
    }
};

}  // namespace

TEST(RefreshTextScale, ShownTextGrowsOnlyOnceItIsRefreshed) {
    UnscaledAfterwards restore;
    QWidget window;
    auto* column = new QVBoxLayout(&window);
    auto* label = new StyledText(QStringLiteral("Devices"), [] { return AppText::body(); });
    auto* field = new AppTextField(AppTextField::Options{});
    auto* info = new InfoLabel(new StyledText(QStringLiteral("Region"), [] { return AppText::labelLg(); }),
                               AppText::labelLg().withHeight(17 / 13.5));
    column->addWidget(label);
    column->addWidget(field);
    column->addWidget(info);
    column->addStretch();
    window.resize(480, 400);
    window.show();
    QCoreApplication::processEvents();
    const QSize labelBefore = label->size();
    const int editorBefore = QFontInfo(field->editor()->font()).pixelSize();
    const int tipBefore = QFontInfo(QToolTip::font()).pixelSize();
    const int markBefore = info->mark()->y();

    ASSERT_TRUE(AppText::setScale(1.6));
    QCoreApplication::processEvents();
    // The label already measures larger, but the layout keeps what it measured before.
    EXPECT_GT(label->sizeHint().height(), labelBefore.height());
    EXPECT_EQ(label->size(), labelBefore);

    refreshTextScale();
    QCoreApplication::processEvents();
    EXPECT_GT(label->height(), labelBefore.height());
    EXPECT_EQ(label->height(), label->sizeHint().height());
    EXPECT_GT(QFontInfo(field->editor()->font()).pixelSize(), editorBefore);
    EXPECT_GT(QFontInfo(QToolTip::font()).pixelSize(), tipBefore);
    // The mark stays centred on the taller first line.
    EXPECT_GT(info->mark()->y(), markBefore);
}
