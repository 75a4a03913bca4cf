// Links from outside as the program reads them: the input is one link's text, handed in as
// the platform's link handler does (the "onLink" call on the channel "rozorodive/links", whose
// parse the program's initial link shares), and as text the sign-in approval scanner read or
// was given. A link's target carries only plain ids, and a section link for the phones pane is
// read as the shell reads it: the section's tab and the phones view its query describes, which
// must come back the same from the address it is written as.

#include "fuzz_support.h"

#include "auth/app_links.h"
#include "shell/shell_tab.h"
#include "state/device_list_view.h"
#include "util/named_channel.h"

#include <QRegularExpression>
#include <QUrl>

#include <cstdint>

using fuzz::require;

namespace {

// A link's ids and tokens: letters, digits, "_" and "-", then any number of "=".
bool plain(const QString& text) {
    static const QRegularExpression pattern(QStringLiteral("\\A[A-Za-z0-9_-]+=*\\z"));
    return pattern.match(text).hasMatch();
}

void readSection(const SectionLink& section) {
    static const QStringList sections{QStringLiteral("devices"), QStringLiteral("store"),   QStringLiteral("wallet"),
                                      QStringLiteral("learn"),   QStringLiteral("proxies"), QStringLiteral("account"),
                                      QStringLiteral("support")};
    require(sections.contains(section.section), "a section link names a section");
    const std::optional<int> tab = ShellTab::ofSlug(section.section);
    require(!tab || (*tab >= 0 && *tab < ShellTab::count), "a section's tab is one of the shell's");
    if (tab != ShellTab::devices || section.query.isEmpty()) return;

    const DeviceListView view = DeviceListView::fromQuery(section.query);
    require(view.query().toUcs4().size() <= DeviceListView::maxQueryLength, "a search text is at most 100 characters");
    DeviceListView::Change withoutGroup;
    withoutGroup.group = std::optional<QString>();
    require(!view.copyWith(withoutGroup).group(), "the pane's view leaves the group to the group holder");

    // The view's address, carried by a link, gives back the parameters the view wrote.
    const QUrl again(QStringLiteral("rozorodive://devices") + view.address().mid(QStringLiteral("/devices").size()),
                     QUrl::StrictMode);
    const std::optional<AppLinkTarget> back = again.isValid() ? AppLinks::target(again) : std::nullopt;
    const auto* backSection = back ? std::get_if<SectionLink>(&*back) : nullptr;
    QMap<QString, QString> written;
    for (const auto& [key, value] : view.toQuery()) written.insert(key, value);
    require(backSection && backSection->query == written, "a phones view's address carries its parameters");
}

void readTarget(const AppLinkTarget& target) {
    std::visit(
        [](const auto& link) {
            using Link = std::decay_t<decltype(link)>;
            if constexpr (std::is_same_v<Link, InviteLink>) require(plain(link.token), "an invitation's token is plain");
            if constexpr (std::is_same_v<Link, DeviceLink> || std::is_same_v<Link, PhoneLink>)
                require(plain(link.deviceId), "a phone id is plain");
            if constexpr (std::is_same_v<Link, TicketLink>) require(plain(link.ticketId), "a ticket id is plain");
            if constexpr (std::is_same_v<Link, ShareActionLink>) require(plain(link.shareId), "a share id is plain");
            if constexpr (std::is_same_v<Link, TransferActionLink>) require(plain(link.transferId), "a transfer id is plain");
            if constexpr (std::is_same_v<Link, SignInRequestLink>) require(plain(link.requestId), "a sign-in request id is plain");
            if constexpr (std::is_same_v<Link, SettingsLink>) require(plain(link.section), "a settings page is plain");
            if constexpr (std::is_same_v<Link, SectionLink>) readSection(link);
        },
        target);
}

std::optional<QUrl> delivered;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // Listening starts the channel's handler, as the main window does; once for the process.
    static const QMetaObject::Connection listening =
        QObject::connect(&AppLinks::instance(), &AppLinks::link, [](const QUrl& uri) { delivered = uri; });
    require(bool(listening), "the links channel is listened to");
    const QString text = fuzz::text(fuzz::bytes(data, size));

    delivered.reset();
    QCoro::waitFor(NamedChannels::callApp(NamedChannels::links, QStringLiteral("onLink"), text));
    if (delivered) {
        require(delivered->isValid(), "only a link that parses arrives");
        if (const std::optional<AppLinkTarget> target = AppLinks::target(*delivered)) readTarget(*target);
    }

    if (const std::optional<QString> request = AppLinks::signInRequestId(text)) {
        require(plain(*request), "a sign-in request id is plain");
        // The scanner's text names the same request as the link it is.
        const std::optional<AppLinkTarget> target = AppLinks::target(QUrl(text.trimmed(), QUrl::StrictMode));
        require(target && std::get_if<SignInRequestLink>(&*target) && std::get<SignInRequestLink>(*target).requestId == *request,
                "the scanner and the link handler agree");
    }
    return 0;
}
