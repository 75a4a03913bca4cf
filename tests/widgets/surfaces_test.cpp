#include "widgets/settings_group.h"

#include "theme/app_colors.h"
#include "theme/app_icons.h"
#include "theme/app_text.h"
#include "widgets/app_card.h"
#include "widgets/app_switch.h"
#include "widgets/field_decoration.h"
#include "widgets/info_host.h"
#include "widgets/info_button.h"
#include "widgets/settings_row.h"
#include "widgets/row_names_switch.h"
#include "widgets/styled_text.h"
#include "widgets/view_all_row.h"
#include "widget_fixtures.h"

#include <QAccessible>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>
#include <gtest/gtest.h>

#include <memory>

namespace {

SettingsRow* row(bool icon, QString info = {}, std::function<void()> tap = {}, QWidget* trailing = nullptr) {
    SettingsRow::Options o;
    o.label = QStringLiteral("Row");
    o.icon = icon ? &AppIcons::info : nullptr;
    o.info = std::move(info);
    o.onTap = std::move(tap);
    o.trailing = trailing;
    return new SettingsRow(o);
}

}  // namespace

TEST(SettingsGroup, DividersStartUnderTheLabelsOnlyWhenEveryRowHasAnIcon) {
    struct Case {
        const char* name;
        QList<bool> icons;
        bool viewAll;
        int inset;
        int dividers;
    };
    const Case cases[] = {
        {"all with icons and a view-all row", {true, true}, true, 44, 2},
        {"one without an icon", {true, false, true}, false, 16, 2},
        {"one row", {true}, false, 44, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QList<QWidget*> rows;
        for (bool icon : c.icons) rows << row(icon);
        if (c.viewAll) rows << new ViewAllRow(12, [] {});
        EXPECT_EQ(SettingsGroup::dividerInset(rows), c.inset);
        SettingsGroup group(rows);
        EXPECT_EQ(group.dividerCount(), c.dividers);
    }
}

TEST(SettingsGroup, ClipsItsRowsToItsRoundedCorners) {
    auto* filled = new QWidget;   // a row painting its hover fill edge to edge
    filled->setAutoFillBackground(true);
    QPalette red = filled->palette();
    red.setColor(QPalette::Window, Qt::red);
    filled->setPalette(red);
    filled->setMinimumHeight(60);
    SettingsGroup group({filled});
    group.resize(300, 60 + 2 + style::SettingsGroup::standard().gapAfter);
    const QImage picture = group.grab().toImage();
    EXPECT_NE(picture.pixelColor(2, 2), QColor(Qt::red));   // outside the rounded corner
    EXPECT_NE(picture.pixelColor(297, 59), QColor(Qt::red));
    EXPECT_EQ(picture.pixelColor(150, 30), QColor(Qt::red));
    EXPECT_EQ(picture.pixelColor(16, 2), QColor(Qt::red));   // the straight edge is not cut
}

TEST(SettingsRow, AnInteractiveRowCarriesTheExplanationItselfAndAnnouncesNoInfoButton) {
    auto* plain = row(false, QStringLiteral("Why"));
    ASSERT_NE(plain->infoHost(), nullptr);
    EXPECT_TRUE(plain->infoHost()->button()->semantics());
    EXPECT_EQ(plain->press(), nullptr);

    auto* tappable = row(false, QStringLiteral("Why"), [] {});
    EXPECT_FALSE(tappable->infoHost()->button()->semantics());
    EXPECT_EQ(tappable->press()->accessibleDescription(), QStringLiteral("Why"));

    auto* toggle = new AppSwitch(true, [](bool) {});
    auto* switched = row(false, QStringLiteral("Why"), [] {}, toggle);
    EXPECT_TRUE(switched->trailsSwitch());
    EXPECT_FALSE(switched->press()->isTabStop());   // the switch is the stop
    EXPECT_TRUE(RowNamesSwitch::of(toggle));
    EXPECT_EQ(toggle->accessibleDescription(), QStringLiteral("Why"));
    EXPECT_EQ(toggle->accessibleNode().label, QStringLiteral("Row"));   // named by its line
    delete plain;
    delete tappable;
    delete switched;
}

TEST(SettingsRow, ALabelWithATipSitsAsHighAsAPlainOne) {
    QWidget holder;
    auto* layout = new QVBoxLayout(&holder);
    SettingsRow* tipped = row(false, QStringLiteral("Why"), {}, new AppSwitch(true, [](bool) {}));
    SettingsRow* plain = row(false, {}, {}, new AppSwitch(true, [](bool) {}));
    layout->addWidget(tipped);
    layout->addWidget(plain);
    holder.resize(400, 200);
    holder.show();
    const auto labelCentre = [](SettingsRow* settings) {
        for (StyledText* text : settings->findChildren<StyledText*>())
            if (text->text() == QStringLiteral("Row")) return text->mapTo(settings, text->rect().center()).y();
        ADD_FAILURE() << "no label";
        return -1;
    };
    ASSERT_EQ(tipped->height(), plain->height());
    EXPECT_EQ(labelCentre(tipped), labelCentre(plain));
}

TEST(SettingsRow, ATappableRowWithOnlyACustomLabelIsNamedByIt) {
    SettingsRow::Options o;
    auto* label = new QWidget;
    auto* column = new QVBoxLayout(label);
    column->addWidget(new StyledText(QStringLiteral("Storage"), &AppText::body));
    column->addWidget(new QLabel(QStringLiteral("12 GB free")));
    o.labelView = label;
    o.onTap = [] {};
    SettingsRow settings(o);
    ASSERT_NE(settings.press(), nullptr);
    EXPECT_EQ(QAccessible::queryAccessibleInterface(settings.press())->text(QAccessible::Name),
              QStringLiteral("Storage 12 GB free"));
}

TEST(SettingsRow, ATappableRowIsOneNodeNamedByAllItsTexts) {
    SettingsRow::Options o;
    o.label = QStringLiteral("Auto-renew");
    o.status = QStringLiteral("Renews on 3 May");
    o.value = QStringLiteral("Monthly");
    o.info = QStringLiteral("Why");
    o.onTap = [] {};
    SettingsRow settings(o);
    QAccessibleInterface* node = QAccessible::queryAccessibleInterface(settings.press());
    EXPECT_EQ(node->text(QAccessible::Name), QStringLiteral("Auto-renew Renews on 3 May Monthly"));
    EXPECT_EQ(node->childCount(), 0);   // merged: its parts are not announced apart
    EXPECT_EQ(node->text(QAccessible::Description), QStringLiteral("Why"));
}

TEST(SettingsRow, OnlyACompoundRowIsAContainerOfItsOwn) {
    SettingsRow::Options o;
    o.label = QStringLiteral("Resolution");
    o.compound = true;
    o.trailing = new QLabel(QStringLiteral("controls"));
    SettingsRow compound(o);
    EXPECT_EQ(QAccessible::queryAccessibleInterface(&compound)->role(), QAccessible::Grouping);
    std::unique_ptr<SettingsRow> plain(row(false));
    EXPECT_NE(QAccessible::queryAccessibleInterface(plain.get())->role(), QAccessible::Grouping);
}

TEST(ViewAllRow, ShowsAndAnnouncesTheCount) {
    ViewAllRow all(12, [] {});
    EXPECT_EQ(all.text(), QStringLiteral("View all 12"));
    EXPECT_EQ(QAccessible::queryAccessibleInterface(&all)->text(QAccessible::Name), QStringLiteral("View all 12"));
}

TEST(AppCard, FlatCardsOnlyPadTheirChildVertically) {
    QWidget window;
    auto* child = new QLabel(QStringLiteral("x"));
    auto* card = new AppCard(child, {.padding = QMargins(16, 16, 16, 16)});
    (new QVBoxLayout(&window))->addWidget(card);
    window.show();
    EXPECT_FALSE(card->isLit());
    EXPECT_EQ(child->geometry().top(), 8);
    EXPECT_EQ(child->geometry().left(), 0);
    EXPECT_EQ(child->geometry().width(), card->width());
    EXPECT_EQ(card->height() - child->geometry().bottom() - 1, 8);

    QWidget odd;
    auto* oddChild = new QLabel(QStringLiteral("x"));
    (new QVBoxLayout(&odd))->addWidget(new AppCard(oddChild, {.padding = QMargins(15, 15, 15, 15)}));
    odd.show();
    EXPECT_EQ(oddChild->geometry().top(), 8);   // 7.5 rounds up, not down

    AppCard raised(new QLabel,
                   {.padding = QMargins(16, 16, 16, 16), .raised = true, .face = ColorRef(&AppColors::surface3)});
    EXPECT_TRUE(raised.castsShadow());
    EXPECT_EQ(raised.borderColor(), AppColors::border());
    EXPECT_EQ(raised.edgeColor(), AppColors::edgeLitStrong());
    EXPECT_EQ(raised.faceColor(), AppColors::surface3());
}

TEST(FieldDecoration, FramesNothingAndColoursTheHintInItsStyle) {
    QLineEdit field;
    const QMarginsF pad = fieldPadding(std::nullopt, 40, 12);
    fieldDecoration(QStringLiteral("Name"), AppText::body().withColor(&AppColors::textMuted), pad).apply(&field);
    EXPECT_FALSE(field.hasFrame());
    EXPECT_EQ(field.placeholderText(), QStringLiteral("Name"));
    EXPECT_EQ(field.palette().color(QPalette::PlaceholderText), AppColors::textMuted());
    EXPECT_EQ(field.textMargins(), QMargins(12, 11, 0, 11));
}

TEST(FieldPadding, CentresOneLineInTheBox) {
    const QMarginsF pad = fieldPadding(AppText::body().withSize(14).withHeight(1.2), 40);
    EXPECT_NEAR(pad.top(), 10.6, 1e-9);
    EXPECT_NEAR(pad.bottom(), 10.6, 1e-9);
    EXPECT_EQ(pad.right(), 0);
    EXPECT_NEAR(fieldPadding(std::nullopt, 40, 12).top(), 10.6, 1e-9);
    EXPECT_EQ(fieldPadding(std::nullopt, 40, 12).left(), 12);
    EXPECT_EQ(fieldPadding(std::nullopt, 10).top(), 0);   // never negative
}
