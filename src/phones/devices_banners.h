#pragma once

#include <QList>
#include <QPointer>
#include <QStringList>
#include <QWidget>

#include <functional>

class AlertBanner;
class AppState;
class QVBoxLayout;
class RenewalPanel;
struct RozorOdive;

// Where the banners above the phones lead, given by the pane.
struct DevicesBannerActions {
    std::function<void(const QString& phoneId)> openPhone;          // the storage banner
    std::function<void(const QString& phoneId)> openSubscription;   // a renewal of the panel
    std::function<void(qint64 shortfallCents)> addMoney;            // none: the panel offers no top-up
    std::function<void()> openNotifications;                        // the renewals that do not fit
};

// The strip of banners above the phones grid, in order: live incidents; the renewal panel, or
// else the storage banner of the first phone low on storage; each share invitation and each
// ownership offer waiting for an answer. Banners are made again only when what they show
// changed; the renewal panel stays for as long as it has phones and follows every change.
class DevicesBanners : public QWidget {
    Q_OBJECT
public:
    explicit DevicesBanners(DevicesBannerActions actions, QWidget* parent = nullptr);

    void refresh(const AppState& state);

    // Whether the banners may show or count `phone`: a renewal due (expired, or paid for three
    // days or less) or storage running low. A change of phones concerned by none of them, as they
    // were and as they are, leaves every banner as it is.
    static bool concerns(const RozorOdive& phone);
    // The first phone of the account whose storage is 85 % used or more, or null.
    static const RozorOdive* storageLowPhone(const AppState& state);
    // The storage banner of `phone`: its title and message.
    static QString storageTitle(const RozorOdive& phone);
    static QString storageMessage(const RozorOdive& phone);

    // What shows, by key ("incident:…", "renewals", "storage", "invite-<id>", "transfer-<id>").
    const QStringList& keys() const { return keys_; }
    AlertBanner* storageBanner() const;
    RenewalPanel* renewalPanel() const;

private:
    // The storage banner of one phone (the pane's _alertFor).
    AlertBanner* alertFor(const RozorOdive& phone);
    static QStringList keysOf(const AppState& state, bool renewals);
    // The storage banner shows `phone`, changed in place.
    void showStorageOf(const RozorOdive& phone);
    // Shown while any of its banners is: the renewal panel may have snoozed all of its phones.
    void updateShown();

    DevicesBannerActions actions_;
    QVBoxLayout* column_;
    QStringList keys_;
    QString storagePhoneId_;   // the phone the storage banner names
    QPointer<AlertBanner> storage_;
    QPointer<RenewalPanel> renewals_;
};
