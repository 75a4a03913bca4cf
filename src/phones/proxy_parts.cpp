#include "phones/proxy_parts.h"

#include "models/rozor_odive.h"
#include "state/app_state.h"
#include "state/phones_area.h"
#include "theme/app_colors.h"
#include "theme/app_icons.h"
#include "theme/app_text.h"
#include "widgets/app_sheet.h"
#include "widgets/app_sheet_route.h"
#include "widgets/app_text_field.h"
#include "widgets/live_region.h"
#include "widgets/modal_route.h"
#include "widgets/section_label.h"
#include "widgets/settings_group.h"
#include "widgets/settings_row.h"
#include "widgets/status_dot.h"
#include "widgets/styled_text.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QVBoxLayout>

namespace {

constexpr qreal proxyBoxRadius = 12;
constexpr QMargins proxyBoxPadding{14, 12, 14, 12};
constexpr qreal proxyBoxFill = 0.12;
constexpr qreal proxyBoxBorder = 0.30;
constexpr qreal statusDotSize = 7;
constexpr int statusGap = 10;
constexpr int proxyFieldGap = 10;
constexpr int proxyHostStretch = 7;
constexpr int proxyPortStretch = 3;
constexpr int schemeTitleGap = 12;

const QString schemeSheetTitle = QStringLiteral("Protocol");

// The protocol sheet's content: one group of the two protocols.
class SchemeSheet : public QWidget {
public:
    SchemeSheet(const QString& current, QWidget* parent) : QWidget(parent) {
        auto* column = new QWidget;
        auto* layout = new QVBoxLayout(column);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSpacing(0);
        layout->addWidget(new StyledText(schemeSheetTitle, [] { return AppText::headingSm(); }));
        layout->addSpacing(schemeTitleGap);
        QList<QWidget*> rows;
        for (const QString& scheme : {ProxySchemes::socks5, ProxySchemes::http}) {
            SettingsRow::Options options;
            options.label = proxySchemeLabel(scheme);
            if (scheme == current) options.value = QStringLiteral("Selected");
            options.onTap = [this, scheme] {
                if (ModalRoute* route = ModalRoute::of(this)) route->close(scheme);
            };
            rows << new SettingsRow(options);
        }
        layout->addWidget(new SettingsGroup(rows));
        auto* outer = new QVBoxLayout(this);
        outer->setContentsMargins(0, 0, 0, 0);
        outer->addWidget(new AppSheet(column, AppSheet::defaultPadding(), this));
        setAccessibleName(schemeSheetTitle);
    }
};

void paintTintedBox(QWidget* box, const QColor& tone) {
    QPainter painter(box);
    painter.setRenderHint(QPainter::Antialiasing);
    QColor fill = tone;
    fill.setAlphaF(proxyBoxFill);
    QColor border = tone;
    border.setAlphaF(proxyBoxBorder);
    painter.setPen(QPen(border, 1));
    painter.setBrush(fill);
    painter.drawRoundedRect(QRectF(box->rect()).adjusted(0.5, 0.5, -0.5, -0.5), proxyBoxRadius, proxyBoxRadius);
}

}  // namespace

bool ProxySchemes::known(const QString& scheme) { return scheme == socks5 || scheme == http; }

QString ProxySchemes::orDefault(const QString& scheme) { return known(scheme) ? scheme : socks5; }

QString proxyUsedBy(const AppState& state, const SavedProxy& proxy) {
    QStringList names;
    for (const QString& id : proxy.deviceIds) {
        const RozorOdive* phone = state.phones().deviceOrNull(id);
        names << (phone ? phone->name : QStringLiteral("a phone"));
    }
    if (names.isEmpty()) return QStringLiteral("Not in use");
    if (names.size() == 1) return QStringLiteral("Used by ") + names[0];
    if (names.size() == 2) return QStringLiteral("Used by ") + names[0] + QStringLiteral(" and ") + names[1];
    return QStringLiteral("Used by %1 phones").arg(names.size());
}

QCoro::Task<std::optional<QString>> pickProxyScheme(QWidget* context, QString current) {
    const QVariant chosen = co_await showAppSheet(context, [current](QWidget* scope) { return new SchemeSheet(current, scope); });
    if (!chosen.isValid()) co_return std::nullopt;
    co_return chosen.toString();
}

ProxyErrorBox::ProxyErrorBox(const QString& text, QWidget* parent)
    : QWidget(parent), text_(new StyledText(text, [] { return AppText::bodySm().withColor(&AppColors::error); }, true)) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(proxyBoxPadding);
    layout->addWidget(text_);
    LiveRegion::mark(this, text, LiveRegion::Inside::nothing);
}

QString ProxyErrorBox::text() const { return text_->text(); }

void ProxyErrorBox::setText(const QString& text) {
    if (text == text_->text()) return;
    text_->setText(text);
    LiveRegion::rename(this, text);
    updateGeometry();
}

void ProxyErrorBox::paintEvent(QPaintEvent*) { paintTintedBox(this, AppColors::error()); }

ProxyStatusLine::ProxyStatusLine(QWidget* parent)
    : QWidget(parent),
      dot_(new StatusDot(&AppColors::textMuted, statusDotSize)),
      label_(new StyledText(labelOf(std::nullopt), [] { return AppText::labelStrong(); })),
      tag_(new StyledText({}, [] { return AppText::caption().withColor(&AppColors::textMuted); })) {
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(proxyBoxPadding);
    layout->setSpacing(statusGap);
    layout->addWidget(dot_, 0, Qt::AlignVCenter);
    layout->addWidget(label_, 1);
    layout->addWidget(tag_, 0, Qt::AlignVCenter);
    tag_->hide();
    setAccessibleName(label());
}

QString ProxyStatusLine::labelOf(const std::optional<DeviceProxy>& proxy) {
    if (!proxy) return QStringLiteral("Direct connection");
    if (proxy->proxyId && !proxy->name.isEmpty()) return proxy->name;
    return proxy->label();
}

QString ProxyStatusLine::tagOf(const std::optional<DeviceProxy>& proxy) {
    if (!proxy) return {};
    if (!proxy->enabled) return QStringLiteral("Off");
    if (proxy->proxyId) return QStringLiteral("Saved proxy");
    if (proxy->hasPassword) return QStringLiteral("Signed in");
    return {};
}

void ProxyStatusLine::setProxy(const std::optional<DeviceProxy>& proxy) {
    lit_ = lit(proxy);
    dot_->setColor(lit_ ? ColorRef(&AppColors::accent) : ColorRef(&AppColors::textMuted));
    label_->setText(labelOf(proxy));
    tag_->setText(tagOf(proxy));
    tag_->setVisible(!tag_->text().isEmpty());
    setAccessibleName(tag_->text().isEmpty() ? label() : label() + QStringLiteral(", ") + tag());
}

QString ProxyStatusLine::label() const { return label_->text(); }
QString ProxyStatusLine::tag() const { return tag_->text(); }

void ProxyStatusLine::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(AppColors::border(), 1));
    painter.setBrush(AppColors::surface1());
    painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), proxyBoxRadius, proxyBoxRadius);
}

AppTextField::Options proxyFieldOptions(const QString& hint, const QString& label) {
    AppTextField::Options options;
    options.hint = hint;
    options.label = label;
    return options;
}

std::optional<qint64> proxyPortOf(const QString& text) {
    bool ok = false;
    const qint64 port = text.trimmed().toLongLong(&ok);
    return ok ? std::optional(port) : std::nullopt;
}

QString proxyPasswordHint(bool keepsStored) {
    return keepsStored ? QStringLiteral("Password stored, leave to keep") : QStringLiteral("Password");
}

ProxyAddressFields addProxyAddressFields(QVBoxLayout* column, std::function<void()> hostEdited,
                                         std::function<void()> portEdited, std::function<void()> hostSubmitted) {
    AppTextField::Options host = proxyFieldOptions(QStringLiteral("Host, e.g. proxy.example"), QStringLiteral("Host"));
    host.onChanged = [hostEdited = std::move(hostEdited)](const QString&) { hostEdited(); };
    host.onSubmitted = [hostSubmitted = std::move(hostSubmitted)](const QString&) { hostSubmitted(); };
    AppTextField::Options port = proxyFieldOptions(QStringLiteral("Port"), QStringLiteral("Port"));
    port.onChanged = [portEdited = std::move(portEdited)](const QString&) { portEdited(); };
    const ProxyAddressFields fields{new AppTextField(host), new AppTextField(port)};
    fields.host->editor()->setInputMethodHints(Qt::ImhUrlCharactersOnly);
    fields.port->editor()->setInputMethodHints(Qt::ImhDigitsOnly);
    auto* address = new QHBoxLayout;
    address->setSpacing(proxyFieldGap);
    address->addWidget(fields.host, proxyHostStretch, Qt::AlignTop);
    address->addWidget(fields.port, proxyPortStretch, Qt::AlignTop);
    column->addLayout(address);
    return fields;
}

ProxySignInFields addProxySignInFields(QVBoxLayout* column, std::function<void()> passwordEdited) {
    column->addWidget(new SectionLabel(QStringLiteral("Sign in (optional)")));
    auto* username = new AppTextField(proxyFieldOptions(QStringLiteral("Username"), QStringLiteral("Username")));
    column->addWidget(username);
    column->addSpacing(proxyFieldGap);
    AppTextField::Options password = proxyFieldOptions(proxyPasswordHint(false), QStringLiteral("Password"));
    password.obscure = true;
    password.onChanged = [passwordEdited = std::move(passwordEdited)](const QString&) { passwordEdited(); };
    auto* passwordField = new AppTextField(password);
    column->addWidget(passwordField);
    return {username, passwordField};
}
