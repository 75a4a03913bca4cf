#pragma once

#include "models/rozor_odive.h"

#include <QList>
#include <QSet>
#include <QStackedWidget>

#include <optional>

class Shimmer;
class SidebarGroupTree;
class SidebarPhoneList;
class SidebarPhoneModel;
class StyledText;

// The sidebar's list area: the group tree while the search is empty, else the phones the
// search finds as a flat list or "No phones match"; four shimmering rows while the first load
// runs, or the note that the account has no phones yet.
class SidebarPhones : public QStackedWidget {
    Q_OBJECT
public:
    enum class Shown { tree, list, noMatch, loading, noPhones };

    explicit SidebarPhones(QWidget* parent = nullptr);

    void setPhones(const QList<RozorOdive>& phones, bool loading);
    // Only these records changed, the list itself did not.
    void updatePhones(const QList<const RozorOdive*>& phones);
    void setSearch(const QString& text);
    void setMarks(const std::optional<QString>& selectedId, const QSet<QString>& inWindows,
                  const QSet<QString>& opening);

    Shown shown() const;
    // Whether the phones were last handed over while their first load ran.
    bool loading() const { return loadingPhones_; }
    // The search results.
    SidebarPhoneList* list() const { return list_; }
    SidebarGroupTree* tree() const { return tree_; }
    SidebarPhoneModel* model() const { return model_; }

private:
    void choosePage();

    SidebarPhoneModel* model_;
    SidebarPhoneList* list_;
    SidebarGroupTree* tree_;
    QWidget* noMatch_;
    QWidget* loading_;
    QWidget* noPhones_;
    bool loadingPhones_ = false;
    bool searching_ = false;
};
