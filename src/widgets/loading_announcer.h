#pragma once

#include "theme/single_child_frame.h"

// Shows its child unchanged and announces `message` when loading ends: when it is given
// `loading` false after having had `loading` true.
class LoadingAnnouncer : public SingleChildFrame {
    Q_OBJECT
public:
    LoadingAnnouncer(bool loading, const QString& message, QWidget* child, QWidget* parent = nullptr);

    void setLoading(bool loading, const QString& message);
    bool loading() const { return loading_; }

private:
    bool loading_;
    QString message_;
};
