#include "support/report_device_problem.h"

#include "support/new_ticket_sheet.h"
#include "support/run_task.h"
#include "util/detach.h"
#include "widgets/modal_fixtures.h"
#include "widgets/modal_route.h"

#include <QPointer>
#include <gtest/gtest.h>

namespace {

NewTicketSheet* shownSheet(QWidget& window) {
    for (NewTicketSheet* sheet : window.findChildren<NewTicketSheet*>())
        if (sheet->isVisible()) return sheet;
    return nullptr;
}

TEST(ReportShortcuts, APhoneProblemNamesThePhoneAndASheetClosedUnsentOpensNothing) {
    ModalWindow w;
    bool done = false;
    detach(
        [](QWidget* page, bool& finished) -> QCoro::Task<> {
            co_await reportDeviceProblem(page, QStringLiteral("ph-1001"));
            finished = true;
        }(w.page, done),
        "test");
    ASSERT_TRUE(test::waitUntil([&] { return shownSheet(w.window) != nullptr; }));
    NewTicketSheet* sheet = shownSheet(w.window);
    EXPECT_EQ(sheet->category(), SupportCategory::device);
    EXPECT_EQ(sheet->deviceId(), QStringLiteral("ph-1001"));
    const QPointer<ModalRoute> route = ModalRoute::topOf(w.page);
    ASSERT_TRUE(route);
    route->close();
    ASSERT_TRUE(test::waitUntil([&] { return done; }));
    // Nothing else came up over the page: no conversation was opened.
    EXPECT_EQ(ModalRoute::topOf(w.page), nullptr);
}

}  // namespace
