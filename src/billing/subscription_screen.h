#pragma once

#include "widgets/placeholder_page.h"

// A phone's subscription page, where an expired phone is renewed, until it is built.
class SubscriptionScreen : public PlaceholderPage {
public:
    explicit SubscriptionScreen(const QString& phoneId, bool openExtend = false, QWidget* parent = nullptr)
        : PlaceholderPage(QStringLiteral("Subscription"), QStringLiteral("The subscription of ") + phoneId, parent),
          phoneId_(phoneId), openExtend_(openExtend) {}
    const QString& phoneId() const { return phoneId_; }
    // Whether it opens its renew sheet at once.
    bool openExtend() const { return openExtend_; }

private:
    QString phoneId_;
    bool openExtend_;
};
