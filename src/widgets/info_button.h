#pragma once

#include "widgets/info_tip_card.h"
#include "theme/info_tip_style.h"
#include "widgets/press_scale.h"

#include <QPointer>

class ClockTimer;
class QAbstractScrollArea;
class QScreen;

// The round info mark of a settings line. Hovering it for a moment, or clicking it, shows a
// tip card with the title and the explanation in the nearest overlay; a click pins the card.
// The card hides when the pointer has left the mark and the card, on a click elsewhere, on
// Escape, on scrolling and on a change of the window's size or scale. One tip shows at a time
// in the process.
class InfoButton : public PressScale {
    Q_OBJECT
public:
    static constexpr std::chrono::milliseconds showDelay{250};
    static constexpr std::chrono::milliseconds hideDelay{150};
    InfoButton(const QString& title, const QString& body, QWidget* parent = nullptr,
               const style::InfoTip& st = style::InfoTip::standard());
    ~InfoButton() override;

    QString title() const { return title_; }
    QString body() const { return body_; }
    void setBody(const QString& body);
    bool isTipShown() const { return card_ != nullptr; }
    bool isPinned() const { return pinned_; }
    InfoTipCard* card() const { return card_; }

    void showTip(bool pinned);
    void hideTip();
    void toggle();

    // The button whose tip is on screen, or null.
    static InfoButton* current();

    // The card tells of the pointer over it.
    void setPointerOverCard(bool over);

    AccessibleNode accessibleNode() const override;

protected:
    void paintFace(QPainter& painter, const QRectF& face) override;
    QSize faceSizeHint() const override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void hoverUpdate();
    void finishHide();
    void cancelTimers();
    bool inTapGroup(const QWidget* widget) const;
    void watchScrolling();
    void watchScale();

    const style::InfoTip& st_;
    QString title_;
    QString body_;
    QPointer<InfoTipCard> card_;
    ClockTimer* showTimer_;
    ClockTimer* hideTimer_;
    QPointer<QAbstractScrollArea> scrollArea_;
    QPointer<QWidget> window_;
    QPointer<QScreen> screen_;
    bool pinned_ = false;
    bool overButton_ = false;
    bool overCard_ = false;
};
