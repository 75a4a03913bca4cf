#pragma once

#include "models/rozor_odive.h"

#include <QList>
#include <QSet>
#include <QStackedWidget>

#include <optional>

class Shimmer;
class SidebarPhoneList;
class SidebarPhoneModel;
class StyledText;

// The sidebar's list area: the phones (every one while the search is empty, else those the
// search finds), "No phones match", four shimmering rows while the first load runs, or the
// note that the account has no phones yet.
class SidebarPhones : public QStackedWidget {
    Q_OBJECT
public:
    enum class Shown { list, noMatch, loading, noPhones };

    explicit SidebarPhones(QWidget* parent = nullptr);

    void setPhones(const QList<RozorOdive>& phones, bool loading);
    void setSearch(const QString& text);
    void setMarks(const std::optional<QString>& selectedId, const QSet<QString>& inWindows,
                  const QSet<QString>& opening);

    Shown shown() const;
    SidebarPhoneList* list() const { return list_; }
    SidebarPhoneModel* model() const { return model_; }

private:
    void choosePage();

    SidebarPhoneModel* model_;
    SidebarPhoneList* list_;
    QWidget* noMatch_;
    QWidget* loading_;
    QWidget* noPhones_;
    bool loadingPhones_ = false;
    bool searching_ = false;
};
