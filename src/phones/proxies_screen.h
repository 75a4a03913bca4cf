#pragma once

#include "widgets/placeholder_page.h"

// The saved-proxies page, as a page of its own or in the sidebar slot, until it is built.
class ProxiesScreen : public PlaceholderPage {
public:
    explicit ProxiesScreen(bool asPage, QWidget* parent = nullptr)
        : PlaceholderPage(QStringLiteral("Proxies"), QStringLiteral("Your saved proxies appear here."), parent),
          asPage_(asPage) {}
    bool asPage() const { return asPage_; }

private:
    bool asPage_;
};
