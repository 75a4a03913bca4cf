/*
 * Holds what the device list shows (search text, status, region, sort and group) and converts it
 * to and from the query of a "/devices" address. fromQuery accepts any parameters and drops the
 * values it does not recognise, so a bad address still gives a usable view. toQuery returns plain
 * values for the fields that are set, and address() encodes them. Views are not edited in place:
 * copyWith builds a new one.
 */
#include "state/device_list_view.h"

#include <QUrl>

using namespace Qt::Literals::StringLiterals;

namespace {

// Indexed by the sort's value, so the order must match the enum's numbering. The names are written
// into addresses; renaming one makes fromQuery drop the sort from addresses made earlier.
constexpr std::array<const char*, 3> sortNames = {"recent", "name", "expiring"};

QString filterName(DeviceFilter filter) {
    switch (filter) {
    case DeviceFilter::running: return u"running"_s;
    case DeviceFilter::starting: return u"starting"_s;
    case DeviceFilter::stopped: return u"stopped"_s;
    case DeviceFilter::expired: return u"expired"_s;
    case DeviceFilter::maintenance: return u"maintenance"_s;
    }
    return {};
}

// Searches by filterName, so writing and reading cannot drift apart. The match is exact: "Running"
// gives none.
std::optional<DeviceFilter> filterFromName(const QString& name) {
    for (const DeviceFilter::Value filter : DeviceFilter::all) {
        if (filterName(filter) == name) return DeviceFilter(filter);
    }
    return std::nullopt;
}

// 1 to 64 ASCII letters, digits, "_" or "-".
std::optional<QString> identifier(const QString& text) {
    // A bad text is refused whole, not shortened or cleaned: "eu-1" passes, "eu 1" gives none.
    if (text.isEmpty() || text.size() > DeviceListView::maxIdentifierLength) return std::nullopt;
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        // Spelled out as ranges because QChar's own letter test would also admit letters such as
        // "é".
        const bool ok = (u >= u'a' && u <= u'z') || (u >= u'A' && u <= u'Z') || (u >= u'0' && u <= u'9') || u == u'_' ||
                        u == u'-';
        if (!ok) return std::nullopt;
    }
    return text;
}

// As an HTML form encodes a value: UTF-8, percent-encoded, a blank as "+".
QString formEncoded(const QString& text) {
    // By default Qt encodes "*" and leaves "~"; the two extra arguments turn both round. A "+" in
    // the text is already "%2B" when blanks become "+", so the two stay distinct: "a b+c" gives
    // "a+b%2Bc".
    QByteArray encoded = QUrl::toPercentEncoding(text, "*", "~");
    encoded.replace("%20", "+");
    return QString::fromLatin1(encoded);
}

// A field that was not given keeps its old value; a given one replaces it.
template <typename T>
std::optional<T> applied(const DeviceListView::Given<T>& given, const std::optional<T>& old) {
    return given ? *given : old;
}

}  // namespace

QString DeviceSort::valueName() const { return QString::fromLatin1(sortNames[value_]); }

QString DeviceSort::label() const {
    switch (value_) {
    case name: return QStringLiteral("Name");
    case expiring: return QStringLiteral("Expiring soon");
    case recent: break;
    }
    return QStringLiteral("Recently used");
}

// An unknown name gives none rather than a default, so the view still tells "no sort chosen" from
// "recent".
std::optional<DeviceSort> DeviceSort::fromName(const QString& name) {
    for (const Value sort : all) {
        if (name == QLatin1String(sortNames[sort])) return DeviceSort(sort);
    }
    return std::nullopt;
}

DeviceListView::DeviceListView(QString query, std::optional<DeviceFilter> status, std::optional<QString> region,
                               std::optional<DeviceSort> sort, std::optional<QString> group)
    : query_(std::move(query)), status_(status), region_(std::move(region)), sort_(sort), group_(std::move(group)) {}

DeviceListView DeviceListView::fromQuery(const QMap<QString, QString>& parameters) {
    // Trimmed first, then cut by code points rather than UTF-16 units, so an emoji at the limit is
    // kept or dropped whole and never split.
    QList<uint> query = parameters.value(u"q"_s).trimmed().toUcs4();
    if (query.size() > maxQueryLength) query.resize(maxQueryLength);
    const auto present = [&](const QString& key) {
        return parameters.contains(key) ? std::optional(parameters.value(key)) : std::nullopt;
    };
    const auto status = present(u"status"_s);
    const auto region = present(u"region"_s);
    const auto sort = present(u"sort"_s);
    const auto group = present(u"group"_s);
    return DeviceListView(QString::fromUcs4(reinterpret_cast<const char32_t*>(query.constData()), query.size()), status ? filterFromName(*status) : std::nullopt,
                          region ? identifier(*region) : std::nullopt, sort ? DeviceSort::fromName(*sort) : std::nullopt,
                          group ? identifier(*group) : std::nullopt);
}

// The order is fixed, so equal views give the same address.
QList<std::pair<QString, QString>> DeviceListView::toQuery() const {
    QList<std::pair<QString, QString>> out;
    if (!query_.isEmpty()) out.append({u"q"_s, query_});
    if (status_) out.append({u"status"_s, filterName(*status_)});
    if (region_) out.append({u"region"_s, *region_});
    if (sort_) out.append({u"sort"_s, sort_->valueName()});
    if (group_) out.append({u"group"_s, *group_});
    return out;
}

// A search for "my phone" with status running gives "/devices?q=my+phone&status=running"; a view
// with nothing set gives the bare path.
QString DeviceListView::address() const {
    const auto pairs = toQuery();
    if (pairs.isEmpty()) return u"/devices"_s;
    QStringList items;
    for (const auto& [key, value] : pairs) items.append(formEncoded(key) + u'=' + formEncoded(value));
    return u"/devices?"_s + items.join(u'&');
}

// The query has no unset state, so giving an empty text clears it. Values are taken as they come,
// without the trimming, cutting and checks of fromQuery.
DeviceListView DeviceListView::copyWith(const Change& change) const {
    return DeviceListView(change.query.value_or(query_), applied(change.status, status_), applied(change.region, region_),
                          applied(change.sort, sort_), applied(change.group, group_));
}

// Equal views must hash alike, so a field added to the view's equality may be left out here but
// nothing outside it may be added. An unset field adds a fixed value of its own.
size_t qHash(const DeviceListView& view, size_t seed) noexcept {
    const auto optionalHash = [](const auto& value) -> size_t {
        if (!value) return 0x9e3779b9u;
        if constexpr (std::is_same_v<std::decay_t<decltype(*value)>, QString>)
            return qHash(*value);
        else
            return qHash(int(*value)) + 1;
    };
    return qHashMulti(seed, view.query(), optionalHash(view.status()), optionalHash(view.region()),
                      optionalHash(view.sort()), optionalHash(view.group()));
}
