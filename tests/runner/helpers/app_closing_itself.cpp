#include "app_entry.h"

#include <QShowEvent>
#include <QWidget>

#include <utility>

// A stand-in for the application whose content asks the window to close through the channel
// as soon as it is on screen, as the application's own close button does.

namespace {

class ClosingContent : public QWidget {
public:
    explicit ClosingContent(ChannelHandler screen) : screen_(std::move(screen)) {}

protected:
    void showEvent(QShowEvent* event) override {
        QWidget::showEvent(event);
        if (asked_ || !window()->isVisible()) return;
        asked_ = true;
        // Answered at once; the window goes on a later turn of the loop.
        const auto reply = screen_(QStringLiteral("close"), {});
    }

private:
    ChannelHandler screen_;
    bool asked_ = false;
};

}  // namespace

extern "C" Q_DECL_EXPORT bool orvane_app_entry(const AppEntryArguments& entry, AppEntryResult&) {
    entry.ready(new ClosingContent(entry.screen));
    return true;
}
