#pragma once

#include "theme/single_child_frame.h"

#include <QList>
#include <QPoint>
#include <QPointer>
#include <QString>
#include <QWidget>

// The key of a Ctrl shortcut on a small accent badge: at least 18 × 18, the text in bold mono
// on the accent colour, with the card shadow. The badge is as big as its shadow reaches, the
// box in the middle (boxRect()); it takes no mouse input.
class KeyBadge : public QWidget {
    Q_OBJECT
public:
    explicit KeyBadge(const QString& text, QWidget* parent = nullptr);

    QString text() const { return text_; }
    // The badge's box without its shadow, in its own coordinates.
    QRect boxRect() const;
    QSize boxSize() const;

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString text_;
};

// Shows its child and, while the Control key is held on its own (ControlHints), a KeyBadge
// with `text` over it, placed in the child's box by `alignment` and then moved by `offset`.
// Qt clips a widget to its parent, so the badge lives higher up, where it may reach past the
// child: in the page of the nearest navigator that holds the hint (so sheets pushed over that
// page cover it too), else in the window. While shown it follows the hint and every widget
// between the hint and that page as they move or resize. An empty text shows no badge and
// leaves the key watcher uninstalled.
class KeyHint : public SingleChildFrame {
    Q_OBJECT
public:
    KeyHint(const QString& text, QWidget* child, Qt::Alignment alignment = Qt::AlignRight | Qt::AlignVCenter,
            QPoint offset = {}, QWidget* parent = nullptr);
    ~KeyHint() override;

    QString text() const { return text_; }
    // The badge while one shows, else null.
    KeyBadge* badge() const { return badge_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void moveEvent(QMoveEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void follow();
    void place();
    void dropBadge();
    // Where the badge lives: the nearest navigator page holding the hint, else the window.
    QWidget* host() const;
    void watchAncestors(bool on);

    QString text_;
    Qt::Alignment alignment_;
    QPoint offset_;
    QPointer<KeyBadge> badge_;   // a child of the host, which may delete it first
    QList<QPointer<QWidget>> watched_;   // the ancestors followed while the badge shows
};
