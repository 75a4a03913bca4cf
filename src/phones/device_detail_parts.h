#pragma once

#include "models/rozor_odive.h"
#include "theme/color_ref.h"
#include "widgets/app_icon_button.h"
#include "widgets/press_scale.h"
#include "widgets/toolbar_button.h"

#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>

class DeviceArtwork;
class DeviceStatusBadge;
class MetaPill;
class PaneToolbar;
class SettingUpLine;
class SettingUpNote;
class SharedChip;
class StatusDot;
class StyledText;
struct IconSpec;

class WrapRow;

namespace detail {

// A small rounded pill holding an optional icon and a short text in `content`, on `fill` at
// `fillAlpha`.
class TintedPill : public QWidget {
    Q_OBJECT
public:
    TintedPill(const QString& text, const IconSpec* icon, ColorRef content, ColorRef fill, qreal fillAlpha,
               QWidget* parent = nullptr);

    QString text() const { return text_; }
    void setText(const QString& text);
    void setColors(ColorRef content, ColorRef fill);
    void setFillAlpha(qreal alpha);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString text_;
    const IconSpec* icon_;
    ColorRef content_;
    ColorRef fill_;
    qreal fillAlpha_;
};

// The small "Leave" pill of a shared phone, in the error colour.
class LeaveButton : public PressScale {
    Q_OBJECT
public:
    explicit LeaveButton(Action onTap, QWidget* parent = nullptr);

protected:
    void paintFace(QPainter& painter, const QRectF& face) override;
    QSize faceSizeHint() const override;
};

// The toolbar of a phone's page. Its controls stay; setPhone() relabels them and shows the
// ones the phone's state calls for.
class DetailBar : public QWidget {
    Q_OBJECT
public:
    struct Actions {
        std::function<void()> back, rename, primary, restart, powerOff, report, more;
    };
    explicit DetailBar(Actions actions, QWidget* parent = nullptr);

    void setPhone(const RozorOdive& phone);

    ToolbarButton* backButton() const { return back_; }
    ToolbarButton* primaryButton() const { return primary_; }
    // Null while the phone is not running (restart, power off) or not the user's (rename).
    ToolbarButton* restartButton() const { return restart_; }
    ToolbarButton* powerOffButton() const { return powerOff_; }
    AppIconButton* renameButton() const { return rename_; }
    ToolbarButton* moreButton() const { return more_; }
    QWidget* titleView() const { return title_; }

private:
    Actions actions_;
    PaneToolbar* toolbar_;
    ToolbarButton* back_;
    StatusDot* dot_;
    QWidget* title_;
    QPointer<AppIconButton> rename_;
    ToolbarButton* primary_;
    QPointer<ToolbarButton> restart_;
    QPointer<ToolbarButton> powerOff_;
    AppIconButton* report_;
    ToolbarButton* more_;
    std::optional<std::pair<bool, bool>> shape_;   // own, running: the controls in the bar
};

// The card with the phone's picture (a tap opens it, a long press refreshes the picture while
// it runs), its facts as pills and, while it is set up, the set-up note.
class PhonePanel : public QWidget {
    Q_OBJECT
public:
    static constexpr qreal pictureWidth = 116;

    PhonePanel(std::function<void()> onOpen, std::function<void()> onRefresh, std::function<void()> onLeave,
               QWidget* parent = nullptr);

    // `canRefresh`: a long press refreshes the picture.
    void setPhone(const RozorOdive& phone, bool canRefresh);

    PressScale* picture() const { return picture_; }
    DeviceArtwork* artwork() const { return artwork_; }
    // The picture's opacity: faded while expired or being set up.
    qreal pictureOpacity() const;
    WrapRow* pills() const { return pills_; }
    SettingUpNote* settingUpNote() const { return note_; }

private:
    std::function<void()> onRefresh_;
    std::function<void()> onLeave_;
    PressScale* picture_;
    DeviceArtwork* artwork_ = nullptr;
    WrapRow* pills_;
    DeviceStatusBadge* statusPill_ = nullptr;
    MetaPill* regionPill_ = nullptr;
    MetaPill* androidPill_ = nullptr;
    SharedChip* sharedChip_ = nullptr;
    QStringList pillShape_;   // which pills there are: the rest change in place
    SettingUpNote* note_ = nullptr;
};

// Tiles in rows of `columns`, each a column's share of the width, as tall as the tallest tile of
// its row. A tile that is hidden, or wants no room (a proxy tile without proxies), takes no
// cell.
class TileGrid : public QWidget {
    Q_OBJECT
public:
    explicit TileGrid(int columns, QWidget* parent = nullptr);

    // Tiles not given again are deleted; a tile given again keeps its state.
    void setTiles(const QList<QWidget*>& tiles);
    // Lets go of `tile` without deleting it, so that another grid may hold it.
    void release(const QWidget* tile);
    // The tiles that take a cell, in order.
    QList<QWidget*> placed() const;

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    bool event(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    int layOut(int width, bool apply) const;

    int columns_;
    QList<QPointer<QWidget>> tiles_;
};

}  // namespace detail

// A phone another account shares with the user: who shares it (or that the former owner kept
// it after a transfer) and until when, and a "Leave" button.
class SharedChip : public QWidget {
    Q_OBJECT
public:
    SharedChip(const SharedFrom& share, std::function<void()> onLeave, QWidget* parent = nullptr);

    // Changed in place: the Leave button keeps its focus and hover.
    void setShare(const SharedFrom& share);
    QString text() const;

    // "Shared by ann" or "Kept after transfer", then " · till Mar 7" when the share ends.
    static QString textOf(const SharedFrom& share);
    // What a screen reader hears: the text, ". " and how long the share lasts.
    static QString spokenOf(const SharedFrom& share);

    PressScale* leaveButton() const { return leave_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    StyledText* text_;
    PressScale* leave_;
};

// Root access is on.
class RootChip : public detail::TintedPill {
    Q_OBJECT
public:
    explicit RootChip(QWidget* parent = nullptr);
};

// Under the pills of a phone being set up: its progress and that it opens once ready.
class SettingUpNote : public QWidget {
    Q_OBJECT
public:
    static inline const QString note = QStringLiteral("Your phone is still being set up. It opens when it's ready.");

    explicit SettingUpNote(const RozorOdive& phone, QWidget* parent = nullptr);
    void setPhone(const RozorOdive& phone);

private:
    SettingUpLine* line_;
};
