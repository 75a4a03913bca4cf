// A phone's settings panel (own and shared), the panel with a name being edited, the restart
// schedule sheet (a schedule, and a new one turned on), the name, model and profile sheets,
// and the time wheel, each over the phone's page.
#include "gallery_screen.h"

#include "models/device_status.h"
#include "models/shared_from.h"
#include "phones/device_detail_screen.h"
#include "phones/device_settings.h"
#include "phones/restart_schedule_sheet.h"
#include "state/app_state.h"
#include "state/phones_area.h"
#include "util/clock.h"
#include "util/detach.h"
#include "widgets/app_switch.h"
#include "widgets/device_profile_sheet.h"
#include "widgets/inline_edit_row.h"
#include "widgets/modal_route.h"
#include "widgets/rename_device_sheet.h"
#include "widgets/time_wheel_sheet.h"

#include <QDateTime>
#include <QLineEdit>
#include <QTime>
#include <QTimer>

#include <functional>

namespace {

// Adds to the gallery the settings panel of a phone and the sheets that go with it, each opened
// over that phone's page. `settingsScreen` changes the phone's record, starts loading the device
// profiles and builds the page; then `open` runs, and the screen is ready once the top modal route
// has settled and passes its own check. Several openers work in two stages, with a timer that acts
// on the panel or sheet after it has had time to appear. For these the check has to look for the
// result of the second stage, since the first alone already puts up a modal route.
const QString settingsGalleryArea = QStringLiteral("gallery");

using PhoneChange = std::function<void(RozorOdive&)>;

// The page of `id` after `how`, with `open` run over it once it is up; ready when the top
// modal element is in place and `shows` holds for it.
GalleryScreen settingsScreen(const QString& name, const QString& id, PhoneChange how,
                             std::function<void(QWidget* page, GalleryContext&)> open,
                             std::function<bool(const QWidget* top)> shows = {}) {
    return {.name = name,
            .frame = GalleryScreen::Frame::root,
            .signedIn = true,
            .build =
                [id, how](GalleryContext& context) -> QWidget* {
                    // An empty `how` leaves the seed's record as it is, and an id that is not
                    // found is skipped. The change is made before the page is constructed from the
                    // same id.
                    if (how)
                        if (RozorOdive* phone = context.state.phones().findDevice(id)) how(*phone);
                    // The profiles behind the model row and the profile sheet.
                    detach(context.state.phones().loadDeviceProfiles(), settingsGalleryArea);
                    // The profiles may still be loading when the page is constructed, because the
                    // call above is detached and not waited for.
                    return new DeviceDetailScreen(id);
                },
            .shown = [open](QWidget* screen, GalleryContext& context) { open(screen, context); },
            .ready =
                [shows](const QWidget* screen) {
                    const ModalRoute* top = ModalRoute::topOf(screen);
                    // The proxies are checked over the whole window and not just the page, so that
                    // those in the modal above it count too. `shows` comes last and can rely on
                    // `top` not being null.
                    return top && !top->isTransitioning() && gallery::proxiesRead(screen->window()) && (!shows || shows(top));
                }};
}

void onlineWithRoot(RozorOdive& phone) {
    phone.status = DeviceStatus::online;
    phone.rootEnabled = true;
}

// Leaves the status as the seed has it, unlike `onlineWithRoot`. The end of the share is counted
// from the clock when the screen is built.
void sharedByAnn(RozorOdive& phone) {
    phone.sharedFrom = SharedFrom{QStringLiteral("sh-1"), QStringLiteral("ann@orvane.example"), false,
                                  Clock::current().now().addDays(9)};
    phone.rootEnabled = true;
}

// The panel can exist before its content does, so both are tested, and `content()` must be
// non-null before its visibility is asked.
bool settingsUp(const QWidget* top) {
    const auto* page = top->findChild<DeviceSettingsScreen*>();
    return page && page->content() && page->content()->isVisible();
}

// The name and model screens look for the same type, RenameDeviceSheet, so that check cannot tell
// which of the two was opened.
const bool phoneSettingsScreensAdded = gallery::add({
    settingsScreen(QStringLiteral("phone-settings"), QStringLiteral("ph-1001"), onlineWithRoot,
                   [](QWidget* page, GalleryContext&) { detach(showDeviceSettings(page, QStringLiteral("ph-1001")), settingsGalleryArea); },
                   settingsUp),
    settingsScreen(QStringLiteral("phone-settings-shared"), QStringLiteral("ph-1003"), sharedByAnn,
                   [](QWidget* page, GalleryContext&) { detach(showDeviceSettings(page, QStringLiteral("ph-1003")), settingsGalleryArea); },
                   settingsUp),
    settingsScreen(QStringLiteral("phone-settings-editing"), QStringLiteral("ph-1002"), {},
                   [](QWidget* page, GalleryContext&) {
                       detach(showDeviceSettings(page, QStringLiteral("ph-1002")), settingsGalleryArea);
                       // The name row in place, refused for its length, once the panel is in.
                       QTimer::singleShot(400, page, [page] {
                           // Takes the first editable row found in the window. If the panel is not
                           // up by now nothing is edited, and the check below never sees an error.
                           if (auto* row = page->window()->findChild<InlineEditRow*>()) {
                               row->startEditing();
                               // The field is used one turn of the event loop after editing
                               // starts. Binding the timer to `row` drops the step if the row is
                               // destroyed in between.
                               QTimer::singleShot(0, row, [row] {
                                   // Four letters 17 times make 68 characters. The text has to
                                   // stay over the length the row accepts, or saving would succeed
                                   // and leave no error to show.
                                   row->field()->setText(QStringLiteral("Shop").repeated(17));
                                   row->save();
                               });
                           }
                       });
                   },
                   [](const QWidget* top) {
                       const auto* row = top->findChild<InlineEditRow*>();
                       // Waits for the error itself, since the panel is already up some time
                       // before the name is refused.
                       return settingsUp(top) && row && row->error();
                   }),
    settingsScreen(QStringLiteral("phone-settings-restart"), QStringLiteral("ph-1002"), {},
                   [](QWidget* page, GalleryContext&) { detach(showRestartScheduleSheet(page, QStringLiteral("ph-1002")), settingsGalleryArea); },
                   [](const QWidget* top) { return top->findChild<RestartScheduleSheet*>() != nullptr; }),
    settingsScreen(QStringLiteral("phone-settings-restart-new"), QStringLiteral("ph-1001"), onlineWithRoot,
                   [](QWidget* page, GalleryContext&) {
                       detach(showRestartScheduleSheet(page, QStringLiteral("ph-1001")), settingsGalleryArea);
                       // The sheet gets 300 ms to appear, and is then looked up again instead of
                       // being held from the call above.
                       QTimer::singleShot(300, page, [page] {
                           if (auto* sheet = page->window()->findChild<RestartScheduleSheet*>()) {
                               sheet->setOn(true);
                               // These calls flip a day rather than set it, so the days left
                               // selected depend on what the sheet starts with.
                               sheet->toggleDay(6);
                               sheet->toggleDay(7);
                           }
                       });
                   },
                   [](const QWidget* top) {
                       const auto* sheet = top->findChild<RestartScheduleSheet*>();
                       // Tests that the schedule is on, not just that the sheet exists, because
                       // the sheet is up before the timer runs. The days are toggled in the same
                       // callback, so they are done by the time this is seen.
                       return sheet && sheet->isOn();
                   }),
    settingsScreen(QStringLiteral("phone-settings-name"), QStringLiteral("ph-1001"), onlineWithRoot,
                   [](QWidget* page, GalleryContext&) { detach(showRenameDeviceSheet(page, QStringLiteral("ph-1001")), settingsGalleryArea); },
                   [](const QWidget* top) { return top->findChild<RenameDeviceSheet*>() != nullptr; }),
    settingsScreen(QStringLiteral("phone-settings-model"), QStringLiteral("ph-1001"), onlineWithRoot,
                   [](QWidget* page, GalleryContext&) { detach(showDeviceModelSheet(page, QStringLiteral("ph-1001")), settingsGalleryArea); },
                   [](const QWidget* top) { return top->findChild<RenameDeviceSheet*>() != nullptr; }),
    settingsScreen(QStringLiteral("phone-settings-profile"), QStringLiteral("ph-1002"), {},
                   [](QWidget* page, GalleryContext&) {
                       // Once the profiles are in: the sheet lists them.
                       QTimer::singleShot(300, page, [page] {
                           // The wait is a fixed time and not a signal that the load started in
                           // `build` has finished. Until it is over no modal route is up, so the
                           // screen cannot be ready early.
                           detach(showDeviceProfileSheet(page, QStringLiteral("ph-1002")), settingsGalleryArea);
                       });
                   },
                   [](const QWidget* top) { return top->findChild<DeviceProfileSheet*>() != nullptr; }),
    settingsScreen(QStringLiteral("time-wheel"), QStringLiteral("ph-1001"), onlineWithRoot,
                   [](QWidget* page, GalleryContext&) {
                       // Starts the wheel at 03:30. The call takes no phone id, so the page behind
                       // serves only as a backdrop.
                       detach(showTimeWheelSheet(page, QTime(3, 30), QStringLiteral("Restart at")), settingsGalleryArea);
                   },
                   [](const QWidget* top) { return top->findChild<TimeWheelSheet*>() != nullptr; }),
});

}  // namespace
