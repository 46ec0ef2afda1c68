#pragma once

#include "core/Resource.h"
#include "core/ServiceKind.h"
#include "models/ResourceFilter.h"
#include "models/SectionState.h"

#include <QAbstractListModel>
#include <QList>
#include <QSet>
#include <QString>

// One service's resources as list rows, with the busy flag of each. An update tells attached
// views only what changed, so a reload that moves one instance repaints one row and a list of
// thousands is never rebuilt for it.
class ResourceListModel final : public QAbstractListModel {
    Q_OBJECT

public:
    enum Role {
        ResourceRole = Qt::UserRole + 1, // Resource
        BusyRole,                        // bool: an action on the resource is in flight
        IdRole,                          // QString
    };

    explicit ResourceListModel(ServiceKind kind, QObject* parent = nullptr);

    [[nodiscard]] ServiceKind kind() const noexcept { return m_kind; }

    // Takes the section's resources and actions in flight. Rows whose resource or busy flag
    // changed report dataChanged; rows that came or went are inserted or removed while the rest
    // keep their order; only a reordering resets the model.
    void setSection(const SectionState& section);
    // Shows only the resources the filter matches, told to the views the same way.
    void setFilter(const ResourceFilter& filter);
    [[nodiscard]] const ResourceFilter& filter() const noexcept { return m_filter; }
    // All the section's resources, shown or not.
    [[nodiscard]] int totalCount() const noexcept { return int(m_all.size()); }

    [[nodiscard]] const Resource& resource(int row) const { return m_resources.at(row); }
    [[nodiscard]] bool isBusy(int row) const { return m_busy.contains(m_resources.at(row).key()); }
    // The row of the resource with this key (Resource::key: the id, with its region when it
    // has one), or -1.
    [[nodiscard]] int row(const QString& key) const;

    [[nodiscard]] int rowCount(const QModelIndex& parent = {}) const override;
    // Display: the name; tool tip: what a double-click opens, if anything, and the tags.
    [[nodiscard]] QVariant data(const QModelIndex& index, int role) const override;

private:
    [[nodiscard]] QString toolTip(const Resource& resource) const;
    [[nodiscard]] QList<Resource> shown() const;
    void show(const QList<Resource>& next, const QSet<QString>& busy);
    // Whether next keeps the listed rows that stay in the same relative order, ids unique.
    [[nodiscard]] bool keepsOrder(const QList<Resource>& next) const;
    void removeGone(const QSet<QString>& nextIds);
    void insertNew(const QList<Resource>& next, const QSet<QString>& previousIds);
    void updateChanged(const QList<Resource>& next, const QSet<QString>& busy);

    ServiceKind m_kind;
    QList<Resource> m_all;
    QSet<QString> m_allBusy;
    QList<ResourceFilter::Searchable> m_searchable; // m_all folded; empty while unfiltered
    ResourceFilter m_filter;
    QList<Resource> m_resources; // the rows: those of m_all the filter matches
    QSet<QString> m_busy;        // ids, as the views were last told
};
