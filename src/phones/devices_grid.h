#pragma once

#include <QHash>
#include <QPointer>
#include <QRect>
#include <QStringList>
#include <QWidget>

#include <functional>

// The phones pane's grid of cells, built lazily: only the rows inside the part of the grid
// that shows (and a margin of one such height above and below) have their tiles placed and
// shown; tiles of rows further away are hidden. Tiles are asked for by key and kept by their
// owner, so a phone keeps its tile (and its hover, focus and animations) for the pane's life.
// Rows not built yet count with the height of the last built row.
class DevicesGrid : public QWidget {
    Q_OBJECT
public:
    // The tile for a key, made or updated for `width`; the grid parents and places it.
    using TileFor = std::function<QWidget*(const QString& key, qreal width)>;

    explicit DevicesGrid(TileFor tileFor, QWidget* parent = nullptr);

    // The cells in order (each key names one tile), the column count and the tile width. A
    // change lays out again; the same cells change nothing.
    void setCells(const QStringList& keys, int columns, qreal tileWidth);
    // The part of the grid that shows, in the grid's coordinates.
    void setShownRect(const QRect& shown);
    // Asks again for the tiles of the rows in view (a notification may have changed them).
    void refreshBuilt();

    const QStringList& cells() const { return keys_; }
    int columns() const { return columns_; }
    qreal tileWidth() const { return tileWidth_; }
    int rowCount() const;
    // The rows built now, [first, last]; first > last when none.
    int firstBuiltRow() const { return firstBuilt_; }
    int lastBuiltRow() const { return lastBuilt_; }
    // The tile of a key while its row is built, else null: a tile that is not built has no
    // rectangle.
    QWidget* builtTile(const QString& key) const;
    QStringList builtKeys() const;
    // How many times a tile was asked for since the grid was made.
    int tilesAsked() const { return asked_; }

    QSize sizeHint() const override;

signals:
    // The built rows changed (tiles came into or left the built range).
    void built();

private:
    void layoutRows();
    int rowTop(int row) const;
    int rowHeight(int row) const;

    TileFor tileFor_;
    QStringList keys_;
    int columns_ = 1;
    qreal tileWidth_ = 0;
    QRect shown_;
    int firstBuilt_ = 0;
    int lastBuilt_ = -1;
    int estimate_ = 0;                     // the height of a row not built yet
    QHash<int, int> heights_;              // rows built at least once, by their height
    QHash<QString, QPointer<QWidget>> placed_;   // tiles of the built rows
    int asked_ = 0;
    bool stale_ = false;                   // the built tiles are to be asked for again
};
