#pragma once

#include <QImage>
#include <QList>
#include <QRect>

#include <QString>

#include <chrono>
#include <functional>
#include <optional>

class XInput;

// What the real program shows, read from its windows' pixels on the X server, and the processes
// it started; shared by the end-to-end test and the main-road timings.

// The processes `pid` started, from /proc.
QList<qint64> childrenOf(qint64 pid);

// A primary button: the rows where a wide run of the brand's gold shows (gold text and marks
// elsewhere are narrow), in window coordinates; empty when there is none.
QRect goldButton(const QImage& image, int minimumWidth = 150);

// A phone tile's picture within `area`: the rows that hold a long unbroken run of strongly
// coloured (or black) pixels, and the extent of those runs.
QRect pictureWithin(const QImage& image, QRect area, int minimumRun = 60);
// The cards framed by a thin light border within `area`, as the phones pane draws its tiles
// (their pictures are often as dark as the page): pairs of vertical border lines, each at least
// 60 pixels long, from `minimumWidth` to `maximumWidth` apart, that start and end at the same
// heights.
QList<QRect> framedCards(const QImage& image, QRect area, int minimumWidth = 100, int maximumWidth = 260);

// The picture of the one phone tile a search leaves in the pane: in the grid's first column, under
// the banners (the cell before the search holds the add tile, which has none); empty while none
// shows whole enough to click.
QRect searchedTile(const QImage& image);
// Where a click on a tile's picture opens the phone: in its upper part, clear of the buttons the
// hover ring fans out around the picture's middle once the pointer rests on it.
QPoint tileOpenSpot(QRect tile);

// A link in the brand's gold within `area`, as the phones pane's "Try again" under its failed
// state: the box around the gold there; empty when there is none, or when it spreads further
// than one short line of text.
QRect goldLink(const QImage& image, QRect area);

// Where the test phone's picture shows in a phone window; none while it does not.
std::optional<QRect> phonePicture(const QImage& image);

// A status card (such as "Reconnecting") where the phone's picture would be.
bool showsCard(const QImage& image);

// The getting-started tour's "Skip" in a phone window, in window coordinates: the light text left
// of the tour card's gold "Next" button; none while no tour shows.
std::optional<QPoint> tourSkip(const QImage& image);

// The stamp the test phone drew into the picture shown at `picture` in `image`.
quint32 stampShown(const QImage& image, QRect picture);

// The machine's monotonic clock in milliseconds, lowest 32 bits, as the test phone stamps it.
quint32 monotonicNow();
// How long ago the phone drew a stamp, in milliseconds.
qint32 stampAge(quint32 stamp);
// Whether a stamp's age is one of a live picture: drawn, and within the last 10 s.
bool recentAge(qint32 age);
// Where the test phone's picture shows in `image`, when it carries a recent stamp.
std::optional<QRect> recentPicture(const QImage& image);

// Glass to glass as the X server shows it: the window's pixels read back again and again for
// `span`, each new stamp of the test phone's picture taken with its age when the read that first
// showed it came back; once found, only the picture is read. `between` runs after each read.
struct StampAges {
    QList<double> ages;   // milliseconds, in the order read
    int reads = 0;
    double median() const;
    double percentile95() const;
    // Finer than the median: stamps and reads are whole milliseconds, so at ages near 10 ms
    // the median moves in steps of a tenth.
    double mean() const;
    // "median … ms, 95th percentile … ms, mean … ms (… pictures, a read every … ms)"
    QString summary(std::chrono::milliseconds span) const;
};
StampAges readStampAges(XInput& input, quint32 window, std::chrono::milliseconds span, const std::function<void()>& between);

// Whether a read shows nothing but one colour (a null read counts as flat): every 8th pixel of
// every 8th row is compared.
bool flat(const QImage& image);

// Whether the picture changed between two reads: enough pixels differ.
bool differs(const QImage& a, const QImage& b, int enough = 20);
// Where two reads of one column of controls differ, as whole bands of rows: a band is a run of
// rows holding anything but the background (each column's own, read 8 px above the bottom) in
// either read.
// Only bands taller than `tallerThan` count, so that a control changing its icon is told apart
// from a small mark, such as a status dot, changing in a band of its own. Empty when none does.
QRect changedBands(const QImage& a, const QImage& b, int tallerThan);

// The sign-in form filled in as a user does as demo@orvane.example: a click into the e-mail field
// (the first field above the gold button at `button`), then the keyboard only. Tab moves on until
// the button shows its focus ring, and Space presses it (Enter does not submit). Empty once
// pressed, else what went wrong.
QString signInByKeyboard(XInput& input, quint32 window, QRect button, std::chrono::milliseconds limit);
