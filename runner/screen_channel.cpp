#include "screen_channel.h"

#include "app_window.h"

#include <QPointer>

namespace {

QVariant valueOf(const QVariant& arguments, const QString& key) {
    if (arguments.typeId() != QMetaType::QVariantMap) return {};
    return arguments.toMap().value(key);
}

std::optional<int> optionalInteger(const QVariant& arguments, const QString& key) {
    const QVariant value = valueOf(arguments, key);
    if (value.typeId() != QMetaType::Int) return std::nullopt;
    return value.toInt();
}

// A plain function, not a capturing lambda: the coroutine frame keeps its own copies.
QCoro::Task<ChannelReply> answerLater(QPointer<AppWindow> window, QString method, QVariant arguments) {
    if (!window) co_return ChannelReply::of({});
    co_return ScreenChannel::answer(*window, method, arguments);
}

}  // namespace

ChannelHandler ScreenChannel::handlerFor(AppWindow* window) {
    return [window = QPointer<AppWindow>(window)](const QString& method, const QVariant& arguments) {
        return answerLater(window, method, arguments);
    };
}

ChannelReply ScreenChannel::answer(AppWindow& window, const QString& method, const QVariant& arguments) {
    const auto none = ChannelReply::of({});
    if (method == u"keepAwake") {
        window.keepAwake(flag(arguments, QStringLiteral("on")));
        return none;
    }
    if (method == u"fullscreen") return ChannelReply::of(window.setFullscreen(flag(arguments, QStringLiteral("on"))));
    if (method == u"isFullscreen") return ChannelReply::of(window.isFullscreen());
    if (method == u"setTitle") {
        window.setTitle(text(arguments, QStringLiteral("title")));
        return none;
    }
    if (method == u"cascade") {
        window.cascade(integer(arguments, QStringLiteral("step")));
        return none;
    }
    if (method == u"setSize") {
        window.setSize(integer(arguments, QStringLiteral("width")), integer(arguments, QStringLiteral("height")),
                       optionalInteger(arguments, QStringLiteral("minWidth")),
                       optionalInteger(arguments, QStringLiteral("minHeight")));
        return none;
    }
    if (method == u"lockAspect") {
        window.lockAspect({real(arguments, QStringLiteral("ratio")), real(arguments, QStringLiteral("extraWidth")),
                           real(arguments, QStringLiteral("extraHeight"))});
        return none;
    }
    if (method == u"resizeBy") {
        window.resizeBy(integer(arguments, QStringLiteral("width")), integer(arguments, QStringLiteral("height")));
        return none;
    }
    if (method == u"activate") {
        window.activate();
        return none;
    }
    if (method == u"minimize") {
        window.minimize();
        return none;
    }
    if (method == u"toggleMaximize") return ChannelReply::of(window.toggleMaximize());
    if (method == u"isMaximized") return ChannelReply::of(window.isMaximized());
    if (method == u"close") {
        window.requestClose();
        return none;
    }
    if (method == u"startDrag") {
        window.startDrag();
        return none;
    }
    return ChannelReply::notImplemented();
}

int ScreenChannel::integer(const QVariant& arguments, const QString& key) {
    return optionalInteger(arguments, key).value_or(0);
}

double ScreenChannel::real(const QVariant& arguments, const QString& key) {
    const QVariant value = valueOf(arguments, key);
    if (value.typeId() == QMetaType::Double) return value.toDouble();
    if (value.typeId() == QMetaType::Int) return value.toInt();
    return 0.0;
}

QString ScreenChannel::text(const QVariant& arguments, const QString& key) {
    const QVariant value = valueOf(arguments, key);
    return value.typeId() == QMetaType::QString ? value.toString() : QString();
}

bool ScreenChannel::flag(const QVariant& arguments, const QString& key) {
    const QVariant value = valueOf(arguments, key);
    return value.typeId() == QMetaType::Bool && value.toBool();
}
