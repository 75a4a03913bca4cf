#pragma once

#include "util/lifetime.h"

#include <QList>
#include <QWidget>

class KeyedSlot;
class SettingsRow;

// The account's saved proxies, with the ways to add one, paste a list and open each in the
// editor. `standalone`: a page of its own with a back control (pushed, or beside the rail);
// otherwise the shell's section with a large title. Every opening reads the list again.
class ProxiesScreen : public QWidget {
    Q_OBJECT
public:
    static inline const QString unavailableNote =
        QStringLiteral("Saved proxies are not available on this account yet. A phone's own proxy is still set from its settings.");

    explicit ProxiesScreen(bool standalone, QWidget* parent = nullptr);

    bool standalone() const { return standalone_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void refresh();
    QWidget* content();

    bool standalone_;
    KeyedSlot* content_;
    QList<SettingsRow*> rows_;   // one per saved proxy while the list is shown
    Lifetime life_;   // last: it ends before what its callbacks touch
};
