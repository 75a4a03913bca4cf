#pragma once

#include <QString>
#include <QVariant>
#include <qcoro/qcorotask.h>

#include <functional>

// The answer to a call on a named channel. Values are typed (QVariantMap of int, qint64,
// double, bool and text) because handlers tell integers from doubles.
struct ChannelReply {
    enum class Kind {
        value,           // the handler answered, possibly with a null value
        notImplemented,  // the handler does not know the method
        error,           // the handler failed; `code` and `message` say why
        noHandler,       // nothing listens on this channel
    };
    Kind kind = Kind::noHandler;
    QVariant value;
    QString code;
    QString message;

    bool ok() const { return kind == Kind::value; }

    static ChannelReply of(QVariant value) { return {Kind::value, std::move(value), {}, {}}; }
    static ChannelReply notImplemented() { return {Kind::notImplemented, {}, {}, {}}; }
    static ChannelReply failure(QString code, QString message) {
        return {Kind::error, {}, std::move(code), std::move(message)};
    }
};

using ChannelHandler = std::function<QCoro::Task<ChannelReply>(const QString& method, const QVariant& arguments)>;

// In-process named channels between the application and its host (the runner, or a test).
// Each channel has two ends: the host answers calls the application makes, and the
// application answers calls the host makes (such as the window reporting "maximized").
namespace NamedChannels {

inline const QString screen = QStringLiteral("rozorodive/screen");
inline const QString secureStore = QStringLiteral("rozorodive/secure_store");
inline const QString links = QStringLiteral("rozorodive/links");
inline const QString share = QStringLiteral("rozorodive/share");

// The host's side; an empty handler removes it.
void setHostHandler(const QString& channel, ChannelHandler handler);
// The application's side; an empty handler removes it.
void setAppHandler(const QString& channel, ChannelHandler handler);

// The application calls the host. Never throws: a missing handler answers noHandler, and a
// handler that throws answers an error.
QCoro::Task<ChannelReply> callHost(const QString& channel, const QString& method, QVariant arguments = {});
// The host calls the application.
QCoro::Task<ChannelReply> callApp(const QString& channel, const QString& method, QVariant arguments = {});

bool hasHostHandler(const QString& channel);

}  // namespace NamedChannels
