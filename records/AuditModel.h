#pragma once
// The audit trail of a filter as a table for a view, newest first, loaded lazily through a
// StoreThread: it counts the rows, then hands the view a page at a time as it scrolls down
// (canFetchMore / fetchMore), so a trail of any length opens at once. Nothing of the store
// runs on the caller's thread. The cells hold the stored values (the action's key, the
// moment as ISO 8601 with its offset); the window words them. The listing is the trail as it
// was when the filter was set or refresh() was called: rows added later show after refresh().

#include <QAbstractTableModel>
#include <QList>

#include "records/Queries.h"

namespace tarvolin::records {

class StoreThread;

class AuditModel : public QAbstractTableModel {
    Q_OBJECT
public:
    enum Column {
        Moment,
        Station,
        Examiner,
        ServerRole,
        Action,
        Examination,
        Examinee,  // the code while the examinee exists, else the id
        Details,
        ColumnCount
    };
    enum Role {
        ExamineeIdRole = Qt::UserRole + 1,
    };

    explicit AuditModel(StoreThread& store, QObject* parent = nullptr, int pageSize = 100);

    const AuditFilter& filter() const { return filter_; }
    void setFilter(const AuditFilter& filter);
    // Rows the filter holds in all (-1 until counted); rowCount() is those loaded so far.
    qint64 total() const { return total_; }
    const AuditRow& row(int at) const { return rows_.at(at); }

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    bool canFetchMore(const QModelIndex& parent) const override;
    void fetchMore(const QModelIndex& parent) override;

    // The moment as the trail shows it: the station's clock and its offset from UTC.
    static QString MomentText(const records::Moment& moment);

public slots:
    void refresh();  // counts again and starts from the newest row

signals:
    void loaded();                        // the count is known, or another page came
    void failed(const QString& message);  // the store's error, for a message box

private:
    void requestPage();

    StoreThread& store_;
    const int pageSize_;
    AuditFilter filter_;
    QList<AuditRow> rows_;
    qint64 total_ = -1;
    bool loading_ = false;
    quint64 generation_ = 0;  // answers to an earlier filter or refresh are dropped
};

}  // namespace tarvolin::records
