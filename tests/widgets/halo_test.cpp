#include "support/pixels.h"
#include "widgets/halo.h"

#include "widget_fixtures.h"

#include "theme/app_icons.h"
#include "widgets/app_icon_button.h"
#include "widgets/app_switch.h"
#include "widgets/primary_button.h"
#include "widgets/row_names_switch.h"
#include "widgets/tap_target_inset.h"

#include <QApplication>
#include <QFocusEvent>
#include <QPainter>
#include <QPointer>
#include <QScrollArea>
#include <QScrollBar>
#include <gtest/gtest.h>

#include <functional>

namespace {

const QColor ground(128, 128, 128);

void focusByTab(QWidget* widget) {
    QFocusEvent in(QEvent::FocusIn, Qt::TabFocusReason);
    QApplication::sendEvent(widget, &in);
}

// A control in a wrapper of its own size, placed well inside a plain grey page.
struct HaloPage {
    QWidget page;
    QPointer<PressScale> control;
    QPointer<QWidget> wrapper;

    HaloPage(PressScale* made, const std::function<QWidget*(PressScale*)>& wrap) : control(made) {
        page.setAutoFillBackground(true);
        QPalette palette = page.palette();
        palette.setColor(QPalette::Window, ground);
        page.setPalette(palette);
        page.resize(320, 200);
        wrapper = wrap(made);
        wrapper->setParent(&page);
        wrapper->setGeometry(QRect(QPoint(100, 80), wrapper->sizeHint()));
        page.show();
    }

    // The control's face in page coordinates.
    QRectF face() const { return control->faceRect().translated(control->mapTo(&page, QPoint())); }

    QImage image() { return page.grab().toImage(); }

    // Pixels of the ring's colour outside the wrapper's rect (anywhere once the wrapper is
    // gone), and how many of them lie off the ring's band around the face.
    struct Ring {
        int outside = 0;
        int astray = 0;
    };
    Ring ring() {
        const QImage shot = image();
        const QRect held = wrapper ? wrapper->geometry() : QRect();
        const QRect band = control ? face().toAlignedRect().adjusted(-5, -5, 5, 5) : QRect();
        Ring found;
        for (int y = 0; y < shot.height(); ++y) {
            for (int x = 0; x < shot.width(); ++x) {
                if (held.contains(x, y)) continue;
                if (colorDistance(shot.pixelColor(x, y), AppColors::accent()) > 40) continue;
                ++found.outside;
                if (!band.contains(x, y)) ++found.astray;
            }
        }
        return found;
    }

    QList<Halo*> halos() const { return page.findChildren<Halo*>(); }
};

struct WrapperCase {
    const char* name;
    std::function<PressScale*()> control;
    std::function<QWidget*(PressScale*)> wrap;
    bool castsShadow = false;
};

const WrapperCase wrapperCases[] = {
    {"switch in a row that names it", [] { return new AppSwitch(true, [](bool) {}); },
     [](PressScale* control) { return new RowNamesSwitch(control); }},
    {"icon button inset towards the right edge",
     [] { return new AppIconButton(AppIcons::close, [] {}, QStringLiteral("Close"), 26, 14, 8); },
     [](PressScale* control) { return new TapTargetInset(control, 8, TapTargetInset::Direction::right); }},
    {"primary button in a single-child frame",
     [] {
         auto* button = new PrimaryButton(QStringLiteral("Pay"), [] {});
         button->setFullWidth(false);
         return button;
     },
     [](PressScale* control) { return new SingleChildFrame(control); }, true},
};

}  // namespace

TEST(Halo, TheFocusRingReachesPastATightWrapperAndGoesWithItsControl) {
    for (const auto& c : wrapperCases) {
        SCOPED_TRACE(c.name);
        HaloPage p(c.control(), c.wrap);
        ASSERT_EQ(p.control->geometry().size(), p.wrapper->size());
        EXPECT_EQ(p.ring().outside, 0);

        focusByTab(p.control);
        const HaloPage::Ring shown = p.ring();
        EXPECT_GT(shown.outside, 0);
        EXPECT_EQ(shown.astray, 0);

        QFocusEvent out(QEvent::FocusOut, Qt::OtherFocusReason);
        QApplication::sendEvent(p.control, &out);
        EXPECT_EQ(p.ring().outside, 0);

        // Deleting the focused control leaves no ring on screen, nor a halo once events run.
        focusByTab(p.control);
        ASSERT_GT(p.ring().outside, 0);
        delete p.control;
        EXPECT_EQ(p.ring().outside, 0);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_TRUE(p.halos().isEmpty());
    }
}

TEST(Halo, ThePrimaryButtonsShadowFallsPastATightWrapper) {
    for (const auto& c : wrapperCases) {
        if (!c.castsShadow) continue;
        SCOPED_TRACE(c.name);
        HaloPage p(c.control(), c.wrap);
        const QPoint below(p.wrapper->geometry().center().x(), p.wrapper->geometry().bottom() + 4);
        const QPoint far(p.wrapper->geometry().center().x(), p.wrapper->geometry().bottom() + 40);

        EXPECT_EQ(p.image().pixelColor(far), ground);
        EXPECT_LT(p.image().pixelColor(below).lightness(), ground.lightness() - 4);

        // It lies just under the wrapper that holds the button, in the page.
        Halo* shadow = p.halos().value(0);
        ASSERT_TRUE(shadow);
        EXPECT_EQ(shadow->parentWidget(), &p.page);
        const QObjectList& order = p.page.children();
        EXPECT_EQ(order.indexOf(shadow) + 1, order.indexOf(p.wrapper));

        delete p.control;
        EXPECT_EQ(p.image().pixelColor(below), ground);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_TRUE(p.halos().isEmpty());
    }
}

TEST(Halo, FollowsTheWrapperAsItMovesHidesAndChangesParent) {
    const WrapperCase& c = wrapperCases[0];
    HaloPage p(c.control(), c.wrap);
    focusByTab(p.control);
    ASSERT_GT(p.ring().outside, 0);

    // Only the wrapper moves: the control keeps its place within it.
    p.wrapper->move(180, 20);
    HaloPage::Ring moved = p.ring();
    EXPECT_GT(moved.outside, 0);
    EXPECT_EQ(moved.astray, 0);

    p.wrapper->hide();
    EXPECT_EQ(p.ring().outside, 0);
    p.wrapper->show();
    EXPECT_GT(p.ring().outside, 0);

    // Into a tight box of its own, elsewhere on the page: the ring moves to the page with it.
    auto* box = new QWidget(&p.page);
    box->setGeometry(QRect(QPoint(40, 120), p.wrapper->size()));
    p.wrapper->setParent(box);
    p.wrapper->move(0, 0);
    p.wrapper->show();
    box->show();
    const QList<Halo*> halos = p.halos();
    ASSERT_EQ(halos.size(), 1);
    EXPECT_EQ(halos[0]->parentWidget(), &p.page);
    EXPECT_TRUE(halos[0]->isVisible());
    EXPECT_TRUE(halos[0]->geometry().contains(QRect(p.control->mapTo(&p.page, QPoint()), p.control->size())));
    EXPECT_EQ(p.ring().astray, 0);
    // Stacked just above the box, under anything added over it later.
    auto* overlay = new QWidget(&p.page);
    overlay->show();
    const QObjectList& order = p.page.children();
    EXPECT_EQ(order.indexOf(box) + 1, order.indexOf(halos[0]));
    EXPECT_LT(order.indexOf(halos[0]), order.indexOf(overlay));

    // Deleting the box deletes the control, and the ring with it.
    QPointer<Halo> ring = halos[0];
    delete box;
    EXPECT_EQ(p.ring().outside, 0);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(ring);
}

TEST(Halo, StaysInsideTheViewportOfAScrollArea) {
    QScrollArea area;
    auto* toggle = new AppSwitch(true, [](bool) {});
    area.setWidget(new RowNamesSwitch(toggle));
    area.resize(200, 120);
    area.show();
    focusByTab(toggle);
    const QList<Halo*> halos = area.findChildren<Halo*>();
    ASSERT_EQ(halos.size(), 1);
    EXPECT_EQ(halos[0]->parentWidget(), area.viewport());
    EXPECT_TRUE(halos[0]->isVisible());
}

// A sheet's column is as wide as its scroll area's viewport: a halo reaches past the sides,
// which never scroll, into the room around the area, but never past the edge its content
// scrolls out of.
TEST(Halo, ReachesPastTheSidesOfAColumnButNotPastWhereItScrollsOut) {
    constexpr int margin = 3;
    QWidget page;
    page.setAutoFillBackground(true);
    QPalette palette = page.palette();
    palette.setColor(QPalette::Window, ground);
    page.setPalette(palette);
    page.resize(320, 240);
    auto* area = new QScrollArea(&page);
    area->setFrameShape(QFrame::NoFrame);
    area->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    area->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    area->setWidgetResizable(true);
    area->viewport()->setAutoFillBackground(false);
    area->setGeometry(20, 20, 280, 200);
    auto* column = new QWidget;
    column->setMinimumHeight(600);
    area->setWidget(column);
    column->setAutoFillBackground(false);
    auto* target = new QWidget(column);
    page.show();
    target->setGeometry(0, 100, column->width(), 40);
    target->show();
    auto* halo = new Halo(target, Halo::Layer::above, margin, [](QPainter& painter, const QRectF& box) {
        painter.fillRect(box.adjusted(-margin, -margin, margin, margin), Qt::red);
    });
    halo->setWanted(true);
    const auto redAt = [&](QPoint at) { return page.grab().toImage().pixelColor(at) == QColor(Qt::red); };

    const QPoint side(area->x() - 2, area->y() + 120);
    EXPECT_TRUE(redAt(side));
    EXPECT_TRUE(redAt(QPoint(area->x() + area->width() + 1, side.y())));

    // Scrolled so the target's top lies above the viewport: the halo stops at its top edge.
    area->verticalScrollBar()->setValue(110);
    EXPECT_TRUE(redAt(QPoint(side.x(), area->y() + 5)));
    EXPECT_FALSE(redAt(QPoint(area->x() + 100, area->y() - 2)));
}
