#pragma once

#include "models/device_filter.h"

#include <QHashFunctions>
#include <QList>
#include <QMap>
#include <QString>

#include <array>
#include <optional>
#include <utility>

// The phones pane's sort orders.
class DeviceSort {
public:
    enum Value : quint8 { recent, name, expiring };
    static constexpr std::array<Value, 3> all = {recent, name, expiring};

    constexpr DeviceSort(Value value = recent) : value_(value) {}
    constexpr operator Value() const { return value_; }

    // "recent", "name", "expiring": the names the address carries.
    QString valueName() const;
    // "Recently used", "Name", "Expiring soon": what the sort pickers show.
    QString label() const;
    // Exact; none for anything else.
    static std::optional<DeviceSort> fromName(const QString& name);

private:
    Value value_;
};

// How the phones pane is filtered and sorted, written as the relative address "/devices?…"
// that the shell shows and restores and that deep links carry. An immutable value.
class DeviceListView {
public:
    // An argument of copyWith: not given (std::nullopt) keeps the field; given as none
    // (std::optional<T>()) clears it.
    template <typename T>
    using Given = std::optional<std::optional<T>>;

    struct Change {
        Given<QString> group{};
        std::optional<QString> query{};   // none keeps the text
        Given<QString> region{};
        Given<DeviceSort> sort{};
        Given<DeviceFilter> status{};
    };

    static constexpr int maxQueryLength = 100;   // code points
    static constexpr int maxIdentifierLength = 64;

    DeviceListView() = default;
    DeviceListView(QString query, std::optional<DeviceFilter> status, std::optional<QString> region,
                   std::optional<DeviceSort> sort, std::optional<QString> group);

    // From decoded query parameters; what cannot be read is left out. Never fails.
    static DeviceListView fromQuery(const QMap<QString, QString>& parameters);
    // The keys that are set, in the order "q", "status", "region", "sort", "group".
    QList<std::pair<QString, QString>> toQuery() const;
    // "/devices", or "/devices?" and the query, form-encoded (a blank as "+").
    QString address() const;
    DeviceListView copyWith(const Change& change) const;
    QString toString() const { return QStringLiteral("DeviceListView(") + address() + u')'; }

    const QString& query() const { return query_; }
    const std::optional<DeviceFilter>& status() const { return status_; }
    const std::optional<QString>& region() const { return region_; }
    const std::optional<DeviceSort>& sort() const { return sort_; }
    const std::optional<QString>& group() const { return group_; }

    friend bool operator==(const DeviceListView&, const DeviceListView&) = default;

private:
    QString query_;
    std::optional<DeviceFilter> status_;
    std::optional<QString> region_;
    std::optional<DeviceSort> sort_;
    std::optional<QString> group_;
};

size_t qHash(const DeviceListView& view, size_t seed = 0) noexcept;
