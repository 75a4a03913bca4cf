#pragma once

#include "widgets/pick_upload_image.h"

#include <QByteArray>
#include <QString>
#include <QWidget>
#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>

class AppIconButton;
class SecondaryButton;
class StyledText;

// Asks for one attachment: the Photo/File menu (220 wide) under `context`'s bottom-left corner,
// then the picture or document dialog. None when the menu or the dialog was dismissed; a
// PickImageException, whose message is meant for the user, when the chosen file cannot be used.
QCoro::Task<std::optional<PickedImage>> pickSupportAttachment(QWidget* context);

// How asking for an attachment ended: the file chosen (none when dismissed), or the words for
// the user of why the chosen file cannot be used.
struct AttachmentChoice {
    std::optional<PickedImage> picked;
    std::optional<QString> refusal;
};
// pickSupportAttachment with its PickImageException given as the choice's refusal.
QCoro::Task<AttachmentChoice> chooseSupportAttachment(QWidget* context);

// The 44 × 44 bordered badge of a document: its extension in capitals when that has 1 to 4
// characters, else a document icon.
class FileBadge : public QWidget {
    Q_OBJECT
public:
    static constexpr int side = 44;

    explicit FileBadge(const QString& fileName, QWidget* parent = nullptr);

    // What the badge shows: the text after the last "." of `fileName`, upper-cased, when it has
    // 1 to 4 characters; empty when it shows the document icon instead.
    static QString labelOf(const QString& fileName);
    QString label() const { return label_; }

    QSize sizeHint() const override { return {side, side}; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString label_;
};

// The preview of one chosen attachment. Without bytes it is the "Attach a picture or file"
// button, which runs the pick action with itself as the context (so the menu opens under it);
// with bytes a bordered box: the file badge for a document, else a thumbnail of the picture,
// the name over its size, and a remove button that runs the remove action.
class AttachmentPicker : public QWidget {
    Q_OBJECT
public:
    using PickAction = std::function<void(QWidget* context)>;
    using RemoveAction = std::function<void()>;

    static inline const QString attachLabel = QStringLiteral("Attach a picture or file");
    static inline const QString removeLabel = QStringLiteral("Remove the attachment");

    AttachmentPicker(std::optional<QByteArray> bytes, QString name, PickAction onPick, RemoveAction onRemove,
                     QWidget* parent = nullptr);

    // Shows another attachment (or, with none, the attach button) in place.
    void setAttachment(std::optional<QByteArray> bytes, QString name);
    bool hasAttachment() const { return bytes_.has_value(); }
    // Whether the attachment is shown by its file badge rather than as a picture.
    static bool showsAsDocument(const QByteArray& bytes, const QString& name);

    // The parts shown; each is null while its state is not.
    SecondaryButton* attachButton() const { return attach_; }
    AppIconButton* removeButton() const { return remove_; }
    FileBadge* badge() const { return badge_; }
    QString nameText() const;
    QString sizeText() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void rebuild();

    std::optional<QByteArray> bytes_;
    QString name_;
    PickAction onPick_;
    RemoveAction onRemove_;
    SecondaryButton* attach_ = nullptr;
    AppIconButton* remove_ = nullptr;
    FileBadge* badge_ = nullptr;
    StyledText* nameLabel_ = nullptr;
    StyledText* sizeLabel_ = nullptr;
};
