#pragma once

#include "models/app_release.h"
#include "models/region_latency.h"
#include "state/client_facts.h"
#include "util/lifetime.h"

#include <QList>
#include <QString>
#include <QWidget>
#include <qcoro/qcorotask.h>

#include <memory>
#include <optional>
#include <utility>

class AccountPageHeader;
class AppState;
class AppSwitch;
class AppTextButton;
class QVBoxLayout;

// The hidden page of diagnostics and testing switches that seven taps on the version open: the
// service's addresses, region latency, this app's details, the tutorials, viewer switches and
// tools. A page of its own, and the body of the settings dialog's developer section (without
// its back control there). Follows the state live: latency and the realtime link update in place.
class DeveloperScreen : public QWidget {
    Q_OBJECT
public:
    explicit DeveloperScreen(QWidget* parent = nullptr);
    ~DeveloperScreen() override;

    // What the diagnostics report, read from the state and this client at one moment.
    struct DiagnosticFacts {
        ClientFacts client;
        QString realtimeAddress;   // without a trailing "/"
        bool realtimeConnected = false;
        std::optional<AppRelease> release;
        std::optional<QString> pushToken;
        // Each region's code with its measurement (none before the first), in the state's order.
        QList<std::pair<QString, std::optional<RegionLatency>>> latency;
        bool signedIn = false;
        qsizetype devices = 0;

        static DiagnosticFacts of(const AppState& state);
    };

    // Everything the page shows, as lines of text for a support thread.
    static QString diagnostics(const DiagnosticFacts& facts);
    static QString diagnostics(const AppState& state) { return diagnostics(DiagnosticFacts::of(state)); }

    AccountPageHeader* header() const { return header_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    struct Slot;

    bool stillShown() const;
    void refresh();
    // Each group is built anew only when what it shows changed.
    void showConnection(const AppState& state);
    void showLatency(const AppState& state);
    void showThisApp();
    void showTutorials(const AppState& state);
    // Whether `signature` differs from what `slot` shows; remembers it.
    static bool changed(Slot& slot, const QString& signature);
    void place(Slot& slot, QWidget* group);
    // Opens `page` on the window's pages, leaving the settings dialog first when inside it.
    void openPage(QWidget* page);

    QCoro::Task<> measureAgain();
    void replayTour();
    void reloadEverything();
    void turnOff();
    QCoro::Task<> savePreference(bool stats, bool on);

    AccountPageHeader* header_;
    std::unique_ptr<Slot> connection_;
    std::unique_ptr<Slot> latency_;
    std::unique_ptr<Slot> thisApp_;
    std::unique_ptr<Slot> tutorials_;
    AppSwitch* stats_ = nullptr;
    AppSwitch* lowLatencyAudio_ = nullptr;
    AppTextButton* measure_ = nullptr;
    AppState* state_ = nullptr;
    bool reloading_ = false;
    bool turningOff_ = false;
    Lifetime life_;   // last: it ends before what its continuations touch
};
