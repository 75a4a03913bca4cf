#include "widgets/loading_announcer.h"

#include "widgets/announce.h"

LoadingAnnouncer::LoadingAnnouncer(bool loading, const QString& message, QWidget* child, QWidget* parent)
    : SingleChildFrame(child, parent), loading_(loading), message_(message) {}

void LoadingAnnouncer::setLoading(bool loading, const QString& message) {
    const bool finished = loading_ && !loading;
    loading_ = loading;
    message_ = message;
    if (finished) announce(this, message_);
}
