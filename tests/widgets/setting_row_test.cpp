/*
 * Checks how a settings line arranges its label and control, when a select box reports a choice,
 * and how a row passes its texts on to accessibility. The layout cases use plain widgets with
 * known natural sizes, so the expected rectangles follow from arithmetic. The select box cases
 * open a menu over a ModalWindow, or try to, and judge the result by the top route and the
 * reported values. The row cases hand a switch or a select box to SettingRow and read back what a
 * screen reader would get.
 */
#include "widgets/label_and_control.h"

#include "modal_fixtures.h"

#include "widgets/app_menu.h"
#include "widgets/app_menu_card.h"
#include "widgets/app_switch.h"
#include "widgets/info_button.h"
#include "widgets/info_host.h"
#include "widgets/info_label.h"
#include "widgets/select_box.h"
#include "widgets/setting_row.h"

#include <QAccessible>
#include <gtest/gtest.h>

namespace {

// A box of a fixed natural size.
class Block final : public QWidget {
public:
    explicit Block(QSize natural) : natural_(natural) {}
    QSize sizeHint() const override { return natural_; }

private:
    QSize natural_;
};

// The current value is "auto", and a value other than "auto" is shown as "High". The box is
// returned without a parent, so the caller has to give it one or hand it to a row.
SelectBox* qualityBox(std::function<void(const QVariant&)> changed, bool enabled = true) {
    return new SelectBox(QStringLiteral("auto"), {QStringLiteral("auto"), QStringLiteral("high")},
                         [](const QVariant& v) { return v.toString() == QStringLiteral("auto") ? QStringLiteral("Auto")
                                                                                                 : QStringLiteral("High"); },
                         std::move(changed), QStringLiteral("Quality"), enabled);
}

}  // namespace

TEST(LabelAndControl, SitsSideBySideUntilTheLabelRunsOutOfRoom) {
    struct Case { int width; int labelNatural; bool stacked; QRect label; QRect control; };
    // The control takes 232 and the gap 20, so 600 leaves 348 for the label. At 330 only 78
    // remain, less than the 90 it wants, so the line stacks. A label wanting 400 still stays
    // beside the control while it gets 140 (392 - 252); one pixel less stacks it.
    const Case cases[] = {
        {600, 90, false, {0, 0, 348, 20}, {368, 0, 232, 20}},
        {330, 90, true, {0, 0, 330, 20}, {0, 30, 232, 20}},
        {392, 400, false, {0, 0, 140, 20}, {160, 0, 232, 20}},
        {391, 400, true, {0, 0, 391, 20}, {0, 30, 232, 20}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.width << " wide, label " << c.labelNatural);
        LabelAndControl line(new Block({c.labelNatural, 20}), new Block({232, 20}));
        line.setAttribute(Qt::WA_DontShowOnScreen);
        line.show();
        line.resize(c.width, line.heightForWidth(c.width));
        EXPECT_EQ(line.isStacked(), c.stacked);
        EXPECT_EQ(line.label()->geometry(), c.label);
        EXPECT_EQ(line.control()->geometry(), c.control);
        // Stacked, the height is 20 for the label, 10 between and 20 for the control.
        EXPECT_EQ(line.height(), c.stacked ? 50 : 20);
    }
}

TEST(SelectBox, OnlyADifferentChoiceReachesOnChanged) {
    ReducedMotionGuard still(true);
    enum class Pick { same, other, outside };
    for (Pick pick : {Pick::same, Pick::other, Pick::outside}) {
        SCOPED_TRACE(int(pick));
        ModalWindow w;
        QList<QVariant> changes;
        SelectBox* box = qualityBox([&](const QVariant& v) { changes << v; });
        box->setParent(&w.window);
        box->move(20, 60);
        box->show();
        EXPECT_EQ(box->accessibleNode().label, QStringLiteral("Quality Auto"));
        box->activate();
        auto* menu = qobject_cast<AppMenuRoute*>(ModalRoute::topOf(&w.window));
        ASSERT_NE(menu, nullptr);
        EXPECT_EQ(menu->card()->width(), int(style::SelectBox::standard().width));
        // The options start at row 1: "auto", the current value, then "high" at row 2.
        EXPECT_TRUE(menu->list()->row(1)->isSelected());
        switch (pick) {
        case Pick::same: menu->list()->row(1)->activate(); break;
        case Pick::other: menu->list()->row(2)->activate(); break;
        // The click goes to the route itself, at a point away from the menu, which opens at the
        // box near the top left.
        case Pick::outside: QTest::mouseClick(menu, Qt::LeftButton, {}, QPoint(700, 500)); break;
        }
        ASSERT_TRUE(test::waitUntil([&] { return ModalRoute::topOf(&w.window) == nullptr; }, std::chrono::seconds(5)));
        // A report that is still queued when the menu goes must be counted too, or an unwanted one
        // would be missed.
        QCoreApplication::processEvents();
        EXPECT_EQ(changes, pick == Pick::other ? QList<QVariant>{QStringLiteral("high")} : QList<QVariant>{});
    }
}

TEST(SelectBox, ADisabledBoxDoesNotOpenAndDimsItsText) {
    ReducedMotionGuard still(true);
    ModalWindow w;
    SelectBox* box = qualityBox([](const QVariant&) {}, false);
    box->setParent(&w.window);
    box->show();
    box->activate();
    EXPECT_EQ(ModalRoute::topOf(&w.window), nullptr);
    EXPECT_EQ(box->textColor(), AppColors::textDisabled());
}

TEST(SettingRow, ASwitchIsNamedByTheLine) {
    AppSwitch* toggle = new AppSwitch(true, [](bool) {});
    SettingRow row({QStringLiteral("Keep awake"), {}, QStringLiteral("Stops the screen from sleeping"), true}, toggle);
    // The focused switch itself is the line's one node: named by the label, hinted by the info.
    QAccessibleInterface* node = QAccessible::queryAccessibleInterface(toggle);
    ASSERT_NE(node, nullptr);
    EXPECT_EQ(node->text(QAccessible::Name), QStringLiteral("Keep awake"));
    EXPECT_EQ(node->text(QAccessible::Description), QStringLiteral("Stops the screen from sleeping"));
    EXPECT_TRUE(node->state().checkable);
    EXPECT_TRUE(node->state().checked);
    row.resize(600, row.heightForWidth(600));
    EXPECT_FALSE(row.line()->isStacked());
}

TEST(SettingRow, AnExplainedSwitchHidesItsInfoButtonFromScreenReaders) {
    struct Case { bool isSwitch; bool announced; };
    for (const Case c : {Case{true, false}, Case{false, true}}) {
        SCOPED_TRACE(c.isSwitch ? "switch" : "select box");
        // The cast gives both branches a common pointer type; AppSwitch* and SelectBox* do not
        // convert to each other.
        QWidget* control = c.isSwitch ? static_cast<QWidget*>(new AppSwitch(true, [](bool) {}))
                                      : qualityBox([](const QVariant&) {});
        SettingRow row({QStringLiteral("Quality"), QStringLiteral("Applies to new sessions"), QStringLiteral("Higher uses more data"), true},
                       control);
        auto* host = row.findChild<InfoHost*>();
        ASSERT_NE(host, nullptr);
        ASSERT_NE(row.findChild<InfoLabel*>(), nullptr);
        // The switch already carries the info text as its description, so an announced button
        // would repeat it. The select box keeps its button announced.
        EXPECT_EQ(host->button()->semantics(), c.announced);
    }
}
