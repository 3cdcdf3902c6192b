#pragma once
// The history of a filter as a table for a view, loaded lazily through a StoreThread: it
// knows how many rows there are, fetches pages of rows as the view asks for them, keeps a
// few pages, and shows a placeholder in a row until its page arrives. Nothing of the store
// runs on the caller's thread. Rows of every station, or of one (HistoryFilter::station;
// ExaminationStore::stations() lists them); examinations waiting in the station's outbox
// for the server come with the rest, with WaitingRole. Headers, captions and colours are the
// window's (window/HistoryPresentation). The model follows the store by itself
// (StoreThread::changed): a change that moves no row reloads the rows in place, any other counts
// again; the examination the view follows keeps its row found.

#include <QAbstractTableModel>
#include <QHash>
#include <QList>
#include <QSet>

#include "records/ExaminationStore.h"
#include "records/Queries.h"

namespace tarvolin::records {

class StoreThread;

class HistoryModel : public QAbstractTableModel {
    Q_OBJECT
public:
    enum Column {
        DateTime,
        Code,
        Name,
        Station,
        Program,
        Layout,
        Mean,
        Shortest,
        Longest,
        Correct,
        NoReaction,
        NoReactionCorrect,
        WrongButton,
        ShouldNotReact,
        BetweenStimuli,
        Details,
        ColumnCount
    };
    enum Role {
        IdRole = Qt::UserRole + 1,  // the examination's id ("" while loading)
        ExamineeIdRole,             // its examinee's id ("" when not assigned)
        FlaggedRole,                // true when its tallies disagree or its filing is doubtful
        WaitingRole,                // true while it waits in the outbox for the server
    };
    static inline const QString kPlaceholder = QStringLiteral("…");

    // Starts with the history of every examination. It holds at most `cachedPages` pages of
    // `pageSize` rows.
    explicit HistoryModel(StoreThread& store, QObject* parent = nullptr, int pageSize = 100,
                          int cachedPages = 8);

    const HistoryFilter& filter() const { return filter_; }
    void setFilter(const HistoryFilter& filter);

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;

    // The examination whose row the view keeps current: followedMoved says where its row
    // is after any refresh. Empty: none.
    void follow(const QString& examinationId);
    const QString& followed() const { return followedId_; }

public slots:
    // Counts again and loads every row again. The model does it by itself whenever the
    // store says an examination or an examinee changed.
    void refresh();

signals:
    void loaded();                        // the row count is known (again)
    void failed(const QString& message);  // the store's error, for a message box
    void followedMoved(int row);          // the followed examination's row is now `row`

private:
    const HistoryRow* rowAt(int row) const;  // null until its page is here; asks for it
    void requestPage(int page) const;
    void storeChanged(const StoreChange& change);
    void reloadInPlace();  // the cached pages again, shown as they are until they arrive
    void applyCount(quint64 generation, qint64 count);
    void applyPage(quint64 generation, int page, QList<HistoryRow> rows);
    void report(quint64 generation, const QString& message);

    StoreThread& store_;
    const int pageSize_;
    const int cachedPages_;
    HistoryFilter filter_;
    int rows_ = 0;
    quint64 generation_ = 0;  // answers to an earlier filter or refresh are dropped
    quint64 reported_ = 0;    // one message box per generation at most
    mutable QHash<int, QList<HistoryRow>> pages_;
    mutable QList<int> recent_;  // cached pages, most recently used last
    mutable QSet<int> pending_;
    QString followedId_;
    int followedRow_ = -1;  // where it was last seen; -1: not seen
};

}  // namespace tarvolin::records
