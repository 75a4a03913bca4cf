#pragma once

#include "theme/content_column.h"
#include "util/lifetime.h"

#include <QString>
#include <QWidget>

class KeyedSlot;
class ScreenHeader;
class StyledText;
class SubscriptionList;

// Every subscription of the phones the user owns, soonest end first, with what they cost a
// month together. Inside the settings dialog it has no back control.
class SubscriptionsScreen : public QWidget {
    Q_OBJECT
public:
    static inline const QString title = QStringLiteral("Subscriptions");
    static inline const QString emptyText = QStringLiteral("No subscriptions yet. Your first cloud phone starts one.");
    static constexpr qreal columnWidth = pageColumnWidth;   // the page keeps to a column on a wide window

    explicit SubscriptionsScreen(QWidget* parent = nullptr);

    // "<cost>/month across <n> device(s)", or "" without phones.
    static QString subtitleFor(double cost, int count);

    ScreenHeader* header() const { return header_; }
    QString subtitle() const;
    // The list, or null while there are no phones.
    SubscriptionList* list() const { return list_; }
    bool showsEmpty() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void rebuild();

    KeyedSlot* headerSlot_;   // made again when the page moves into or out of the settings dialog
    KeyedSlot* listSlot_;     // made again when the phones or their order change
    ScreenHeader* header_ = nullptr;
    SubscriptionList* list_ = nullptr;
    StyledText* empty_;
    Lifetime life_;   // last: it ends before what its callbacks touch
};
