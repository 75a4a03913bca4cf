#pragma once

#include "models/preference_choices.h"
#include "state/screen_action.h"
#include "support/settings_page_parts.h"
#include "util/lifetime.h"
#include "widgets/press_scale.h"

#include <QList>
#include <qcoro/qcorotask.h>

#include <optional>

class AppIcon;
class AppSwitch;
class SettingsRow;
class QPainter;
class ThemeCheckMark;
struct AppPalette;

// The miniature app screen that previews a theme. The system choice is split along the
// diagonal from the top-right corner: dark above it, light below. The outline takes `outline`,
// the border colour of the palette in use.
class ThumbnailPainter {
public:
    static constexpr QSizeF size{46, 58};
    static constexpr qreal radius = 9;

    static void paint(QPainter& painter, QSizeF box, ThemeChoice choice, const QColor& outline);
    static void paintMiniature(QPainter& painter, QSizeF box, const AppPalette& palette);
};

// A theme's 46 × 58 preview; it repaints only when its choice changes or the palette does.
class ThemeThumbnail final : public QWidget {
    Q_OBJECT
public:
    explicit ThemeThumbnail(ThemeChoice choice, QWidget* parent = nullptr);
    QSize sizeHint() const override { return ThumbnailPainter::size.toSize(); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    ThemeChoice choice_;
};

// One theme row: the thumbnail, the label (accent and heavier while current) and a check mark
// that fades in when the row becomes current and out when it stops being so.
class ThemeOption final : public PressScale {
    Q_OBJECT
public:
    static constexpr std::chrono::milliseconds checkFade{200};

    ThemeOption(ThemeChoice choice, bool selected, Action onTap, QWidget* parent = nullptr);

    ThemeChoice choice() const { return choice_; }
    bool selected() const { return selected_; }
    // `animate` off sets the check mark at once: a row that is current when the page first shows
    // was not just chosen.
    void setSelected(bool selected, bool animate = true);
    qreal checkOpacity() const;

private:
    ThemeChoice choice_;
    bool selected_ = false;
    ThemeCheckMark* check_;
};

// The fit picker; none when dismissed.
QCoro::Task<std::optional<StreamFit>> pickStreamFit(QWidget* context, StreamFit current);

// "Appearance": the theme of this computer, full-screen phones and how the phone's picture
// fits its window. The theme never reaches the preferences document.
class AppearanceScreen final : public SettingsPageFrame {
    Q_OBJECT
public:
    explicit AppearanceScreen(QWidget* parent = nullptr);

    const QList<ThemeOption*>& options() const { return options_; }

protected:

private:
    void refresh();
    void chooseFit();

    bool refreshed_ = false;
    QList<ThemeOption*> options_;
    AppSwitch* fullscreen_;
    SettingsRow* fitRow_;
    ScreenAction save_{QStringLiteral("appearance page")};
    Lifetime life_;   // last: it ends before what its callbacks touch
};
