#pragma once

#include "theme/color_ref.h"

#include <QByteArray>
#include <QColor>
#include <QFont>
#include <QList>
#include <QRectF>
#include <QString>

#include <functional>
#include <optional>

class QFontMetricsF;
class QPaintDevice;
class QPainter;

// One axis value of a variable font ("wght", "opsz").
struct FontVariation {
    QByteArray axis;
    qreal value = 0;
    bool operator==(const FontVariation&) const = default;
};

// A text style of the type scale. Sizes are logical pixels; the line height is a ratio of the
// size, its leading split evenly above and below the glyphs.
//
// `size` and `letterSpacing` are the design's values. Everything drawn or measured from the
// style (pixelSize, lineHeight, font, metrics) multiplies them by the platform's text scale
// (AppText::scale) at the moment of use, so a style kept by a view follows a change of the
// scale as it is re-laid out, and a size a view derives from the design (withSize of a style
// token, or of `size` itself) is scaled exactly once.
//
// Qt 6.4 can neither set variable-font axes nor switch OpenType features: the variations and
// the tabular flag ("tnum") are kept as data for when it can, and font() picks the nearest
// static cut of the face instead.
struct AppTextStyle {
    QString family;
    int weight = 400;
    qreal size = 14;
    qreal height = 1;
    std::optional<qreal> letterSpacing;
    QColor color;
    ColorRef::Token colorToken = nullptr;   // the palette token the colour came from, if any
    bool tabular = false;
    QList<FontVariation> variations;

    std::optional<qreal> variation(const QByteArray& axis) const;
    // The size drawn: the design's size times the text scale.
    qreal pixelSize() const;
    qreal lineHeight() const { return pixelSize() * height; }

    QFont font() const;
    QFontMetricsF metrics() const;
    qreal advance(const QString& text) const;
    QString elided(const QString& text, qreal width) const;

    // Whether a line may lose its end to an ellipsis. Only a name a user chose may, by design;
    // any other line too long for its box is a layout that gives its text too little room.
    enum class Elision { unexpected, byDesign };

    // Draws `text` as one line, cut with an ellipsis to the box's width. The line box (one
    // line height) sits in `box` as `align` says; the baseline follows from the even leading.
    void drawLine(QPainter& painter, const QRectF& box, const QString& text,
                  Qt::Alignment align = Qt::AlignLeft | Qt::AlignVCenter, Elision elision = Elision::unexpected) const;

    // Draws `text` wrapped at the box's width, as Qt::TextWordWrap breaks it, the lines placed
    // in the box as `align` says. Lines the box cannot hold are clipped, and told of as cut.
    void drawWrapped(QPainter& painter, const QRectF& box, const QString& text,
                     Qt::Alignment align = Qt::AlignLeft | Qt::AlignTop) const;

    // A text drawn cut: with an ellipsis it was not to have, or with glyphs beyond the box it
    // was given, the widget painted on (which clips them) or the painter's clip across it.
    struct CutLine {
        enum class How { elided, pastBox, pastWidget, clipped };
        const QPaintDevice* device = nullptr;   // what was painted on: a widget, as a rule
        QString text;                           // the whole text
        How how = How::elided;
        QRectF drawn;                           // where its glyphs went, in the painter's coordinates
        QRectF room;                            // what cut them, in the same coordinates
    };
    static void setCutObserver(std::function<void(const CutLine&)> observer);
    // For a painter that lays out a text itself: tells the observer, if there is one, when the
    // text's glyphs, covering `drawn`, reach past `box`, the widget painted on or the clip.
    static void noteDrawn(const QPainter& painter, const QString& text, const QRectF& drawn, const QRectF& box);

    AppTextStyle withColor(const QColor& value) const;
    AppTextStyle withColor(ColorRef::Token token) const;   // keeps knowing which token it is
    AppTextStyle withColor(const ColorRef& ref) const;      // a token stays a token
    AppTextStyle withSize(qreal value) const;
    AppTextStyle withWeight(int value) const;
    AppTextStyle withHeight(qreal value) const;
    AppTextStyle withLetterSpacing(std::optional<qreal> value) const;

    bool operator==(const AppTextStyle&) const = default;
};
