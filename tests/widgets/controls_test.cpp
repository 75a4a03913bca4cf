/*
 * Checks the buttons, switch, checkbox and chip from three sides: pixels read from a grabbed
 * image, mouse clicks sent by QTest, and the accessible node a screen reader would query. Many
 * expected values come from the style, density and palette code, so a restyle there moves control
 * and test together. Palette, reduced motion, haptics and the accessibility sink are swapped by
 * scoped helpers, which must be in place before the step they affect. Tests that compare colours
 * build each button inside ButtonOnPage, so that dimmed faces are measured against the page's own
 * ground.
 */
#include "support/pixels.h"
#include "widgets/primary_button.h"

#include "animation_seek.h"
#include "widget_fixtures.h"

#include "theme/app_icons.h"
#include "theme/density.h"
#include "widgets/app_checkbox.h"
#include "widgets/app_chip.h"
#include "widgets/app_switch.h"
#include "widgets/app_text_button.h"
#include "widgets/destructive_button.h"
#include "widgets/halo.h"
#include "widgets/press_scale_accessible.h"
#include "widgets/row_names_switch.h"
#include "widgets/secondary_button.h"

#include <QAccessible>
#include <QHBoxLayout>
#include <QTest>
#include <QVBoxLayout>
#include <gtest/gtest.h>

#include <cmath>
#include <functional>

using namespace std::chrono_literals;

namespace {

// Qt's accessibility cache owns the node: callers must not delete it, nor use it after the widget
// is gone.
QAccessibleInterface* nodeOf(QWidget* widget) { return QAccessible::queryAccessibleInterface(widget); }

// Records the state changes controls tell screen readers of.
struct StateLog {
    // The control is a borrowed pointer, compared by address only; the states are a copy taken
    // when the change was reported.
    struct Change {
        QObject* control;
        QAccessible::State states;
    };
    QList<Change> changes;

    StateLog() {
        // The sink captures this, so the log has to stay at one address for as long as it is
        // installed.
        setAccessibleStateSink([this](QObject* control, QAccessible::State states) { changes << Change{control, states}; });
    }
    // Without this a later change would call into a destroyed log. It installs an empty sink, not
    // the one that was there before, so two logs must not overlap.
    ~StateLog() { setAccessibleStateSink({}); }
    // A copy would record nothing itself, and its destructor would take the sink away from the log
    // it was copied from.
    StateLog(const StateLog&) = delete;
    StateLog& operator=(const StateLog&) = delete;
};

}  // namespace

TEST(PrimaryButton, ShowsItsFilledFaceBesideItsLabelInEachPalette) {
    QList<QColor> faces;
    for (const AppPalette* palette : {&AppPalette::darkPalette(), &AppPalette::lightPalette()}) {
        SCOPED_TRACE(palette->dark ? "dark" : "light");
        PaletteGuard guard(*palette);
        PrimaryButton button(QStringLiteral("Continue"), [] {});
        button.resize(320, 52);
        const QImage image = button.grab().toImage();
        const int mid = image.height() / 2;

        // Mid-height of the fill lies between its two stops.
        const QColor face = image.pixelColor(12, mid);
        // The upper stop is the accent lifted by 0.1. A colour between the stops can be no farther
        // from the accent than that stop is; the 6 leaves room for rounding.
        const QColor top = AppColors::lift(palette->accent, 0.1);
        EXPECT_LE(colorDistance(face, palette->accent), colorDistance(top, palette->accent) + 6) << face.name().toStdString();
        faces << face;

        // The label, in onAccent, sits in the middle of the row.
        int best = 999;
        // One pixel could fall between two letters, so the closest match over 100 columns around
        // the centre (x = 160 of 320) counts. Image and widget coordinates agree here at a device
        // pixel ratio of 1.
        for (int x = 110; x < 210; ++x) best = std::min(best, colorDistance(image.pixelColor(x, mid), palette->onAccent));
        EXPECT_LT(best, 60);
    }
    // The dark face comes first, the light one second. A button that ignored the palette would
    // pass each round above or fail only one; here its two faces would be too close.
    EXPECT_GT(colorDistance(faces[0], faces[1]), 100);
}

TEST(PrimaryButton, WithoutAnActionItIsDimmedOnceShowsItsNeutralFaceAndCastsNoShadow) {
    QWidget window;
    auto* layout = new QVBoxLayout(&window);
    auto* idle = new PrimaryButton(QStringLiteral("Pay"));
    auto* ready = new PrimaryButton(QStringLiteral("Pay"), [] {});
    layout->addWidget(idle);
    layout->addWidget(ready);
    window.resize(300, 200);

    // Read before the window is shown: the button has to start out dimmed, not fade there once it
    // appears.
    EXPECT_FALSE(idle->isUsable());
    EXPECT_EQ(idle->usableLook(), 0);
    EXPECT_NEAR(idle->currentOpacity(), idle->disabledOpacity(), 1e-9);
    EXPECT_TRUE(ready->isUsable());
    EXPECT_EQ(ready->usableLook(), 1);
    EXPECT_EQ(ready->currentOpacity(), 1);

    window.show();
    QList<Halo*> shadows;
    // A halo may exist and be hidden, so only visible ones count. That is why the search comes
    // after show(): before it no child is visible.
    for (auto* halo : window.findChildren<Halo*>()) {
        if (halo->isVisible()) shadows << halo;
    }
    // An assertion that ends the test, since shadows[0] is read below.
    ASSERT_EQ(shadows.size(), 1);
    EXPECT_EQ(shadows[0]->target(), ready);
    EXPECT_TRUE(shadows[0]->geometry().contains(ready->geometry()));
    // It lies just under its button.
    const QObjectList& order = window.children();
    // Sibling widgets are stacked in the order of children(), the last on top, so the index just
    // before the button's means that nothing lies between the two.
    EXPECT_EQ(order.indexOf(shadows[0]) + 1, order.indexOf(ready));
    EXPECT_EQ(ready->sizeHint().height(), style::PrimaryButton::standard().height);
    EXPECT_EQ(ready->sizePolicy().horizontalPolicy(), QSizePolicy::Expanding);
}

TEST(ButtonFamily, TapsAndHaptics) {
    HapticLog haptics;
    int taps = 0;
    PrimaryButton primary(QStringLiteral("Buy"), [&] { ++taps; });
    SecondaryButton secondary(QStringLiteral("Later"), [&] { ++taps; });
    DestructiveButton destructive(QStringLiteral("Delete"), [&] { ++taps; }, true);
    AppTextButton text(QStringLiteral("Forgot password?"), [&] { ++taps; });
    const struct {
        PressScale* button;
        qreal factor;
        bool haptic;
        const char* name;
    } cases[] = {
        {&primary, style::PrimaryButton::standard().pressFactor, true, "primary"},
        {&secondary, style::SecondaryButton::standard().pressFactor, false, "secondary"},
        {&destructive, style::DestructiveButton::standard().pressFactor, true, "destructive"},
        {&text, style::TextButton::standard().pressFactor, false, "text"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // All the buttons add to the same counter and the same haptic log, so both start again at
        // zero for each case.
        taps = 0;
        haptics.impacts.clear();
        // The height stays at the size hint while the width grows to at least 200. A click without
        // a position lands in the centre, which is inside the face for each of these buttons.
        c.button->resize(c.button->sizeHint().expandedTo(QSize(200, 0)));
        c.button->show();
        QTest::mouseClick(c.button, Qt::LeftButton);
        EXPECT_EQ(taps, 1);
        // Only the primary and the filled destructive button give an impact; the quieter two run
        // their action without one.
        EXPECT_EQ(haptics.impacts.size(), c.haptic ? 1 : 0);
        EXPECT_EQ(c.button->pressFactor(), c.factor);
        EXPECT_EQ(nodeOf(c.button)->role(), QAccessible::Button);
    }
    EXPECT_EQ(text.sizeHint().height(), Density::tapTarget);   // the tap target, around a smaller face
    EXPECT_EQ(secondary.sizeHint().height(), style::SecondaryButton::standard().height);
    EXPECT_EQ(destructive.sizeHint().height(), style::DestructiveButton::standard().height);
}

namespace {

// WCAG's contrast ratio of two colours, from 1 to 21.
qreal contrast(const QColor& a, const QColor& b) {
    const qreal la = AppPalette::relativeLuminance(a);
    const qreal lb = AppPalette::relativeLuminance(b);
    // The 0.05 keeps the division finite for black: white on black gives 1.05 / 0.05 = 21, and two
    // equal colours give 1. Taking the lighter one as numerator makes the order of the arguments
    // irrelevant.
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// A page in the current palette's ground holding one button the width of a form.
struct ButtonOnPage {
    QWidget page;
    // Borrowed: adding it to the layout makes it a child of the page, which deletes it.
    PressScale* button;

    // Disabled before it is shown: it starts dimmed instead of fading there.
    ButtonOnPage(PressScale* given, bool enabled) : button(given) {
        button->setEnabled(enabled);
        QPalette ground = page.palette();
        // The ground is read once, here, so the palette guard has to be in place before the page
        // is built and stay until look() has run. A button drawn below full opacity mixes with
        // this colour.
        ground.setColor(QPalette::Window, AppColors::bg());
        page.setPalette(ground);
        page.setAutoFillBackground(true);
        auto* column = new QVBoxLayout(&page);
        column->setContentsMargins(20, 20, 20, 20);
        column->addWidget(button);
        page.resize(360, 100);
        page.show();
    }

    // The face beside the label, and the strongest contrast of the label's ink against it.
    struct Look {
        QColor face;
        // 1 is the lowest ratio there is, so any ink found raises it.
        qreal label = 1;
    };
    // Grabs the page and not the button, so that a dimmed face is seen over its ground. The
    // button's geometry is in page coordinates and so indexes the image directly.
    Look look() {
        const QImage image = page.grab().toImage();
        const QRect box = button->geometry();
        Look seen;
        seen.face = image.pixelColor(box.left() + 12, box.center().y());
        // Scans 81 by 9 pixels around the centre and keeps the strongest ratio. Most glyph pixels
        // are softened at their edges and would understate the ink; pixels of the bare face just
        // give 1.
        for (int y = box.center().y() - 4; y <= box.center().y() + 4; ++y)
            for (int x = box.center().x() - 40; x <= box.center().x() + 40; ++x)
                seen.label = std::max(seen.label, contrast(image.pixelColor(x, y), seen.face));
        return seen;
    }
};

}  // namespace

TEST(ButtonFamily, ADisabledFilledButtonKeepsItsLabelLegibleAndLooksDisabledInEachPalette) {
    const struct {
        const char* name;
        // A factory instead of a button, because each case needs two fresh ones, enabled and
        // disabled, and each page deletes its own.
        std::function<PressScale*()> make;
        bool filled;   // the enabled face is a solid colour the disabled one must not look like
    } cases[] = {
        {"primary", [] { return new PrimaryButton(QStringLiteral("Sign in"), [] {}); }, true},
        {"primary in the error colour",
         [] {
             auto* button = new PrimaryButton(QStringLiteral("Delete"), [] {});
             button->setColor(&AppColors::error);
             return button;
         },
         true},
        {"destructive, filled", [] { return new DestructiveButton(QStringLiteral("Delete"), [] {}, true); }, true},
        {"destructive, tinted", [] { return new DestructiveButton(QStringLiteral("Delete"), [] {}, false); }, false},
    };
    // The floor for large text and for the parts of a control, kept by a disabled label too.
    constexpr qreal legible = 3;
    for (const AppPalette* palette : {&AppPalette::darkPalette(), &AppPalette::lightPalette()}) {
        PaletteGuard guard(*palette);
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(c.name) + (palette->dark ? ", dark" : ", light"));
            ButtonOnPage enabled(c.make(), true);
            ButtonOnPage disabled(c.make(), false);
            const ButtonOnPage::Look on = enabled.look();
            const ButtonOnPage::Look off = disabled.look();
            // A fade still under way would leave the opacity somewhere between the two looks, and
            // the colours measured here would not be the final ones.
            EXPECT_NEAR(disabled.button->currentOpacity(), disabled.button->disabledOpacity(), 1e-9);
            EXPECT_GE(off.label, legible) << off.face.name().toStdString();
            if (c.filled) EXPECT_GT(colorDistance(on.face, off.face), 120) << on.face.name().toStdString() << " " << off.face.name().toStdString();
        }
    }
}

// Beside an enabled secondary button ("Cancel" beside a "Save" waiting for input) a disabled
// primary must not pass for one more button to press: its face keeps a trace of the primary's
// colour and its label reads weaker.
TEST(ButtonFamily, ADisabledPrimaryDoesNotPassForAnEnabledSecondaryInEachPalette) {
    for (const AppPalette* palette : {&AppPalette::darkPalette(), &AppPalette::lightPalette()}) {
        PaletteGuard guard(*palette);
        SCOPED_TRACE(palette->dark ? "dark" : "light");
        // Both carry the same word, so the difference in label contrast comes from the styles and
        // not from the shapes of the letters.
        ButtonOnPage secondary(new SecondaryButton(QStringLiteral("Save"), [] {}), true);
        ButtonOnPage primary(new PrimaryButton(QStringLiteral("Save"), [] {}), false);
        const ButtonOnPage::Look disabled = primary.look();
        const ButtonOnPage::Look enabled = secondary.look();
        EXPECT_GT(colorDistance(disabled.face, enabled.face), 40) << disabled.face.name().toStdString() << " " << enabled.face.name().toStdString();
        // With a disabled label at 3, the floor asked for in the test above, the enabled one has
        // to read better than 4.5.
        EXPECT_GT(enabled.label, disabled.label + 1.5) << enabled.label << " " << disabled.label;
    }
}

TEST(ButtonFamily, KeepsItsPaddingWhereALayoutGivesItOnlyItsSizeHint) {
    const auto secondary = [] { return new SecondaryButton(QStringLiteral("Close"), [] {}); };
    const auto primary = [] { return new PrimaryButton(QStringLiteral("Try again"), [] {}); };
    const auto destructive = [] { return new DestructiveButton(QStringLiteral("Delete"), [] {}, false); };
    const struct {
        const char* name;
        std::function<PressScale*()> make;
        qreal padding;   // from the face's edge to the label, rim or border included
    } cases[] = {
        {"secondary", secondary, style::SecondaryButton::standard().rimWidth + style::SecondaryButton::standard().sidePadding},
        {"primary", primary, style::PrimaryButton::standard().rimWidth + style::PrimaryButton::standard().sidePadding},
        {"destructive", destructive,
         style::DestructiveButton::standard().borderWidth + style::DestructiveButton::standard().sidePadding},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Centred in a column, as an error page places its one button; and squeezed in a row
        // of two in a window at its smallest.
        QWidget column;
        auto* centred = new QVBoxLayout(&column);
        PressScale* alone = c.make();
        centred->addWidget(alone, 0, Qt::AlignHCenter);
        column.resize(600, 120);
        column.show();
        QWidget row;
        auto* squeezed = new QHBoxLayout(&row);
        PressScale* beside = c.make();
        squeezed->addWidget(beside);
        squeezed->addWidget(c.make());
        // The layout's minimum size stops the window well before 10 by 10, which leaves both
        // buttons as narrow as the layout may make them.
        row.resize(10, 10);
        row.show();
        // Lets the pending layout work run, so that the buttons have their final widths when they
        // are grabbed.
        QCoreApplication::processEvents();

        for (PressScale* button : {alone, beside}) {
            const QImage image = button->grab().toImage();
            const int mid = image.height() / 2;
            // Halfway into the padding lies past the rim and before the label, so this is the bare
            // face the ink is told apart from.
            const QColor face = image.pixelColor(int(c.padding / 2), mid);
            // The label's first and last ink on the middle rows.
            int first = image.width();
            int last = -1;
            for (int y = mid - 5; y <= mid + 5; ++y) {
                for (int x = 0; x < image.width(); ++x) {
                    // Skips the face itself and the faintest edges of the glyphs, which would make
                    // the label seem wider than it is.
                    if (colorDistance(image.pixelColor(x, y), face) < 120) continue;
                    first = std::min(first, x);
                    last = std::max(last, x);
                }
            }
            ASSERT_GE(last, 0) << "no label drawn";
            // One pixel of slack on each side: with a width of 100 and a padding of 20 the label
            // should fill columns 20 to 79, and 19 to 80 is accepted.
            EXPECT_GE(first, c.padding - 1) << "width " << button->width();
            EXPECT_LE(last, image.width() - c.padding) << "width " << button->width();
        }
    }
}

TEST(ButtonFamily, ScreenReadersHearTheLabelUnlessASemanticLabelIsGiven) {
    PrimaryButton primary(QStringLiteral("Buy"), [] {});
    SecondaryButton secondary(QStringLiteral("Later"), [] {});
    DestructiveButton destructive(QStringLiteral("Delete"), [] {}, false);
    AppTextButton text(QStringLiteral("Forgot password?"), [] {});
    AppChip chip(QStringLiteral("Online"), false, [] {});
    const struct {
        PressScale* control;
        const char* label;
    } cases[] = {
        {&primary, "Buy"}, {&secondary, "Later"}, {&destructive, "Delete"}, {&text, "Forgot password?"}, {&chip, "Online"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        EXPECT_EQ(nodeOf(c.control)->text(QAccessible::Name), QString::fromUtf8(c.label));
        c.control->setSemanticLabel(QStringLiteral("Spoken"));
        EXPECT_EQ(nodeOf(c.control)->text(QAccessible::Name), QStringLiteral("Spoken"));
    }
    primary.setLabel(QStringLiteral("Buying…"));
    // Clearing the semantic label falls back to the visible one as it is now. "Buying…" was set
    // while "Spoken" still covered it, so a name remembered from construction would show up here
    // as "Buy".
    primary.setSemanticLabel({});
    EXPECT_EQ(nodeOf(&primary)->text(QAccessible::Name), QStringLiteral("Buying…"));
}

TEST(ButtonFamily, ChangesOfCheckedAndSelectedAreAnnounced) {
    AppChip chip(QStringLiteral("Online"), false, [] {});
    AppSwitch toggle(false, [](bool) {});
    AppCheckbox box(false, [](bool) {});
    // Made after the controls, so nothing from their construction is logged, and destroyed before
    // them, so nothing from their destruction reaches it.
    StateLog log;

    chip.setSelected(true);
    chip.setSelected(true);   // no change, nothing to announce
    toggle.setValue(true);
    box.setPartial(true);
    // Four calls, three changes: the repeated setSelected adds none. The test stops here on
    // another count, as the entries are read by index below.
    ASSERT_EQ(log.changes.size(), 3);
    EXPECT_EQ(log.changes[0].control, &chip);
    EXPECT_TRUE(log.changes[0].states.selected);
    // A chip reports being selected, not being checked; the switch and the checkbox use the
    // checked states.
    EXPECT_FALSE(log.changes[0].states.checked);
    EXPECT_EQ(log.changes[1].control, &toggle);
    EXPECT_TRUE(log.changes[1].states.checked);
    EXPECT_EQ(log.changes[2].control, &box);
    EXPECT_TRUE(log.changes[2].states.checkStateMixed);
}

TEST(AppSwitch, ATapAsksForTheOppositeValue) {
    HapticLog haptics;
    QList<bool> asked;
    AppSwitch toggle(false, [&](bool value) { asked << value; }, QStringLiteral("Keep awake"));
    toggle.show();
    EXPECT_EQ(toggle.sizeHint(), QSize(44, 34));
    QTest::mouseClick(&toggle, Qt::LeftButton);
    EXPECT_EQ(asked, QList<bool>{true});
    EXPECT_FALSE(toggle.value());   // the owner decides
    EXPECT_EQ(haptics.impacts, QList<HapticImpact>{HapticImpact::light});

    // Plays the owner accepting the request. Setting the value does not run the change action:
    // after the second click the list holds two entries, one for each click.
    toggle.setValue(true);
    QTest::mouseClick(&toggle, Qt::LeftButton);
    EXPECT_EQ(asked, (QList<bool>{true, false}));

    QAccessibleInterface* node = nodeOf(&toggle);
    // The switch presents itself as a button that can be checked, whereas AppCheckbox below has
    // the CheckBox role.
    EXPECT_EQ(node->role(), QAccessible::Button);
    EXPECT_TRUE(node->state().checkable);
    EXPECT_TRUE(node->state().checked);
    EXPECT_EQ(node->text(QAccessible::Name), QStringLiteral("Keep awake"));

    // Without a change action it does not react.
    toggle.setChangeAction({});
    QTest::mouseClick(&toggle, Qt::LeftButton);
    EXPECT_EQ(asked.size(), 2);
    // The same node as before is asked again: its state follows the widget, so it now reads as
    // disabled without a new query.
    EXPECT_TRUE(node->state().disabled);
}

// The switch is given the name "Haptics" in both halves. Inside the row its node gives an empty
// name, so the words are not read once for the row and again for the switch.
TEST(AppSwitch, InsideARowThatNamesItItHasNoLabelOfItsOwn) {
    auto* toggle = new AppSwitch(true, [](bool) {}, QStringLiteral("Haptics"));
    RowNamesSwitch row(toggle);
    EXPECT_TRUE(RowNamesSwitch::of(toggle));
    EXPECT_TRUE(nodeOf(toggle)->text(QAccessible::Name).isEmpty());
    AppSwitch alone(true, [](bool) {}, QStringLiteral("Haptics"));
    EXPECT_FALSE(RowNamesSwitch::of(&alone));
    EXPECT_EQ(nodeOf(&alone)->text(QAccessible::Name), QStringLiteral("Haptics"));
}

TEST(AppSwitch, TheKnobSlidesOverAQuarterSecond) {
    AppSwitch toggle(false, [](bool) {});
    toggle.show();
    toggle.setValue(true);
    seekAnimations(&toggle, 125ms);
    // 125 of 250 ms is t = 0.5, and 1 - (1 - t)³ gives 0.875: the knob has covered most of its way
    // by half time.
    EXPECT_NEAR(toggle.position(), 1 - 0.5 * 0.5 * 0.5, 1e-9);   // ease-out cubic at half time
    seekAnimations(&toggle, 250ms);
    EXPECT_EQ(toggle.position(), 1);

    // With reduced motion the knob is at its end as soon as the value is set; no seeking is
    // needed.
    ReducedMotionGuard reduced(true);
    toggle.setValue(false);
    EXPECT_EQ(toggle.position(), 0);
}

TEST(AppCheckbox, APartialBoxIsMixedAndATapReportsTrue) {
    QList<bool> asked;
    AppCheckbox box(false, [&](bool value) { asked << value; }, 16, QStringLiteral("Select all"));
    box.setPartial(true);
    box.show();
    EXPECT_TRUE(box.showsOn());
    QAccessibleInterface* node = nodeOf(&box);
    EXPECT_EQ(node->role(), QAccessible::CheckBox);
    EXPECT_TRUE(node->state().checkStateMixed);
    EXPECT_FALSE(node->state().checked);
    QTest::mouseClick(&box, Qt::LeftButton);
    // The value under the partial mark is false, so the tap asks for true: a mixed box goes to
    // ticked, not to empty.
    EXPECT_EQ(asked, QList<bool>{true});

    // Partial is still set here and is not cleared first; the value takes precedence in the
    // reported state.
    box.setValue(true);   // ticked wins over partial
    EXPECT_FALSE(node->state().checkStateMixed);
    EXPECT_TRUE(node->state().checked);
    EXPECT_EQ(box.sizeHint(), QSize(30, 30));   // size + 14
}

TEST(AppCheckbox, WithoutAChangeActionItIsOnlyAPicture) {
    AppCheckbox box(true, {}, 18);
    // Without an action the box keeps to its 18 pixels; the extra 14 of the test above is there
    // only for a box that can be tapped.
    EXPECT_EQ(box.sizeHint(), QSize(18, 18));
    EXPECT_EQ(box.focusPolicy(), Qt::NoFocus);
    // Client is a role for plain areas, so a screen reader does not offer the picture as something
    // to tick.
    EXPECT_EQ(nodeOf(&box)->role(), QAccessible::Client);

    // Ticked and empty boxes look different.
    box.resize(18, 18);
    // Two pixels in from the left at mid-height: on the fill of a ticked box, clear of the tick
    // mark.
    const QColor ticked = box.grab().toImage().pixelColor(2, 9);
    box.setValue(false);
    const QColor empty = box.grab().toImage().pixelColor(2, 9);
    // rgb() leaves alpha out, so only the visible colour is compared.
    EXPECT_EQ(ticked.rgb(), AppColors::accent().rgb());
    EXPECT_NE(empty.rgb(), ticked.rgb());
}

TEST(AppChip, SelectionIsAnnouncedAndDrawn) {
    AppChip chip(QStringLiteral("Online"), false, [] {});
    EXPECT_EQ(chip.sizeHint().height(), Density::tapTarget);
    // The chip is never shown and no layout sizes it, so it needs its size before its width is
    // used to pick a pixel.
    chip.resize(chip.sizeHint());
    // Near the top edge and above the text, so a difference comes from how selection is drawn and
    // not from a glyph.
    const QColor plain = chip.grab().toImage().pixelColor(chip.width() / 2, 4);
    EXPECT_FALSE(nodeOf(&chip)->state().selected);
    chip.setSelected(true);
    EXPECT_TRUE(nodeOf(&chip)->state().selected);
    const QColor picked = chip.grab().toImage().pixelColor(chip.width() / 2, 4);
    EXPECT_NE(plain, picked);
}
