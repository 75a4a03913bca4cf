#pragma once

#include <QEvent>
#include <QFont>
#include <QObject>
#include <QPalette>

struct AppPalette;
namespace style {
struct Stock;
}

// Tells of a palette switch after every view of the window was asked to rebuild.
class PaletteNotifier : public QObject {
    Q_OBJECT
signals:
    void paletteChanged();
};

class AppTheme {
public:
    AppTheme() = delete;

    // Sent to every widget of every window by a palette switch: views that keep anything
    // derived from the palette rebuild it here (everything else reads colours when painting
    // and is repainted anyway).
    static QEvent::Type rebuildEvent();

    // Dynamic properties by which a widget answers the stock style itself: the character a
    // hidden password shows (a QChar), that it paints its own text cursor (true), and, on a
    // scroll bar, how much further its track keeps from its ends (a QMargins: top and bottom
    // of a vertical bar, left and right of a horizontal one), clear of what lies over them,
    // the colour of its thumb where it lies on a ground of another palette (a QColor), and that
    // it floats over its area's content instead of narrowing it (true), for content whose own
    // inner space has room for its thumb and outer gap. On any widget, the radius of the rounded corners its content is clipped to (a qreal):
    // the scroll bars inside keep their tracks clear of those corners.
    static constexpr const char* passwordCharacterProperty = "appPasswordCharacter";
    static constexpr const char* ownCursorProperty = "appOwnCursor";
    static constexpr const char* scrollBarInsetsProperty = "appScrollBarInsets";
    static constexpr const char* scrollThumbProperty = "appScrollThumb";
    static constexpr const char* scrollBarFloatsProperty = "appScrollBarFloats";
    static constexpr const char* roundedCornersProperty = "appRoundedCorners";

    static PaletteNotifier& notifier();

    // The stock widgets' palette (line edits, text browsers, scroll bars, tooltips) from the
    // current palette.
    static QPalette buildTheme(const style::Stock& st);
    static QPalette buildTheme();
    // Stock widgets write in the interface face; tooltips in the caption style.
    static QFont stockFont();
    // Gives the stock widgets and tooltips the current palette's theme in the stock style (by
    // default tooltips in `surface3` rounded by 10, the caption style in `textPrimary`); the
    // style must outlive its use, until the next call.
    static void applyStock(const style::Stock& st);
    static void applyStock();
};

// Makes `palette` current for the whole process: the stock widgets' theme follows, and every
// widget is rebuilt and repainted (after the rebuild in progress, if there is one). False, and
// nothing happens, when it is current already.
bool applyPalette(const AppPalette& palette);

// Brings every shown widget to the text scale set by AppText::setScale: each is rebuilt (as
// for a palette switch), measured and laid out again, and repainted; tooltips follow (after
// the rebuild in progress, if there is one).
void refreshTextScale();
