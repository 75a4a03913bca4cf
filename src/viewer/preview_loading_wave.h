#pragma once

#include <QColor>
#include <QImage>
#include <QList>
#include <QObject>
#include <QPixmap>
#include <QRectF>
#include <QSize>

#include <chrono>
#include <optional>

class QPainter;

// The block wave of the preview loader: its pace, its timeline, the grid of blocks and how they
// are painted. Kept apart from the widget so that the arithmetic can be tested and the painting
// measured on their own.
namespace preview_loading {

// Milliseconds of the wave that do not depend on the pace.
inline constexpr double revealMs = 380;     // one block lighting up
inline constexpr double holdMs = 450;       // every block lit, before the first clears
inline constexpr double clearStaggerMs = 300;
inline constexpr double clearMs = 260;      // one block clearing
inline constexpr double restMs = 220;       // the dark pause before the next loop
inline constexpr double finishStaggerMs = 100;
inline constexpr double finishRevealMs = 120;
inline constexpr double gap = 3;
inline constexpr double radius = 5;
inline constexpr int cellsAcross = 6;
inline constexpr int mostCells = 64;

// How fast one loop of the wave runs: its reveal span R.
struct Pace {
    static constexpr double defaultReveal = 1050;
    static constexpr double shortestReveal = 420;
    static constexpr double longestReveal = 4620;

    double reveal = defaultReveal;

    double clearStart() const { return reveal + revealMs + holdMs; }
    double cycle() const { return clearStart() + clearStaggerMs + clearMs + restMs; }

    // The first loop runs for about as long as the phone is expected to take.
    static Pace forExpected(std::optional<std::chrono::milliseconds> expected);
    friend bool operator==(const Pace&, const Pace&) = default;
};

// Where one block stands at a moment of the wave.
struct BlockPhase {
    enum class Kind { hidden, revealing, clearing, gone };
    Kind kind = Kind::hidden;
    double progress = 0;
    friend bool operator==(const BlockPhase&, const BlockPhase&) = default;
};

// The time of the wave since the loader began, and how it finishes once the picture is there.
class Timeline : public QObject {
    Q_OBJECT
public:
    struct Finish {
        double startedAt = 0;   // the loop's local time when finishing began
        double share = 0;       // the part of the reveal span already behind it then
        double origin = 0;
        Pace pace;
    };

    explicit Timeline(Pace pace, QObject* parent = nullptr) : QObject(parent), pace_(pace) {}

    const Pace& pace() const { return pace_; }
    double time() const { return t_; }
    void setTime(double ms);
    const std::optional<Finish>& finish() const { return finish_; }

    // The loop running at the current time: its pace and the time it began.
    std::pair<Pace, double> loop() const;
    BlockPhase phaseOf(double order) const;
    // Lets the blocks still dark light up quickly and stay. False when every block of this
    // loop is already lit, which leaves nothing to complete; true when finishing already began.
    bool startFinish();
    // The time at which the finish is complete; none before it began.
    std::optional<double> finishEnd() const;

signals:
    void changed();

private:
    Pace pace_;
    double t_ = 0;
    std::optional<Finish> finish_;
};

struct Block {
    QRectF rect;
    double order = 0;   // 0 at the bottom left, 1 at the top right
    QColor color;
};

// The blocks for an area of a given size.
struct Grid {
    QSize size;
    QList<Block> blocks;
    int columns = 0;
    int rows = 0;

    static Grid forSize(QSize size);
};

// How a block is drawn at a moment.
struct BlockLook {
    double opacity = 0;
    double scale = 1;
    double offset = 0;      // vertical, in pixels; negative moves up
    double highlight = 0;
};
// Without a timeline the blocks stand still (reduced motion).
std::optional<BlockLook> lookOf(const Block& block, const Timeline* timeline, bool withPicture);

// Paints the ground, the dimmed picture and the blocks. It keeps the grid for its size and the
// picture scaled to cover that size, so a frame is one fill of the ground and one textured
// rounded rectangle per block.
class BlocksPainter {
public:
    static constexpr QRgb ground = 0xFF080A0A;
    static constexpr double dim = 0.55;

    void setPicture(const QImage& picture);
    bool hasPicture() const { return !picture_.isNull(); }
    const Grid& grid() const { return grid_; }

    void paint(QPainter& painter, QSize size, const Timeline* timeline);

    // The rectangle a picture of `picture` size covers `area` with, centred.
    static QRectF coverRect(QSizeF picture, QSizeF area);

private:
    void prepare(QSize size, qreal dpr);
    void paintBlocks(QPainter& painter, QSize size, const Timeline* timeline);

    QImage picture_;
    Grid grid_;
    QPixmap ground_;   // the ground with the dimmed picture, at the grid's size
    QPixmap cover_;    // the undimmed picture covering the grid's size
    QPixmap lit_;      // the ground with every block lit in place
    QPixmap still_;    // the whole frame of standing blocks, once drawn
    qreal dpr_ = 1;
    bool stale_ = true;
};

}  // namespace preview_loading
