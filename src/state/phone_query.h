#pragma once

#include "models/rozor_odive.h"
#include "state/device_list_view.h"

#include <QFlags>
#include <QList>
#include <QString>
#include <QStringList>

// Text typed to find phones in one list. A phone matches when one of the fields the list
// searches, lower-cased, holds the lower-cased text; no text matches every phone. Each list
// keeps its own rule (which fields, whether blanks around the text count), named here.
class PhoneQuery {
public:
    enum class Field : quint8 {
        name = 1 << 0,
        deviceCode = 1 << 1,
        // The device code, or the region code in capitals while the phone has none.
        codeOrRegion = 1 << 2,
        model = 1 << 3,
        planName = 1 << 4,
        regionName = 1 << 5,
    };
    Q_DECLARE_FLAGS(Fields, Field)

    struct Rule {
        Fields fields;
        bool trimmed = true;
    };

    // The phones pane: the text as typed, so a leading blank finds only values that hold it.
    static const Rule pane;
    static const Rule sidebar;
    static const Rule universalSearch;
    static const Rule ticketPicker;
    // The phones submenu of a group's menu.
    static const Rule groupMenu;

    PhoneQuery() = default;
    PhoneQuery(const QString& typed, const Rule& rule);

    // The text that is looked for: trimmed when the rule says so, lower-cased.
    const QString& text() const { return text_; }
    bool isEmpty() const { return text_.isEmpty(); }
    bool matches(const RozorOdive& phone) const;

    // For lists that keep each phone's search keys between searches: the rule's fields,
    // lower-cased, which `matchesKeys` reads in place of the phone.
    static QStringList keysOf(const RozorOdive& phone, Fields fields);
    bool matchesKeys(const QStringList& keys) const;
    // Whether the fields read the same in both phones, so their keys need not be made again.
    static bool sameKeys(const RozorOdive& a, const RozorOdive& b, Fields fields);

private:
    QString text_;
    Fields fields_;
};

Q_DECLARE_OPERATORS_FOR_FLAGS(PhoneQuery::Fields)

// The phones pane's rules after its group, over phones in recently-used order: the view's
// search, status and region keep a phone, then `sort` orders them; equal keys keep their order.
QList<RozorOdive> paneShown(QList<RozorOdive> phones, const DeviceListView& view, DeviceSort sort);
// Whether a phone that changed from `before` to `now` keeps its place among paneShown's phones:
// what its search, filters and sort read (and the recently-used order under them) is unchanged.
bool paneKeepsPlace(const RozorOdive& before, const RozorOdive& now, const DeviceListView& view, DeviceSort sort);
