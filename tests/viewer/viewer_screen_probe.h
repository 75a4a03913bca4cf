#pragma once

#include "viewer/viewer_screen.h"

#include "stream/gateway_connection.h"
#include "stream/stream_reconnector.h"
#include "stream/stream_ticket_keeper.h"
#include "support/stream_stats_probe.h"
#include "viewer/pointer_input.h"

// Reaches, for a test, the steps and flags that a user cannot bring about without the parts
// that other screens build (the tour, the side panel's pages) or without a failing network:
// the viewer's own, and its stream's link, ticket keeper, reconnector and hold.
class ViewerScreenProbe {
public:
    explicit ViewerScreenProbe(ViewerScreen& viewer) : viewer_(viewer) {}

    void setTouring(bool on) { viewer_.tour_->touring_ = on; }
    void send(const StreamInput& input) { viewer_.sendInput(input); }
    void syncKeyboardInset(double fraction) { viewer_.keyboardLink_->syncKeyboardInset(fraction); }
    PointerInput& pointer() { return viewer_.pointer(); }
    GatewayConnection* gateway() { return viewer_.stream_->link(); }
    StreamTicketKeeper* ticketKeeper() { return viewer_.stream_->ticketKeeper(); }
    StreamReconnector& reconnector() { return viewer_.stream_->reconnector(); }
    QCoro::Task<> retry(const QString& reason) { return viewer_.retryStream(reason, true); }
    // The link ended for good, as an old link's last end brings it.
    void hold(const QString& message) { viewer_.stream_->hold(message); }
    // The viewer panel that the layout builds, expanded or folded to its rail.
    void setPanelExpanded(bool expanded) { viewer_.columns_->panelExpanded_ = expanded; }
    // The panel's own fold and unfold, as its rail's and header's buttons ask.
    void togglePanel() { viewer_.columns_->togglePanel(); }
    // One step of the automatic quality, as a statistics tick starts it, with chosen figures.
    QCoro::Task<> adapt(const StreamTiming& timing) { return stats().adapt(timing); }
    // The interval's figures as a tick would leave them, for the rules that read them.
    void setTiming(const StreamTiming& timing) { stats().setTiming(timing); }
    void ping(std::chrono::microseconds roundTrip) { stats().ping(roundTrip); }
    // The picture's shape as its first picture would give it.
    void setAspect(std::optional<double> aspect) {
        viewer_.stream_->update([aspect](PhoneStream::State& s) { s.aspect = aspect; });
        viewer_.changed();
    }
    // A picture as the demo's or the phone's PNG frames bring it.
    void showFrame(const QByteArray& png) {
        viewer_.stream_->pngFrame(png);
        viewer_.onFrames(png);
    }
    // The phone's touch capability as the gateway would announce it.
    void setMultiTouch(bool multiTouch) { viewer_.touch_.setMultiTouch(multiTouch); }
    // Where the side panel's Files page was last asked to open.
    std::optional<QString> filesPath() const { return viewer_.columns_->filesPath(); }
    void pickQuality(StreamQualityChoice choice) { viewer_.actions_->pickQuality(choice); }
    // The service refused an automatic quality change.
    void refuseAutoQuality() { stats().refuseAutoQuality(); }
    // What leaving the viewer does before it is deleted.
    void unmount() { viewer_.dispose(); }

private:
    StreamStatsProbe stats() { return StreamStatsProbe(viewer_.stream_->stats()); }

    ViewerScreen& viewer_;
};
