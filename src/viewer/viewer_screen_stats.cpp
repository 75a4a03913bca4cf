// What the viewer shows of its stream's figures: the statistics box and the stream label drawn
// from them, and the toast of a picture eased for the connection.
#include "viewer/viewer_screen.h"

#include "models/rozor_odive.h"
#include "state/app_state.h"
#include "state/phones_area.h"
#include "state/preferences_area.h"
#include "stream/viewer_stats.h"
#include "theme/app_colors.h"
#include "theme/app_icons.h"
#include "viewer/control_tray.h"
#include "viewer/stats_box.h"
#include "widgets/toast.h"

namespace {

constexpr int statsInset = 18;   // from the view's left and top

}  // namespace

StatsBox* ViewerScreen::statsBox() const { return statsBox_; }

void ViewerScreen::showEased(StreamQualityChoice choice) {
    Toast::Options options;
    options.icon = &AppIcons::wifi;
    options.accent = ColorRef(&AppColors::warning);
    showToast(ViewerStats::easedText(choice), options);
}

// ---- What the figures show

QStringList ViewerScreen::statsLines() const {
    const StreamStats& stats = stream_->stats();
    const std::optional<StreamTiming>& timing = stats.timing();
    StatsLineInputs in;
    in.loading = conn().loading;
    in.timing = timing ? &*timing : nullptr;
    in.pillMs = conn().pill.ms;
    in.rawRttMs = stats.rawRttMs();
    in.inputOpen = stream_->inputOpen();
    in.staleMoves = stream_->droppedMoves();
    in.multiTouch = stream_->multiTouch();
    if (app_) {
        const auto found = app_->phones().frameDiagnoses().constFind(deviceId_);
        if (found != app_->phones().frameDiagnoses().constEnd())
            in.diagnosis = found->withDecoded(timing ? timing->fps() : std::nullopt);
    }
    in.movesPerSecond = stats.movesPerSecond();
    in.videoShown = videoShown_;
    return ViewerStats::lines(in);
}

QString ViewerScreen::streamLabel(const RozorOdive& shown) const {
    const std::optional<StreamTiming>& timing = stream_->stats().timing();
    return ViewerStats::streamLabel(shown.deviceCode, stream_->pictureSize(), timing ? timing->fps() : std::nullopt);
}

void ViewerScreen::statsChanged() {
    rebuildStats();
    // The handles and the tray show the figures too; each repaints only itself.
    tray_->showFigures();
    emit stateChanged();
}

// Layer 5 of the viewer: over the picture at its top left, while the preference asks for it
// and the tray is closed.
void ViewerScreen::rebuildStats() {
    // A phone window has no tray: its statistics stay while the tray is merely armed there.
    const bool trayShown = trayOpen() && chrome_ != ViewerChrome::window;
    const bool wanted = started_ && app_ && app_->preferences().preferences().showStats && !trayShown;
    if (!wanted) {
        if (statsBox_) statsBox_->hide();
        return;
    }
    const bool made = !statsBox_;
    if (made) statsBox_ = new StatsBox(this);
    statsBox_->setLines(statsLines(), conn().pill.quality);
    statsBox_->move(statsInset, statsInset);
    statsBox_->show();
    // A new box takes its place in the layers; the figures alone never restack them.
    if (made) placeChrome();
}
