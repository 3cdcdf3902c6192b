/*
 * Feeds a view from the store in two stages: refresh() empties the table and asks for the count,
 * and the count's reply asks for the first page. Later pages come when the view calls fetchMore(),
 * each appended after the rows already held. The loading flag keeps the view from asking for a
 * page while a request is pending, and the generation number ties each reply to the refresh it
 * belongs to.
 */
#include "records/AuditModel.h"

#include <QDateTime>

#include <algorithm>

#include "records/StoreThread.h"

namespace tarvolin::records {

// The page size is at least 1 because a limit of 0 would bring an empty page, which requestPage()
// takes for the end of the trail.
AuditModel::AuditModel(StoreThread& store, QObject* parent, int pageSize)
    : QAbstractTableModel(parent), store_(store), pageSize_(std::max(1, pageSize)) {
    refresh();
}

void AuditModel::setFilter(const AuditFilter& filter) {
    filter_ = filter;
    refresh();
}

void AuditModel::refresh() {
    // Replies still on their way hold an older number and return before touching anything, the
    // loading flag included, since that now belongs to the newer request.
    const quint64 generation = ++generation_;
    beginResetModel();
    rows_.clear();
    total_ = -1;
    // Set before endResetModel(), so a view that reacts to the reset by asking canFetchMore() gets
    // false.
    loading_ = true;
    endResetModel();
    store_.call<qint64>(
        this, [filter = filter_](ExaminationStore& s) { return s.countAudit(filter); },
        [this, generation](const Result<qint64>& count) {
            if (generation != generation_)
                return;
            loading_ = false;
            if (!count) {
                // With a total of 0 canFetchMore() stays false, so a failed count is not followed
                // by page requests until the next refresh().
                total_ = 0;
                emit failed(count.error().message);
                return;
            }
            total_ = count.value();
            emit loaded();
            if (total_ > 0)
                requestPage();
        });
}

void AuditModel::requestPage() {
    const quint64 generation = generation_;
    // The rows held so far are the offset of the next page: 250 rows in pages of 100 are read from
    // 0, 100 and 200.
    const qint64 offset = rows_.size();
    loading_ = true;
    store_.call<QList<AuditRow>>(
        this,
        [filter = filter_, offset, limit = pageSize_](ExaminationStore& s) {
            return s.auditPage(filter, offset, limit);
        },
        [this, generation](const Result<QList<AuditRow>>& page) {
            if (generation != generation_)
                return;
            loading_ = false;
            if (!page) {
                total_ = rows_.size();  // no more asked for until refresh()
                emit failed(page.error().message);
                return;
            }
            const QList<AuditRow>& rows = page.value();
            // An empty page has no valid range to insert, and unless the total were lowered
            // canFetchMore() would stay true and the view could ask again without end.
            if (rows.isEmpty()) {
                total_ = rows_.size();  // the trail was shorter than counted
            } else {
                const int first = int(rows_.size());
                // The last row is inclusive: 50 rows arriving after 100 are inserted as 100 to
                // 149.
                beginInsertRows({}, first, first + int(rows.size()) - 1);
                rows_ << rows;
                endInsertRows();
            }
            emit loaded();
        });
}

bool AuditModel::canFetchMore(const QModelIndex& parent) const {
    return !parent.isValid() && !loading_ && total_ > rows_.size();
}

void AuditModel::fetchMore(const QModelIndex& parent) {
    if (canFetchMore(parent))
        requestPage();
}

int AuditModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : int(rows_.size());
}

int AuditModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : ColumnCount;
}

QString AuditModel::MomentText(const records::Moment& moment) {
    const QDateTime at = moment.toDateTime();
    const int offset = moment.offsetMinutes;
    // The sign is written apart from the digits, so an offset of -90 gives "-01:30"; dividing the
    // signed value would put a minus in both parts.
    const int magnitude = offset < 0 ? -offset : offset;
    return at.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss ")) +
           (offset < 0 ? QLatin1Char('-') : QLatin1Char('+')) +
           QStringLiteral("%1:%2")
               .arg(magnitude / 60, 2, 10, QLatin1Char('0'))
               .arg(magnitude % 60, 2, 10, QLatin1Char('0'));
}

QVariant AuditModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= rows_.size())
        return {};
    const AuditRow& r = rows_.at(index.row());
    if (role == ExamineeIdRole)
        return r.examineeId;
    if (role != Qt::DisplayRole)
        return {};
    switch (index.column()) {
        case Moment:
            return MomentText(r.moment);
        case Station:
            return r.station;
        case Examiner:
            return r.examiner;
        case ServerRole:
            return r.serverRole;
        case Action:
            return r.action;
        case Examination:
            return r.examinationId;
        case Examinee:
            return r.examineeCode.isEmpty() ? r.examineeId : r.examineeCode;
        case Details:
            return r.details;
        default:
            return {};
    }
}

}  // namespace tarvolin::records
