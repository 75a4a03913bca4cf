#pragma once

#include "widgets/placeholder_page.h"

// A phone's subscription page, where an expired phone is renewed, until it is built.
class SubscriptionScreen : public PlaceholderPage {
public:
    explicit SubscriptionScreen(const QString& phoneId, bool fromStore = false, QWidget* parent = nullptr)
        : PlaceholderPage(QStringLiteral("Subscription"), QStringLiteral("The subscription of ") + phoneId, parent),
          phoneId_(phoneId), fromStore_(fromStore) {}
    const QString& phoneId() const { return phoneId_; }
    bool fromStore() const { return fromStore_; }

private:
    QString phoneId_;
    bool fromStore_;
};
