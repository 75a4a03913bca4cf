#pragma once

#include "models/rozor_odive.h"
#include "theme/app_text_style.h"
#include "theme/shadows.h"
#include "util/lifetime.h"
#include "widgets/hover_ring.h"
#include "widgets/press_scale.h"

#include <QDateTime>
#include <QList>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <array>
#include <functional>
#include <optional>

class QVariantAnimation;
class SettingUpLine;
class StyledText;
class Tween;

// What the phones pane can do to several chosen phones at once, in the order the menus list them.
enum class BatchAction { renew, powerOn, restart, powerOff, transfer, share };
inline constexpr std::array<BatchAction, 6> allBatchActions = {BatchAction::renew,    BatchAction::powerOn,
                                                               BatchAction::restart,  BatchAction::powerOff,
                                                               BatchAction::transfer, BatchAction::share};
// "renew", "powerOn", …: the value a menu entry carries.
QString batchActionName(BatchAction action);

// The short time left on a phone's paid period, in the tile's name line.
class TimePill : public QWidget {
    Q_OBJECT
public:
    static constexpr qreal textSize = 10.5;
    // Every tile's label at one size: "Expired" as large as "20d" beside it.
    static AppTextStyle textStyle();

    // None while the phone is set up, and once its paid-until time has passed unexpired.
    static std::optional<QString> label(const RozorOdive& phone, const QDateTime& now);
    static std::optional<QString> label(const RozorOdive& phone);

    explicit TimePill(const RozorOdive& phone, QWidget* parent = nullptr);
    // False when the phone has no label now (the pill hides).
    bool setPhone(const RozorOdive& phone);
    QString text() const { return text_; }
    QColor color() const;

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString text_;
    int tone_ = 0;   // PhoneTimeLeft::Tone
};

// The 9 × 9 mark before a tile's name; its accessible name is the status, and for a phone
// shared with the user who it came from.
class TileStatusIndicator : public QWidget {
    Q_OBJECT
public:
    explicit TileStatusIndicator(const RozorOdive& phone, QWidget* parent = nullptr);
    void setPhone(const RozorOdive& phone);

    // "Online", "Online, kept after transfer", "Offline, from anna".
    static QString spoken(const RozorOdive& phone);

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void follow();

    RozorOdive phone_;
    QVariantAnimation* turn_;
};

// The shape a tile's picture stands on: rounded corners and two drop shadows.
struct Shelf {
    static constexpr qreal radius = 9;
    static QList<BoxShadow> shadows();
    // How far the shadows reach past the picture.
    static qreal reach();
    static void paintShadows(QPainter& painter, const QRectF& picture);
};

// A phone's picture on its shelf, at a tile's width; dimmed while the phone is set up.
class TilePicture : public QWidget {
    Q_OBJECT
public:
    static constexpr qreal provisioningOpacity = 0.6;
    static constexpr std::chrono::milliseconds fadeDuration{120};

    TilePicture(const RozorOdive& phone, qreal width, QWidget* parent = nullptr);
    void setPhone(const RozorOdive& phone);
    void setTileWidth(qreal width);
    qreal opacity() const;

    // Paints the phone's picture into `box` (no shadow), from the shared decoded copy.
    static void paintPicture(QPainter& painter, const QRectF& box, const RozorOdive& phone);

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    RozorOdive phone_;
    qreal width_;
    Tween* opacity_;
};

// One phone of the pane: picture, name line with the status mark and the time pill, and the
// set-up line while the phone is built. A tap and a secondary click run the given actions;
// with a ring provider the tile sits in a hover ring.
class GridDeviceTile : public QWidget {
    Q_OBJECT
public:
    static constexpr qreal verticalPadding = 10;
    static constexpr qreal pictureGap = 8;
    static constexpr qreal markGap = 5;
    static constexpr qreal pillGap = 4;
    static constexpr qreal setUpGap = 6;
    static constexpr qreal pressFactor = 0.98;

    struct Actions {
        std::function<void()> tap;
        std::function<void(const QPoint& globalPosition)> secondary;
        HoverRing::ActionsProvider ring;   // empty: no ring
    };

    GridDeviceTile(const RozorOdive& phone, qreal width, Actions actions, QWidget* parent = nullptr);

    const QString& phoneId() const { return phone_.id; }
    // The owner's rebuild: the same phone, fresh record or width; updates in place.
    void setPhone(const RozorOdive& phone);
    void setTileWidth(qreal width);

    PressScale* pressable() const { return press_; }
    HoverRing* ring() const { return ring_; }
    TilePicture* picture() const { return picture_; }
    TileStatusIndicator* indicator() const { return indicator_; }
    TimePill* pill() const { return pill_; }
    SettingUpLine* setUpLine() const { return setUp_; }

    QSize sizeHint() const override;

private:
    // What the tile shows of its phone. A notification of the whole list hands every built tile
    // its record again: only a tile whose look changed is laid out and painted anew.
    struct Look {
        QString name;
        DeviceStatus status;
        bool upgrading;
        std::optional<QString> owner;
        bool fromTransfer;
        std::optional<int> setUp;
        std::optional<QString> timeLeft;
        bool expiringSoon;
        const char* picture;   // the picture's bytes, by identity: records share them until replaced
        qsizetype pictureSize;

        static Look of(const RozorOdive& phone);
        bool operator==(const Look&) const = default;
    };

    void refresh();
    void paintNameLine(QPainter& painter, const QRectF& box) const;

    RozorOdive phone_;
    Look look_;   // as last shown
    qreal width_;
    PressScale* press_;
    HoverRing* ring_ = nullptr;
    TilePicture* picture_;
    TileStatusIndicator* indicator_;
    StyledText* name_;
    TimePill* pill_;
    QWidget* pillBox_ = nullptr;
    QWidget* setUpBox_ = nullptr;
    SettingUpLine* setUp_ = nullptr;
    Lifetime life_;   // last: it ends before what its callbacks touch
};

// Two rows of placeholder tiles while the first load runs.
class DeviceSkeletons : public QWidget {
    Q_OBJECT
public:
    static constexpr int rows = 2;
    static constexpr int columnGap = 12;
    static constexpr int rowGap = 6;

    DeviceSkeletons(int columns, qreal tileWidth, QWidget* parent = nullptr);
};

// The first load failed and there is nothing to show.
class LoadFailed : public QWidget {
    Q_OBJECT
public:
    explicit LoadFailed(std::function<void()> retry, QWidget* parent = nullptr);
};

// Nothing to show: no match for the search and filters, or no phones at all.
class NoResults : public QWidget {
    Q_OBJECT
public:
    // `hasPhones`: the account has phones, so it is the search or a filter that hides them.
    NoResults(bool hasPhones, std::function<void()> clear, QWidget* parent = nullptr);
    bool hasPhones() const { return hasPhones_; }

private:
    bool hasPhones_;
    Lifetime life_;   // last: it ends before what its callbacks touch
};

// The first cell of the unfiltered grid: an outlined phone-sized box with a plus.
class AddPhoneTile : public PressScale {
    Q_OBJECT
public:
    static constexpr qreal plusSize = 30;

    AddPhoneTile(qreal width, Action tap, QWidget* parent = nullptr);
    void setTileWidth(qreal width);

protected:
    void paintFace(QPainter& painter, const QRectF& face) override;
    QSize faceSizeHint() const override;

private:
    qreal width_;
};

// The floating accent pill that stands in for the add tile once it scrolls away.
class AddPhonePill : public PressScale {
    Q_OBJECT
public:
    static constexpr qreal height = 44;
    static constexpr qreal plusSize = 18;

    explicit AddPhonePill(Action tap, QWidget* parent = nullptr);

protected:
    void paintFace(QPainter& painter, const QRectF& face) override;
    QSize faceSizeHint() const override;
};
