/*
 * Checks the value type behind the phone list's address: search text, status filter, region, sort
 * and group. It is built from query parameters, which drops what it cannot use, and written back
 * as an encoded address. The last test joins both directions by sending links through the app's
 * own link reader and back. Most checks are tables whose rows name the rule they cover.
 */
#include "state/device_list_view.h"

#include "auth/app_links.h"

#include <QUrl>
#include <gtest/gtest.h>

namespace {

using Params = QMap<QString, QString>;

// The view a deep link to the phones pane describes, read as the shell reads it.
std::optional<DeviceListView> viewOfLink(const QString& link) {
    // Strict mode makes QUrl reject a malformed link instead of repairing it, so a wrongly encoded
    // address cannot pass by being mended here.
    const std::optional<AppLinkTarget> target = AppLinks::target(QUrl(link, QUrl::StrictMode));
    // Links that are not understood and links to something other than a section both end as no
    // view.
    const auto* section = target ? std::get_if<SectionLink>(&*target) : nullptr;
    if (!section) return std::nullopt;
    return DeviceListView::fromQuery(section->query);
}

}  // namespace

TEST(DeviceListView, WritesItsAddressFormEncodedInKeyOrder) {
    struct Case {
        const char* what;
        DeviceListView view;
        const char* address;
    };
    // The addresses fix the order q, status, region, sort, group, with unset keys left out. A
    // blank becomes "+", so a real plus has to become %2B; "&" and "=" are escaped to keep them
    // from splitting the query, and ä is written as its two UTF-8 bytes.
    const Case cases[] = {
        {"empty", DeviceListView(), "/devices"},
        {"query and sort", DeviceListView(QStringLiteral("pixel 7"), std::nullopt, std::nullopt, DeviceSort::name, std::nullopt),
         "/devices?q=pixel+7&sort=name"},
        {"every key", DeviceListView(QStringLiteral("a+b&c=ä"), DeviceFilter::starting, QStringLiteral("US"),
                                     DeviceSort::expiring, QStringLiteral("_ungrouped")),
         "/devices?q=a%2Bb%26c%3D%C3%A4&status=starting&region=US&sort=expiring&group=_ungrouped"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(c.view.address(), QString::fromUtf8(c.address));
        EXPECT_EQ(c.view.toString(), QStringLiteral("DeviceListView(%1)").arg(QString::fromUtf8(c.address)));
    }
    // An empty view writes no keys at all, which is why its address has no question mark.
    EXPECT_TRUE(DeviceListView().toQuery().isEmpty());
}

TEST(DeviceListView, ReadsAQueryLeavingOutWhatItCannotUse) {
    const QString longQuery = QString(150, u'x');
    struct Case {
        const char* what;
        Params params;
        DeviceListView expected;
    };
    // An unusable value drops its own key and leaves the rest: "Name" is no sort because case
    // counts, yet the status beside it is kept. Too long a search text is cut to 100 characters,
    // while too long a group is dropped whole, since part of an id would name another group.
    const Case cases[] = {
        {"a q of 150 characters keeps its first 100", {{"q", longQuery}},
         DeviceListView(QString(100, u'x'), std::nullopt, std::nullopt, std::nullopt, std::nullopt)},
        {"a letter with blanks around it", {{"q", "  p  "}},
         DeviceListView(QStringLiteral("p"), std::nullopt, std::nullopt, std::nullopt, std::nullopt)},
        {"blanks only", {{"q", "   "}}, DeviceListView()},
        {"Running is no filter", {{"status", "Running"}}, DeviceListView()},
        {"running is a filter and recent a sort", {{"status", "running"}, {"sort", "recent"}},
         DeviceListView({}, DeviceFilter::running, std::nullopt, DeviceSort::recent, std::nullopt)},
        {"a status and sort read exactly", {{"status", "maintenance"}, {"sort", "Name"}},
         DeviceListView({}, DeviceFilter::maintenance, std::nullopt, std::nullopt, std::nullopt)},
        {"a region with a slash and a 65-character group are dropped",
         {{"region", "US/EU"}, {"group", QString(65, u'g')}, {"other", "x"}}, DeviceListView()},
        {"_ungrouped and a region with a dash stay", {{"group", "_ungrouped"}, {"region", "EU-2"}},
         DeviceListView({}, std::nullopt, QStringLiteral("EU-2"), std::nullopt, QStringLiteral("_ungrouped"))},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(DeviceListView::fromQuery(c.params), c.expected) << DeviceListView::fromQuery(c.params).toString().toStdString();
    }
    // 64 characters is the longest group accepted; the case with 65 above is dropped.
    EXPECT_EQ(DeviceListView::fromQuery({{"group", QString(64, u'g')}}).group(), QString(64, u'g'));
    // "q" is cut at code points: a character outside the basic plane is never split.
    const QString faces = QString(99, u'a') + QStringLiteral("\U0001F600\U0001F600");
    // Each face takes two UTF-16 units. 99 letters and one face are 100 code points but 101 units,
    // so a cut at 100 units would leave half a face at the end.
    EXPECT_EQ(DeviceListView::fromQuery({{"q", faces}}).query(), QString(99, u'a') + QStringLiteral("\U0001F600"));
    EXPECT_TRUE(DeviceListView::fromQuery({{"q", "   "}}).toQuery().isEmpty());
}

TEST(DeviceListView, CopyWithTellsNotGivenFromGivenAsNone) {
    const DeviceListView view(QStringLiteral("shop"), DeviceFilter::running, QStringLiteral("US"), DeviceSort::name,
                              QStringLiteral("work"));
    EXPECT_EQ(view.copyWith({}), view);
    // For fields that may be none, the outer optional tells whether the field was given and the
    // inner one holds its new value. An empty inner optional therefore clears the region, while
    // the group, not given, stays.
    EXPECT_EQ(view.copyWith({.region = std::optional<QString>()}).region(), std::nullopt);
    EXPECT_EQ(view.copyWith({.region = std::optional<QString>()}).group(), QStringLiteral("work"));
    // The search text is never none, so one optional is enough: nullopt keeps "shop", and an empty
    // string replaces it.
    EXPECT_EQ(view.copyWith({.query = std::nullopt}).query(), QStringLiteral("shop"));
    EXPECT_EQ(view.copyWith({.query = QString()}).query(), QString());
    EXPECT_EQ(view.copyWith({.sort = std::optional<DeviceSort>(DeviceSort::expiring)}).sort(), DeviceSort::expiring);
    EXPECT_EQ(view.copyWith({.status = std::optional<DeviceFilter>()}).status(), std::nullopt);
}

TEST(DeviceListView, ViewsFromOneQueryAreEqualAndHashAlike) {
    const Params params{{"q", "pixel"}, {"status", "stopped"}, {"sort", "name"}, {"group", "g1"}};
    const DeviceListView a = DeviceListView::fromQuery(params);
    const DeviceListView b = DeviceListView::fromQuery(params);
    EXPECT_EQ(a, b);
    // Equal views must hash alike, or a hash container would not find one by the other.
    EXPECT_EQ(qHash(a), qHash(b));
    EXPECT_NE(a, a.copyWith({.group = std::optional<QString>()}));
    EXPECT_NE(qHash(a), qHash(a.copyWith({.group = std::optional<QString>()})));
}

// The address the shell shows is a link the shell reads back: a blank written as "+" comes
// back as a blank, a "+" written as "%2B" as a plus.
TEST(DeviceListView, ComesBackFromItsAddressAsALink) {
    const char* links[] = {
        "rozorodive://devices?q=w%20t=name&group=_ungrouped",   // found by fuzz_links
        "rozorodive://devices?q=work+phone&sort=name",
        "rozorodive://devices?q=a%2Bb%20c&status=running&region=eu-west",
        "https://www.orvane.example/devices?q=%F0%9F%98%80%20x",
    };
    for (const char* link : links) {
        SCOPED_TRACE(link);
        const std::optional<DeviceListView> view = viewOfLink(QString::fromUtf8(link));
        // Has to stop the test here, because the view is dereferenced below.
        ASSERT_TRUE(view);
        // In the link "devices" is the host, in the address it is the path, so the path is cut off
        // and the query put behind the scheme form.
        const QString again = QStringLiteral("rozorodive://devices") + view->address().mid(QStringLiteral("/devices").size());
        EXPECT_EQ(viewOfLink(again), view) << again.toStdString();
    }
    // Checks the text itself: the round trip above would also hold if a blank were misread the
    // same way both times.
    EXPECT_EQ(viewOfLink(QStringLiteral("rozorodive://devices?q=work+phone"))->query(), QStringLiteral("work phone"));
}
