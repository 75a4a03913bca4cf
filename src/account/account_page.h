#pragma once

#include "util/lifetime.h"

#include <QString>
#include <QWidget>

#include <functional>

class BackChip;
class KeyedSlot;
class QVBoxLayout;
class ScreenHeader;

// The heading of an account page: its title, a subtitle that may change, and a back control
// that closes the page. With `backUnlessEmbedded` the control is left out where the page stands
// inside the settings dialog, which is known once the heading is first shown.
class AccountPageHeader : public QWidget {
    Q_OBJECT
public:
    AccountPageHeader(const QString& title, bool backUnlessEmbedded, QWidget* parent = nullptr);

    void setSubtitle(const QString& subtitle);
    QString subtitle() const { return subtitle_; }
    BackChip* backChip() const;

private:
    void rebuild();

    QString title_;
    QString subtitle_;
    bool backUnlessEmbedded_;
    bool back_ = true;
    KeyedSlot* slot_;   // made again when the back chip comes or goes
    ScreenHeader* header_ = nullptr;
    Lifetime life_;   // last: it ends before what its callbacks touch
};

// The column every account page scrolls in: at most the form width, with the page margins;
// `page` paints its own ground behind it.
class AccountPageColumn : public QWidget {
    Q_OBJECT
public:
    static constexpr qreal maxWidth = 560;
    static constexpr QMargins margins{20, 8, 20, 32};

    explicit AccountPageColumn(QWidget* page);
    QVBoxLayout* column() const { return column_; }

private:
    QVBoxLayout* column_;
};

// Runs `fn` once the window holding `view` has drawn its next frame, unless `view` is gone by
// then. For work that follows a page just put on the root stack, which may be covered whole
// by an opaque child and so never painted itself.
void afterWindowFrame(QWidget* view, std::function<void()> fn);
