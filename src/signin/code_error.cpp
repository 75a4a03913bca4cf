#include "signin/code_error.h"

#include "theme/app_colors.h"
#include "theme/app_text.h"
#include "widgets/announce.h"
#include "widgets/styled_text.h"

#include <QAccessible>
#include <QAccessibleWidget>

#include <algorithm>

namespace {

// A live region where the platform cannot speak for us, as the form's error lines are.
class CodeErrorAccessible final : public QAccessibleWidget {
public:
    explicit CodeErrorAccessible(QWidget* widget)
        : QAccessibleWidget(widget, Announcements::supported() ? QAccessible::Grouping : QAccessible::AlertMessage) {}
};

QAccessibleInterface* codeErrorFactory(const QString&, QObject* object) {
    if (auto* line = qobject_cast<CodeError*>(object)) return new CodeErrorAccessible(line);
    return nullptr;
}

}  // namespace

CodeError::CodeError(QWidget* parent)
    : QWidget(parent), line_(new StyledText({}, [] { return AppText::footnote().withColor(&AppColors::error); }, true)) {
    static const bool accessible = [] {
        QAccessible::installFactory(codeErrorFactory);
        return true;
    }();
    Q_UNUSED(accessible);
    line_->setParent(this);
    line_->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    line_->hide();
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

void CodeError::setText(std::optional<QString> text) {
    if (text == text_) return;
    text_ = std::move(text);
    line_->setText(text_.value_or(QString()));
    line_->setVisible(text_.has_value());
    setAccessibleName(text_.value_or(QString()));
    updateGeometry();
    if (isVisible()) readOut();
}

int CodeError::heightForWidth(int width) const {
    return text_ ? textGap + line_->heightForWidth(width) : emptyHeight;
}

QSize CodeError::sizeHint() const {
    const int width = line_->sizeHint().width();
    return {width, heightForWidth(width)};
}

void CodeError::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    line_->setGeometry(0, textGap, width(), std::max(0, height() - textGap));
}

void CodeError::readOut() {
    if (!text_ || text_->isEmpty()) return;
    announce(this, *text_);
    if (Announcements::supported()) return;
    QAccessibleEvent named(this, QAccessible::NameChanged);
    QAccessible::updateAccessibility(&named);
    QAccessibleEvent alert(this, QAccessible::Alert);
    QAccessible::updateAccessibility(&alert);
}
