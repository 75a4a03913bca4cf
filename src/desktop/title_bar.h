#pragma once

#include "theme/color_ref.h"

#include <QColor>
#include <QList>
#include <QWidget>

class CaptionButton;

// The application's own caption: the shell's buttons (or a gap), a drag area with the
// window's title, and Minimize, Maximize or Restore, and Close. Every window operation goes
// through the window channel. Its colours are read at each paint, so a palette switch
// re-colours it; a phone window's fixed colours stay.
class TitleBar : public QWidget {
    Q_OBJECT
public:
    static constexpr int barHeight = 32;
    static constexpr int shellButtonWidth = 40;
    static constexpr int windowButtonWidth = 46;
    static constexpr int gapWithoutShell = 12;
    static constexpr int gapAfterShell = 8;
    static constexpr int titleSize = 12;

    TitleBar(ColorRef background, ColorRef foreground, QWidget* parent = nullptr);

    QColor background() const;
    QColor foreground() const;

    QWidget* dragArea() const { return dragArea_; }
    QList<CaptionButton*> shellButtons() const { return shellButtons_; }
    CaptionButton* minimizeButton() const { return minimize_; }
    CaptionButton* maximizeButton() const { return maximize_; }
    CaptionButton* closeButton() const { return close_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void rebuildShellButtons();
    void openMenu();
    void showMaximized(bool maximized);
    void applyColors();

    ColorRef background_;
    ColorRef foreground_;
    QWidget* shell_;
    QWidget* dragArea_;
    QList<CaptionButton*> shellButtons_;
    CaptionButton* minimize_;
    CaptionButton* maximize_;
    CaptionButton* close_;
};
