#include "screen_reading.h"

#include "phone_stamp.h"
#include "support/run_task.h"
#include "x_input.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>

#include <algorithm>
#include <numeric>
#include <chrono>
#include <cstdlib>

namespace {

// The test phone's picture, whose stamp row and navigation bar are read back.
constexpr int phoneWidth = 720;
constexpr int phoneHeight = 1280;

// X keysyms.
constexpr quint32 keyTab = 0xff09;
constexpr quint32 keySpace = 0x20;

// The brand's gold, as buttons fill with it and links are written in it.
bool isGold(QRgb p) { return qRed(p) > 180 && qGreen(p) > 140 && qBlue(p) < 140 && qRed(p) - qBlue(p) > 70; }

}  // namespace

// The processes `pid` started, from /proc.
QList<qint64> childrenOf(qint64 pid) {
    QList<qint64> children;
    const QDir tasks(QStringLiteral("/proc/%1/task").arg(pid));
    for (const QString& task : tasks.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile file(tasks.filePath(task + QStringLiteral("/children")));
        if (!file.open(QIODevice::ReadOnly)) continue;
        for (const QByteArray& word : file.readAll().split(' ')) {
            bool ok = false;
            const qint64 child = word.trimmed().toLongLong(&ok);
            if (ok && !children.contains(child)) children.append(child);
        }
    }
    return children;
}

// A primary button: the rows where a wide run of the brand's gold shows (gold text and marks
// elsewhere are narrow), in window coordinates; empty when there is none.
QRect goldButton(const QImage& image, int minimumWidth) {
    QRect area;
    for (int y = 0; y < image.height(); ++y) {
        int left = -1;
        int right = -1;
        int count = 0;
        for (int x = 0; x < image.width(); ++x) {
            if (isGold(image.pixel(x, y))) {
                if (left < 0) left = x;
                right = x;
                ++count;
            }
        }
        if (count > minimumWidth && count * 10 > (right - left) * 7) area |= QRect(left, y, right - left + 1, 1);
    }
    return area;
}

QRect goldLink(const QImage& image, QRect area) {
    QRect found;
    area &= image.rect();
    for (int y = area.top(); y <= area.bottom(); ++y) {
        for (int x = area.left(); x <= area.right(); ++x) {
            if (isGold(image.pixel(x, y))) found |= QRect(x, y, 1, 1);
        }
    }
    return found.width() >= 20 && found.width() <= 240 && found.height() >= 6 && found.height() <= 40 ? found : QRect();
}

// A phone tile's picture within `area`: the rows that hold a long unbroken run of strongly
// coloured pixels, and the extent of those runs. Small coloured marks (the account's avatar
// in the sidebar, status dots, coloured text) have no such runs and are left out; counting
// them once put the click beside the tile.
QRect pictureWithin(const QImage& image, QRect area, int minimumRun) {
    QRect found;
    area &= image.rect();
    for (int y = area.top(); y <= area.bottom(); ++y) {
        int start = -1;
        for (int x = area.left(); x <= area.right() + 1; ++x) {
            bool coloured = false;
            if (x <= area.right()) {
                const QRgb p = image.pixel(x, y);
                const int high = std::max({qRed(p), qGreen(p), qBlue(p)});
                // Black too: once a phone window closed, the tile shows the test phone's last
                // screen, black around its clock, where before it showed the coloured thumbnail.
                coloured = high - std::min({qRed(p), qGreen(p), qBlue(p)}) > 60 || high <= 4;
            }
            if (coloured && start < 0) start = x;
            if (!coloured && start >= 0) {
                if (x - start >= minimumRun) found |= QRect(start, y, x - start, 1);
                start = -1;
            }
        }
    }
    return found;
}

QRect searchedTile(const QImage& image) {
    // Looked for below where the banners' coloured buttons reach, then followed up to its top,
    // which may lie higher while banners are still on their way.
    QRect tile = pictureWithin(image, QRect(0, image.height() * 7 / 10, image.width() * 2 / 5, image.height()));
    if (tile.width() <= 60 || tile.height() <= 60) return {};
    while (tile.top() > 0 && pictureWithin(image, QRect(tile.left(), tile.top() - 1, tile.width(), 1)).width() >= tile.width() * 9 / 10) {
        tile.setTop(tile.top() - 1);
    }
    return tile;
}

QPoint tileOpenSpot(QRect tile) {
    // The ring's buttons lie on a circle around the picture's middle: its topmost one is about
    // two thirds of the picture's width below its top edge.
    constexpr int belowTop = 30;
    return QPoint(tile.center().x(), tile.top() + belowTop);
}

QList<QRect> framedCards(const QImage& image, QRect area, int minimumWidth, int maximumWidth) {
    constexpr int minimumLine = 60;
    constexpr int lighter = 6;       // grey levels above both neighbours in the row
    constexpr int sameEnds = 8;      // pixels the two sides of one card may differ in height
    area &= image.rect().adjusted(1, 0, -1, 0);
    // The vertical border lines: columns of pixels lighter than their left and right neighbours.
    QList<QRect> lines;
    for (int x = area.left(); x <= area.right(); ++x) {
        int top = -1;
        for (int y = area.top(); y <= area.bottom() + 1; ++y) {
            const bool edge = y <= area.bottom() && qGray(image.pixel(x, y)) > qGray(image.pixel(x - 1, y)) + lighter &&
                              qGray(image.pixel(x, y)) > qGray(image.pixel(x + 1, y)) + lighter;
            if (edge && top < 0) top = y;
            if (!edge && top >= 0) {
                if (y - top >= minimumLine) lines.append(QRect(x, top, 1, y - top));
                top = -1;
            }
        }
    }
    // Each line, from the left, closes a card with the nearest free line to its right that
    // matches it.
    QList<QRect> cards;
    QList<bool> used(lines.size(), false);
    for (qsizetype left = 0; left < lines.size(); ++left) {
        if (used[left]) continue;
        const QRect& l = lines[left];
        for (qsizetype right = left + 1; right < lines.size(); ++right) {
            const QRect& r = lines[right];
            const int width = r.x() - l.x();
            if (used[right] || width < minimumWidth) continue;
            if (width > maximumWidth) break;
            if (std::abs(r.top() - l.top()) <= sameEnds && std::abs(r.bottom() - l.bottom()) <= sameEnds) {
                used[left] = used[right] = true;
                cards.append(QRect(l.topLeft(), r.bottomRight()));
                break;
            }
        }
    }
    return cards;
}

// Where the phone's picture shows in a phone window: found from the grey navigation bar the test
// phone draws along its bottom (the lowest long run of one mid grey), which gives the picture's
// width and bottom edge; its height follows from the phone's shape. None while no bar shows.
std::optional<QRect> phonePicture(const QImage& image) {
    for (int y = image.height() - 1; y >= image.height() / 2; --y) {
        int start = 0;
        for (int x = 1; x <= image.width(); ++x) {
            const QRgb first = image.pixel(start, y);
            const bool same = x < image.width() && std::abs(qRed(image.pixel(x, y)) - qRed(first)) <= 3 &&
                              std::abs(qGreen(image.pixel(x, y)) - qGreen(first)) <= 3 &&
                              std::abs(qBlue(image.pixel(x, y)) - qBlue(first)) <= 3;
            if (same) continue;
            if (x - start > image.width() / 3 && qGray(first) > 25 && qGray(first) < 120) {
                const int width = x - start;
                const int height = qRound(width * double(phoneHeight) / phoneWidth);
                return QRect(start, y + 1 - height, width, height);
            }
            start = x;
        }
    }
    return std::nullopt;
}

// A status card over the phone's place instead of its picture, as the loader shows "Reconnecting":
// no live picture, and in the window's middle a band of one flat dark colour, 200 pixels wide
// or more, with light text in it.
bool showsCard(const QImage& image) {
    // A live picture, not the loader's preview behind a card: its rows read as a picture too.
    if (recentPicture(image)) return false;
    struct Run {
        int y;
        int left;
        int right;
    };
    QList<Run> runs;
    for (int y = image.height() / 5; y < image.height() * 4 / 5; ++y) {
        int start = 0;
        for (int x = 1; x <= image.width(); ++x) {
            const QRgb first = image.pixel(start, y);
            const bool same = x < image.width() && std::abs(qRed(image.pixel(x, y)) - qRed(first)) <= 6 &&
                              std::abs(qGreen(image.pixel(x, y)) - qGreen(first)) <= 6 &&
                              std::abs(qBlue(image.pixel(x, y)) - qBlue(first)) <= 6;
            if (same) continue;
            if (x - start >= 200 && qGray(first) >= 5 && qGray(first) <= 40) runs.append({y, start, x - 1});
            start = x;
        }
    }
    constexpr int cardHeight = 70;
    for (const Run& run : runs) {
        const auto inCard = std::count_if(runs.begin(), runs.end(), [&](const Run& r) { return r.y >= run.y && r.y < run.y + cardHeight; });
        if (inCard < 20) continue;
        for (int y = run.y; y < std::min(run.y + cardHeight, image.height()); ++y) {
            for (int x = run.left; x <= run.right; ++x) {
                if (qGray(image.pixel(x, y)) > 150) return true;
            }
        }
    }
    return false;
}

std::optional<QPoint> tourSkip(const QImage& image) {
    const QRect next = goldButton(image, 40);
    if (next.height() <= 20) return std::nullopt;
    for (int x = 0; x < next.left(); ++x) {
        if (qGray(image.pixel(x, next.center().y())) > 150) return QPoint(x + 12, next.center().y());
    }
    return std::nullopt;
}

// The stamp the test phone drew into the picture shown at `picture` in `image`.
quint32 stampShown(const QImage& image, QRect picture) {
    return readStamp([&](int x, int y) {
        const QPoint at(picture.x() + qRound(x * double(picture.width()) / phoneWidth),
                        picture.y() + qRound(y * double(picture.height()) / phoneHeight));
        return image.rect().contains(at) ? qGray(image.pixel(at)) : 0;
    });
}

// The phone reads the clock through GLib, which is CLOCK_MONOTONIC as steady_clock is here.
quint32 monotonicNow() {
    return static_cast<quint32>(
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch()).count());
}

qint32 stampAge(quint32 stamp) { return static_cast<qint32>(monotonicNow() - stamp); }

bool recentAge(qint32 age) { return age >= 0 && age < 10000; }

std::optional<QRect> recentPicture(const QImage& image) {
    const auto shown = phonePicture(image);
    if (!shown || !recentAge(stampAge(stampShown(image, *shown)))) return std::nullopt;
    return shown;
}

StampAges readStampAges(XInput& input, quint32 window, std::chrono::milliseconds span, const std::function<void()>& between) {
    StampAges read;
    quint32 last = 0;
    // Where the picture shows in the window. Once found only it is read: a read of a larger
    // window takes longer, and the time between reads would count in the ages of one window
    // and not of another that shows the picture at the same size.
    std::optional<QRect> picture;
    QRect whole;
    QElapsedTimer sampling;
    sampling.start();
    while (sampling.elapsed() < span.count()) {
        const QRect part = picture ? picture->intersected(whole) : QRect();
        const QImage image = input.pixelsOf(window, part);
        // The age of what was read, not of the reading's own work after it.
        const quint32 readAt = monotonicNow();
        ++read.reads;
        if (between) between();
        if (!picture) {
            whole = image.rect();
            picture = phonePicture(image);
            if (!picture) continue;
        }
        const QRect within = part.isNull() ? *picture : QRect(picture->topLeft() - part.topLeft(), picture->size());
        const quint32 stamp = stampShown(image, within);
        const auto age = static_cast<qint32>(readAt - stamp);
        if (!recentAge(age)) {
            picture.reset();   // moved, resized or covered: found again in the next whole read
            continue;
        }
        if (stamp != last) read.ages.append(age);
        last = stamp;
    }
    return read;
}

namespace {

double agesAt(QList<double> ages, double fraction) {
    if (ages.isEmpty()) return -1;
    std::sort(ages.begin(), ages.end());
    return ages[std::min<qsizetype>(ages.size() - 1, qsizetype(double(ages.size()) * fraction))];
}

}  // namespace

double StampAges::median() const { return agesAt(ages, 0.5); }
double StampAges::percentile95() const { return agesAt(ages, 0.95); }
double StampAges::mean() const { return ages.isEmpty() ? 0 : std::accumulate(ages.begin(), ages.end(), 0.0) / ages.size(); }

QString StampAges::summary(std::chrono::milliseconds span) const {
    if (ages.isEmpty()) return QStringLiteral("no stamps read (%1 reads)").arg(reads);
    return QStringLiteral("median %1 ms, 95th percentile %2 ms, mean %3 ms (%4 pictures, a read every %5 ms)")
        .arg(median(), 0, 'f', 0)
        .arg(percentile95(), 0, 'f', 0)
        .arg(mean(), 0, 'f', 1)
        .arg(ages.size())
        .arg(double(span.count()) / std::max(1, reads), 0, 'f', 1);
}

bool flat(const QImage& image) {
    if (image.isNull()) return true;
    const QRgb first = image.pixel(0, 0);
    for (int y = 0; y < image.height(); y += 8) {
        for (int x = 0; x < image.width(); x += 8) {
            if (image.pixel(x, y) != first) return false;
        }
    }
    return true;
}

// Whether the picture changed between two reads: enough pixels differ.
bool differs(const QImage& a, const QImage& b, int enough) {
    if (a.isNull() || b.isNull() || a.size() != b.size()) return false;
    int changed = 0;
    const int step = a.width() > 400 ? 4 : 1;
    for (int y = 0; y < a.height(); y += step) {
        for (int x = 0; x < a.width(); x += step) {
            if (a.pixel(x, y) != b.pixel(x, y) && ++changed > enough) return true;
        }
    }
    return false;
}

QRect changedBands(const QImage& a, const QImage& b, int tallerThan) {
    QRect found;
    if (a.isNull() || a.size() != b.size() || a.height() < 8) return found;
    const int ground = a.height() - 8;
    const auto content = [&](const QImage& image, int y) {
        for (int x = 0; x < image.width(); ++x) {
            if (image.pixel(x, y) != image.pixel(x, ground)) return true;
        }
        return false;
    };
    const auto rowDiffers = [&](int y) {
        for (int x = 0; x < a.width(); ++x) {
            if (a.pixel(x, y) != b.pixel(x, y)) return true;
        }
        return false;
    };
    int top = -1;
    bool changed = false;
    for (int y = 0; y <= a.height(); ++y) {
        if (y < a.height() && (content(a, y) || content(b, y))) {
            if (top < 0) top = y;
            changed = changed || rowDiffers(y);
            continue;
        }
        if (top >= 0 && changed && y - top > tallerThan) found |= QRect(0, top, a.width(), y - top);
        top = -1;
        changed = false;
    }
    return found;
}

QString signInByKeyboard(XInput& input, quint32 window, QRect button, std::chrono::milliseconds limit) {
    const auto place = input.placeOf(window);
    if (!place) return QStringLiteral("the window is gone");
    // No window manager gives the window the keyboard: the caller does, as one would.
    input.focus(window);
    // The e-mail field's middle sits two and a half button heights above the button's.
    if (!input.click(place->topLeft() + QPoint(button.center().x(), button.center().y() - button.height() * 5 / 2)) ||
        !input.type(QStringLiteral("demo@orvane.example")) || !input.key(keyTab) || !input.type(QStringLiteral("demo-password"))) {
        return QStringLiteral("the X server took no input");
    }
    // After the password field: its show-password toggle, "Forgot?", then the button.
    const QRect ring = button.adjusted(-8, -8, 8, 8);
    const QImage unfocused = input.pixelsOf(window).copy(ring);
    for (int tabs = 0; tabs < 3; ++tabs) {
        if (!input.key(keyTab)) return QStringLiteral("the X server took no input");
    }
    if (!test::waitUntil([&] { return differs(input.pixelsOf(window).copy(ring), unfocused, 4); }, limit)) {
        return QStringLiteral("the Sign in button shows no focus");
    }
    return input.key(keySpace) ? QString() : QStringLiteral("the X server took no input");
}
