#include "widgets/field_error.h"

#include "theme/app_colors.h"
#include "theme/app_text.h"
#include "widgets/announce.h"
#include "widgets/app_text_button.h"
#include "widgets/styled_text.h"

#include <QAccessibleWidget>
#include <QLayout>
#include <QShowEvent>

#include <algorithm>

namespace {

// The message, then the action a gap after it on the same line when both fit, else on the
// next line; each centred across its line.
class MessageActionLayout final : public QLayout {
public:
    MessageActionLayout(int gap, QWidget* parent) : QLayout(parent), gap_(gap) {}
    ~MessageActionLayout() override { qDeleteAll(items_); }

    void addItem(QLayoutItem* item) override { items_ << item; }
    int count() const override { return int(items_.size()); }
    QLayoutItem* itemAt(int index) const override { return items_.value(index); }
    QLayoutItem* takeAt(int index) override {
        return index >= 0 && index < items_.size() ? items_.takeAt(index) : nullptr;
    }
    Qt::Orientations expandingDirections() const override { return {}; }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override { return arrange(QRect(0, 0, width, 0), false); }
    QSize sizeHint() const override {
        int width = horizontal();
        const QList<QLayoutItem*> items = shown();
        for (QLayoutItem* item : items) width += item->sizeHint().width();
        if (items.size() > 1) width += gap_ * int(items.size() - 1);
        return {width, heightForWidth(width)};
    }
    QSize minimumSize() const override {
        int width = 0;
        for (QLayoutItem* item : shown()) width = std::max(width, item->minimumSize().width());
        return {width + horizontal(), heightForWidth(width + horizontal())};
    }
    void setGeometry(const QRect& rect) override {
        QLayout::setGeometry(rect);
        arrange(rect, true);
    }

private:
    int horizontal() const { return contentsMargins().left() + contentsMargins().right(); }
    QList<QLayoutItem*> shown() const {
        QList<QLayoutItem*> items;
        for (QLayoutItem* item : items_)
            if (!item->isEmpty()) items << item;
        return items;
    }
    // Places the items in `rect` (when `place`); answers the height it takes.
    int arrange(const QRect& rect, bool place) const {
        const QRect area = rect.marginsRemoved(contentsMargins());
        const int width = std::max(0, area.width());
        int y = area.top();
        int x = area.left();
        QList<QPair<QLayoutItem*, QSize>> line;
        const auto finish = [&] {
            int height = 0;
            for (const auto& [item, size] : line) height = std::max(height, size.height());
            if (place)
                for (const auto& [item, size] : line)
                    item->setGeometry(QRect(QPoint(item->geometry().x(), y + (height - size.height()) / 2), size));
            y += height;
            line.clear();
            x = area.left();
        };
        for (QLayoutItem* item : shown()) {
            const int natural = std::min(item->sizeHint().width(), width);
            if (!line.isEmpty() && x + gap_ + natural > area.left() + width) finish();
            if (!line.isEmpty()) x += gap_;
            const int height = item->hasHeightForWidth() ? item->heightForWidth(natural) : item->sizeHint().height();
            if (place) item->setGeometry(QRect(x, y, natural, height));
            line << qMakePair(item, QSize(natural, height));
            x += natural;
        }
        if (!line.isEmpty()) finish();
        const QMargins m = contentsMargins();
        return y - area.top() + m.top() + m.bottom();
    }

    const int gap_;
    QList<QLayoutItem*> items_;
};

// A live region: an alert where the platform cannot speak for us, as the toast card is.
class FieldErrorAccessible final : public QAccessibleWidget {
public:
    explicit FieldErrorAccessible(QWidget* widget)
        : QAccessibleWidget(widget, Announcements::supported() ? QAccessible::Grouping : QAccessible::AlertMessage) {}
};

QAccessibleInterface* factory(const QString&, QObject* object) {
    if (auto* line = qobject_cast<FieldError*>(object)) return new FieldErrorAccessible(line);
    return nullptr;
}

}  // namespace

FieldError::FieldError(const QString& message, const QString& actionLabel, std::function<void()> onAction,
                       QWidget* parent, const style::FieldError& st)
    : QWidget(parent), text_(new StyledText(
                           message,
                           [&st] {
                               return st.message.token() ? AppText::caption().withColor(st.message.token())
                                                         : AppText::caption().withColor(st.message.resolve());
                           },
                           true, this)) {
    static const bool accessible = [] {
        QAccessible::installFactory(factory);
        return true;
    }();
    Q_UNUSED(accessible);
    auto* row = new MessageActionLayout(st.actionGap, this);
    row->setContentsMargins(0, 0, 0, 0);
    row->addWidget(text_);
    setAccessibleName(message);
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    setAction(actionLabel, std::move(onAction));
}

QString FieldError::message() const { return text_->text(); }

void FieldError::setMessage(const QString& message) {
    if (message == text_->text()) return;
    text_->setText(message);
    setAccessibleName(message);
    if (isVisible()) readOut();
}

void FieldError::setAction(const QString& label, std::function<void()> onAction) {
    delete action_;
    action_ = nullptr;
    if (label.isEmpty() || !onAction) return;
    action_ = new AppTextButton(label, std::move(onAction), this);
    action_->setTextStyle(AppText::chip());
    layout()->addWidget(action_);
}

void FieldError::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (event->spontaneous() || message().isEmpty()) return;
    QAccessibleEvent shown(this, QAccessible::ObjectShow);
    QAccessible::updateAccessibility(&shown);
    readOut();
}

// Where the platform speaks, the message is announced; elsewhere the line's own events make
// screen readers read it.
void FieldError::readOut() {
    if (message().isEmpty()) return;
    announce(this, message());
    if (Announcements::supported()) return;
    QAccessibleEvent named(this, QAccessible::NameChanged);
    QAccessible::updateAccessibility(&named);
    QAccessibleEvent alert(this, QAccessible::Alert);
    QAccessible::updateAccessibility(&alert);
}
