#pragma once

#include <QByteArray>
#include <QImage>
#include <QString>
#include <QWidget>

#include <optional>

class Shimmer;

// A picture decoded and cut to a `side` × `side` square of device pixels that it covers, its
// middle kept; null when unreadable. The reader scales while decoding, so a large photo never
// exists at full size in memory. Slow for large pictures: run it on a worker.
QImage decodeCovering(const QByteArray& bytes, int side);

// The round picture that stands for an account: its photo cut to a circle, else its initials
// on the accent disc, and a shimmering disc while the identity is still loading and no photo
// is at hand. A photo is decoded once per change of its bytes, away from painting; the last
// picture stays on screen until the new one is ready.
class AccountAvatar : public QWidget {
    Q_OBJECT
public:
    AccountAvatar(const QString& initials, int size, bool loading, QWidget* parent = nullptr);
    ~AccountAvatar() override;

    void setInitials(const QString& initials);
    void setLoading(bool loading);
    // The encoded picture (PNG, JPEG …), or none.
    void setPhoto(const std::optional<QByteArray>& bytes);
    QString initials() const { return initials_; }
    bool loading() const { return loading_; }
    // A decoded photo is what the disc shows.
    bool showsPhoto() const { return !picture_.isNull(); }
    // The skeleton is what the disc shows.
    bool showsSkeleton() const;
    // A photo handed over is still being decoded.
    bool decoding() const { return decoding_; }

    QSize sizeHint() const override { return {size_, size_}; }

signals:
    // The photo handed over last has been decoded (or found unreadable).
    void photoDecoded();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void refreshSkeleton();

    QString initials_;
    int size_;
    bool loading_ = false;
    std::optional<QByteArray> photo_;
    QImage picture_;          // the photo scaled to cover the disc; null without one
    quint64 generation_ = 0;  // bumped by every change of the photo: late decodes are dropped
    bool decoding_ = false;
    Shimmer* skeleton_;
};

// The initials of a parked account from its label (the trimmed name, else the e-mail
// address): the first characters of the first two parts between runs of white space, "@" and
// ".", upper-cased; "?" for none. "first.last@host" gives "FL".
QString accountInitials(const QString& label);
