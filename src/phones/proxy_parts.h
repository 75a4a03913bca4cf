#pragma once

#include "models/device_proxy.h"
#include "models/saved_proxy.h"
#include "widgets/app_text_field.h"

#include <QString>
#include <QWidget>
#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>

class AppState;
class QVBoxLayout;
class StatusDot;
class StyledText;

// The proxy pages' column, their side margins included: forms and buttons do not stretch
// across a wide window.
inline constexpr qreal proxyPageWidth = 560;

// The two protocols a proxy can speak, in the order they are offered.
namespace ProxySchemes {
inline const QString socks5 = QStringLiteral("socks5");
inline const QString http = QStringLiteral("http");
bool known(const QString& scheme);
// The scheme itself when it is one of the two, else socks5.
QString orDefault(const QString& scheme);
}  // namespace ProxySchemes

// Who uses a saved proxy: "Not in use", "Used by Work phone", "Used by A and B", "Used by 3 phones".
// A phone that is not in the loaded list counts as "a phone".
QString proxyUsedBy(const AppState& state, const SavedProxy& proxy);

// The "Protocol" sheet: SOCKS5, then HTTP, the current one marked "Selected". None when it is
// dismissed.
QCoro::Task<std::optional<QString>> pickProxyScheme(QWidget* context, QString current);

// A proxy form's text field with its hint and floating label.
AppTextField::Options proxyFieldOptions(const QString& hint, const QString& label);

// The port as typed, when it is a whole number; out-of-range values stay as written so that the
// check names them, and never wrap.
std::optional<qint64> proxyPortOf(const QString& text);

// The password field's hint: whether leaving it empty keeps a stored password.
QString proxyPasswordHint(bool keepsStored);

// The host and port fields side by side, added to a form column. Each callback runs on every
// change of its field; hostSubmitted when Enter is pressed in the host (a pasted whole proxy).
struct ProxyAddressFields {
    AppTextField* host;
    AppTextField* port;
};
ProxyAddressFields addProxyAddressFields(QVBoxLayout* column, std::function<void()> hostEdited,
                                         std::function<void()> portEdited, std::function<void()> hostSubmitted);

// The optional sign-in: its section label, the username and the obscured password fields.
struct ProxySignInFields {
    AppTextField* username;
    AppTextField* password;
};
ProxySignInFields addProxySignInFields(QVBoxLayout* column, std::function<void()> passwordEdited);

// An error text in the error colour, in a box tinted and outlined with it. A live region, so
// a new error is read out.
class ProxyErrorBox : public QWidget {
    Q_OBJECT
public:
    explicit ProxyErrorBox(const QString& text = {}, QWidget* parent = nullptr);

    QString text() const;
    void setText(const QString& text);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    StyledText* text_;
};

// The card at the top of a phone's proxy page saying what the phone goes through now.
class ProxyStatusLine : public QWidget {
    Q_OBJECT
public:
    explicit ProxyStatusLine(QWidget* parent = nullptr);

    void setProxy(const std::optional<DeviceProxy>& proxy);

    static QString labelOf(const std::optional<DeviceProxy>& proxy);
    static QString tagOf(const std::optional<DeviceProxy>& proxy);
    static bool lit(const std::optional<DeviceProxy>& proxy) { return proxy && proxy->enabled; }

    QString label() const;
    QString tag() const;
    bool dotLit() const { return lit_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    StatusDot* dot_;
    StyledText* label_;
    StyledText* tag_;
    bool lit_ = false;
};
