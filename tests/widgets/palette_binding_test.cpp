/*
 * Tests the switch between the dark and the light palette, from the choice down to the widgets.
 * PaletteBinding listens to a theme choice and to the platform's brightness and picks a palette;
 * applyPalette makes it current and sends a rebuild event through the widget tree. The fakes let a
 * test change either source and signal it, and Counting records how many rebuild events reach it.
 * The current palette belongs to the process, so each test puts the dark one back through
 * DarkAfterwards.
 */
#include "widgets/palette_binding.h"

#include "platform/platform_appearance.h"
#include "state/theme_choice_source.h"
#include "theme/app_colors.h"
#include "theme/app_fonts.h"
#include "theme/app_text.h"
#include "util/build_phase.h"
#include "widgets/app_theme.h"

#include <QApplication>
#include <QLineEdit>
#include <QToolTip>
#include <QVBoxLayout>
#include <gtest/gtest.h>

namespace {

class FakePlatform final : public PlatformAppearance {
public:
    bool isLight() const override { return light; }
    bool reducedMotion() const override { return false; }
    // Stores the value before the signal, so a listener that asks isLight() in its slot sees the
    // new one. It signals even when nothing changed, which a later check uses.
    void flip(bool to) {
        light = to;
        emit brightnessChanged();
    }
    bool light = false;
};

class FakeState final : public ThemeChoiceSource {
public:
    explicit FakeState(ThemeChoice choice) : choice_(choice) {}
    ThemeChoice themeChoice() const override { return choice_; }
    // Also signals when the choice stays the same. The binding test sets light twice: the second
    // time shows that a replaced state is no longer heard.
    void set(ThemeChoice choice) {
        choice_ = choice;
        emit changed();
    }

private:
    ThemeChoice choice_;
};

// Counts the rebuilds a palette switch asks of it.
class Counting final : public QWidget {
public:
    using QWidget::QWidget;
    int rebuilds = 0;

protected:
    // Counts and then passes the event on, so the widget otherwise behaves like a plain QWidget.
    bool event(QEvent* event) override {
        if (event->type() == AppTheme::rebuildEvent()) ++rebuilds;
        return QWidget::event(event);
    }
};

struct DarkAfterwards {
    ~DarkAfterwards() { applyPalette(AppPalette::darkPalette()); }
};

bool isDark() { return AppColors::palette() == AppPalette::darkPalette(); }

}  // namespace

TEST(ApplyPalette, ReColoursEveryWidgetOnceAndTheStockWidgetsToo) {
    DarkAfterwards restore;
    applyPalette(AppPalette::darkPalette());
    QWidget window;
    auto* deep = new Counting;
    auto* middle = new QWidget(&window);
    (new QVBoxLayout(middle))->addWidget(deep);
    auto* edit = new QLineEdit(&window);
    window.show();

    // Applying the current palette again returns false and sends no rebuild, so callers may repeat
    // the call at no cost to the widgets.
    EXPECT_FALSE(applyPalette(AppPalette::darkPalette()));
    EXPECT_EQ(deep->rebuilds, 0);

    EXPECT_TRUE(applyPalette(AppPalette::lightPalette()));
    // Checked before any events run: the rebuild happens inside applyPalette. The stock widgets'
    // colours are read only after the events are processed.
    EXPECT_EQ(deep->rebuilds, 1);
    QCoreApplication::processEvents();
    EXPECT_EQ(edit->palette().color(QPalette::Text), AppPalette::lightPalette().textPrimary);
    EXPECT_EQ(QApplication::palette().color(QPalette::Window), AppPalette::lightPalette().bg);
}

// Throws its children away and makes new ones at every rebuild.
class Recreating final : public QWidget {
public:
    explicit Recreating(QWidget* parent) : QWidget(parent) { make(); }
    int rebuilds = 0;

protected:
    bool event(QEvent* event) override {
        if (event->type() == AppTheme::rebuildEvent()) {
            ++rebuilds;
            // Direct children only, since each takes its own children with it. A recursive list
            // would also hold those, and they would be deleted twice.
            qDeleteAll(findChildren<QWidget*>(Qt::FindDirectChildrenOnly));
            make();
        }
        return QWidget::event(event);
    }

private:
    void make() {
        auto* inner = new QWidget(this);
        new Counting(inner);
        new Counting(inner);
    }
};

TEST(ApplyPalette, AViewThatRecreatesItsChildrenWhileRebuilding) {
    DarkAfterwards restore;
    applyPalette(AppPalette::darkPalette());
    QWidget window;
    auto* view = new Recreating(&window);
    // Made after the view, so it follows it among the window's children. The walk has to get here
    // past children that were deleted and replaced on the way.
    auto* after = new Counting(&window);
    window.show();

    EXPECT_TRUE(applyPalette(AppPalette::lightPalette()));
    EXPECT_EQ(view->rebuilds, 1);
    EXPECT_EQ(after->rebuilds, 1);   // the walk went on past the deleted children
}

TEST(ApplyPalette, ASwitchDuringARebuildRebuildsAfterIt) {
    DarkAfterwards restore;
    applyPalette(AppPalette::darkPalette());
    Counting widget;
    widget.show();
    {
        // Marks a rebuild as running. A switch in this scope changes the palette but holds back
        // the rebuild events, even if the event loop turns meanwhile.
        BuildPhase::Scope building;
        EXPECT_TRUE(applyPalette(AppPalette::lightPalette()));
        EXPECT_FALSE(isDark());   // the palette itself is current at once
        QCoreApplication::processEvents();
        EXPECT_EQ(widget.rebuilds, 0);
    }
    // Leaving the scope does not rebuild by itself. The held-back rebuild comes with the next
    // round of events, and it comes once.
    EXPECT_EQ(widget.rebuilds, 0);
    QCoreApplication::processEvents();
    EXPECT_EQ(widget.rebuilds, 1);
}

TEST(PaletteBinding, FollowsTheChoiceAndTheSystemsBrightness) {
    DarkAfterwards restore;
    struct Case {
        ThemeChoice choice;
        bool platformLight;
        bool dark;
    };
    const Case cases[] = {
        {ThemeChoice::dark, true, true},     {ThemeChoice::light, false, false},
        {ThemeChoice::system, false, true},  {ThemeChoice::system, true, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << int(c.choice) << " light platform " << c.platformLight);
        // Compares addresses, as paletteFor hands out one of the two shared palettes. A fixed
        // choice wins over the platform, and only "system" looks at its brightness.
        EXPECT_EQ(&PaletteBinding::paletteFor(c.choice, c.platformLight),
                  c.dark ? &AppPalette::darkPalette() : &AppPalette::lightPalette());
    }

    FakePlatform platform;
    FakeState state(ThemeChoice::system);
    PaletteBinding binding(&state, new Counting, &platform);
    EXPECT_TRUE(isDark());
    platform.flip(true);
    EXPECT_FALSE(isDark());
    platform.flip(false);
    EXPECT_TRUE(isDark());
    state.set(ThemeChoice::light);
    EXPECT_FALSE(isDark());
    platform.flip(false);   // the choice is not "system": the platform does not matter
    EXPECT_FALSE(isDark());

    // A new state replaces the old one, which is no longer heard.
    FakeState other(ThemeChoice::dark);
    binding.setState(&other);
    EXPECT_TRUE(isDark());
    state.set(ThemeChoice::light);
    EXPECT_TRUE(isDark());
}

TEST(PaletteBinding, GivesStockWidgetsAndTooltipsTheThemeFromTheStart) {
    DarkAfterwards restore;
    applyPalette(AppPalette::darkPalette());
    // The dark palette is current already, so applying it again would count as no change. With the
    // application's palette cleared, the right colours below can come only from the binding's own
    // start.
    QApplication::setPalette(QPalette());   // as a fresh process has it
    FakePlatform platform;
    FakeState state(ThemeChoice::dark);
    PaletteBinding binding(&state, new QWidget, &platform);   // the palette is current already
    EXPECT_EQ(QApplication::palette().color(QPalette::Window), AppPalette::darkPalette().bg);
    EXPECT_EQ(QApplication::font().families().value(0), AppFonts::family(AppFonts::Face::interface));
    EXPECT_EQ(QToolTip::font(), AppText::caption().font());

    QWidget window;
    window.resize(300, 200);
    window.show();
    QToolTip::showText(window.mapToGlobal(QPoint(20, 20)), QStringLiteral("Copy the address"), &window);
    QWidget* tip = nullptr;
    // Qt shows tooltips in a private widget, so it is found by its class name among the visible
    // top-level widgets.
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->inherits("QTipLabel") && w->isVisible()) tip = w;
    ASSERT_NE(tip, nullptr);
    const QImage face = tip->grab().toImage();
    // Samples near the top edge at half the width, clear of the text and the corners.
    EXPECT_EQ(face.pixelColor(face.width() / 2, 1), AppPalette::darkPalette().surface3);
    EXPECT_FALSE(tip->mask().contains(QPoint(0, 0)));   // rounded corners
    EXPECT_TRUE(tip->mask().contains(QPoint(tip->width() / 2, tip->height() / 2)));

    state.set(ThemeChoice::light);   // a switch re-colours the tooltips
    // The same tooltip is still open and is pictured again, so the switch has to reach one that is
    // already on screen.
    const QImage light = tip->grab().toImage();
    EXPECT_EQ(light.pixelColor(light.width() / 2, 1), AppPalette::lightPalette().surface3);
    QToolTip::hideText();
}
