#pragma once

#include "util/lifetime.h"

#include <QString>
#include <QStringList>
#include <QWidget>
#include <qcoro/qcorotask.h>

#include <optional>

class InlineEditRow;
class KeyedSlot;
class SettingsRow;

// The settings of one phone: its name and model label (edited in place) and handset profile,
// its read-only facts, its scheduled restart, root access, proxy, and the reset and delete
// actions; a phone shared with the account offers root read-only and "Leave this phone". It
// holds only the phone's id and follows the record; when the phone leaves it leaves too.
// Inside a side panel its header closes the panel; pushed as a page, it goes back.
class DeviceSettingsScreen : public QWidget {
    Q_OBJECT
public:
    static inline const QString title = QStringLiteral("Device settings");
    static inline const QString closeLabel = QStringLiteral("Close device settings");
    static inline const QString profileLabel = QStringLiteral("Choose a model profile");

    explicit DeviceSettingsScreen(QString deviceId, QWidget* parent = nullptr);

    const QString& deviceId() const { return deviceId_; }
    // The sections under the header; none or hidden while the phone is not known.
    QWidget* content() const;
    // The section labels shown, in order.
    QStringList sections() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void rebuild();
    void buildHeader(const QString& subtitle);
    QWidget* buildSections(const QStringList& shape);
    void toggleRoot(bool enabled);
    QCoro::Task<std::optional<QString>> saveText(bool model, QString text);

    const QString deviceId_;
    QWidget* body_;
    KeyedSlot* headerSlot_;     // made again when the page moves between side panel and navigator
    KeyedSlot* sectionsSlot_;   // made again when the rows the phone offers change
    SettingsRow* androidRow_ = nullptr;
    SettingsRow* regionRow_ = nullptr;
    InlineEditRow* nameRow_ = nullptr;
    InlineEditRow* modelRow_ = nullptr;
    class AppSwitch* rootSwitch_ = nullptr;
    QWidget* profileButton_ = nullptr;
    Lifetime life_;   // last: it ends before what its callbacks touch
};

// Opens the phone's settings in a side panel; completes when the panel closes.
QCoro::Task<> showDeviceSettings(QWidget* context, QString deviceId);
