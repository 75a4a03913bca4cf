#pragma once

#include "models/legal_document.h"

#include <QList>
#include <QStringList>
#include <QWidget>

#include <functional>

class PressScale;

// One check box per legal document: "I agree to the " and the document's title as a link that
// opens it. It judges nothing: the owner keeps the ticked keys, hands them back with setInputs(),
// and raises `showErrors` to draw the unticked boxes in the error colour.
class ConsentBoxes : public QWidget {
    Q_OBJECT
public:
    using ChangeAction = std::function<void(const QString& key, bool ticked)>;

    static constexpr qreal boxSize = 22;
    static constexpr qreal boxRadius = 6;
    static constexpr qreal checkSize = 13;
    static constexpr qreal checkStroke = 2.4;
    static constexpr qreal borderWidth = 1.2;
    static constexpr int rowPadding = 4;
    static constexpr int textGap = 12;
    static constexpr qreal textSize = 13;
    static constexpr qreal textHeight = 1.35;

    ConsentBoxes(QList<LegalDocument> documents, QStringList accepted, ChangeAction onChanged, bool showErrors = false,
                 QWidget* parent = nullptr);

    // Shows new inputs; rows are kept while the documents stay the same.
    void setInputs(QList<LegalDocument> documents, QStringList accepted, bool showErrors);
    const QList<LegalDocument>& documents() const { return documents_; }

    // The box and the title link of a document, or null.
    PressScale* box(const QString& key) const;
    PressScale* link(const QString& key) const;

private:
    class Box;
    class Row;
    void rebuild();

    QList<LegalDocument> documents_;
    QStringList accepted_;
    ChangeAction onChanged_;
    bool showErrors_;
    QList<Row*> rows_;
};
