/*
 * Feeds a Qt view from a small cache of history pages, with store work posted through
 * StoreThread::call and the answers applied in callbacks. refresh() starts a new generation and
 * asks for the count; applyCount() sizes the table and drops the cache; the view's repaint then
 * leads data() to rowAt(), which requests a page it lacks, and applyPage() files the page and
 * announces its rows. pages_ and recent_ must hold the same page numbers, while pending_ keeps a
 * page from being asked for twice. An answer from an earlier generation is dropped, so a new
 * refresh overrides what is still in flight.
 */
#include "records/HistoryModel.h"

#include <algorithm>
#include <limits>

#include "protocol/ResultTexts.h"
#include "records/StoreThread.h"

namespace tarvolin::records {

namespace {

QString TimeText(std::uint8_t value) {
    return QString::fromStdString(protocol::SummaryTimeText(value));
}

// The columns drawn from the summary stay blank when the row has none, so a missing result does
// not look like a zero.
QString CellText(const HistoryRow& r, int column) {
    const std::optional<protocol::SummaryResults>& s = r.summary;
    // Takes a pointer to member so that the test for a missing summary stands in one place. The
    // byte promotes to int, so QString::number writes digits, 7 as "7", not a character.
    auto count = [&s](std::uint8_t protocol::SummaryResults::*field) {
        return s ? QString::number((*s).*field) : QString();
    };
    switch (column) {
        case HistoryModel::DateTime:
            return r.finished.toDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm"));
        case HistoryModel::Code:
            return r.examineeCode;
        case HistoryModel::Name:
            // Trimming drops the joining space when either name is empty.
            return (r.surname + QLatin1Char(' ') + r.givenNames).trimmed();
        case HistoryModel::Station:
            return r.station;
        case HistoryModel::Program:
            return QString::number(r.program);
        case HistoryModel::Layout:
            return QString::number(r.layout);
        case HistoryModel::Mean:
            return s ? TimeText(s->Srednia) : QString();
        case HistoryModel::Shortest:
            return s ? TimeText(s->Min) : QString();
        case HistoryModel::Longest:
            return s ? TimeText(s->Max) : QString();
        case HistoryModel::Correct:
            return count(&protocol::SummaryResults::POP);
        case HistoryModel::NoReaction:
            return count(&protocol::SummaryResults::BrakRN);
        case HistoryModel::NoReactionCorrect:
            return count(&protocol::SummaryResults::BrakRP);
        case HistoryModel::WrongButton:
            return count(&protocol::SummaryResults::Niewlp);
        case HistoryModel::ShouldNotReact:
            return count(&protocol::SummaryResults::NienalR);
        case HistoryModel::BetweenStimuli:
            return count(&protocol::SummaryResults::ReakPom);
        case HistoryModel::Details:
            return r.hasDetails ? QStringLiteral("tak") : QStringLiteral("nie");
        default:
            return {};
    }
}

}  // namespace

// Both sizes are raised to at least 1: rowAt() divides by pageSize_, and with no cached page
// allowed applyPage() would evict the page it had just stored.
HistoryModel::HistoryModel(StoreThread& store, QObject* parent, int pageSize, int cachedPages)
    : QAbstractTableModel(parent),
      store_(store),
      pageSize_(std::max(1, pageSize)),
      cachedPages_(std::max(1, cachedPages)) {
    connect(&store_, &StoreThread::changed, this, &HistoryModel::storeChanged);
    refresh();
}

// Looks only through the cached pages and emits nothing. With 100 rows a page, the sixth row of
// page 2 is row 2 * 100 + 5 = 205. If the examination is not cached, followedRow_ stays -1 until
// applyPage() meets it and emits followedMoved.
void HistoryModel::follow(const QString& examinationId) {
    if (examinationId == followedId_)
        return;
    followedId_ = examinationId;
    followedRow_ = -1;
    for (auto page = pages_.cbegin(); page != pages_.cend() && !followedId_.isEmpty(); ++page) {
        for (int at = 0; at < page->size(); ++at) {
            if (page->at(at).id == followedId_)
                followedRow_ = page.key() * pageSize_ + at;
        }
    }
}

// Chooses between two costs: reloadInPlace() keeps the count, the generation and the rows on show,
// while refresh() counts again and empties the cache. A change may take the first way only if it
// can neither add, remove nor reorder rows under the current filter.
void HistoryModel::storeChanged(const StoreChange& change) {
    using Kind = StoreChange::Kind;
    // An assignment moves rows only under a filter by examinee; an examinee's new names
    // never move one.
    const bool byExaminee = filter_.unassignedOnly || !filter_.examineeId.isEmpty();
    if (change.kind == Kind::NormTablesChanged)
        return;  // the history shows no scores
    if (change.kind == Kind::ExamineeSaved ||
        (change.kind == Kind::ExaminationAssigned && !byExaminee))
        reloadInPlace();
    else
        refresh();
}

void HistoryModel::reloadInPlace() {
    for (auto page = pages_.cbegin(); page != pages_.cend(); ++page)
        requestPage(page.key());
}

void HistoryModel::setFilter(const HistoryFilter& filter) {
    filter_ = filter;
    // Rows of the old filter must not show while the new count is on its way.
    beginResetModel();
    rows_ = 0;
    // A row number of the old filter means nothing under the new one, and -1 keeps applyCount()
    // from fetching a page for it. followedId_ stays, so applyPage() can still find the
    // examination.
    followedRow_ = -1;
    pages_.clear();
    recent_.clear();
    endResetModel();
    refresh();
}

void HistoryModel::refresh() {
    // The new generation makes answers still on their way stale. Their pending_ entries must go as
    // well, or requestPage() would refuse to ask for those pages again.
    const quint64 generation = ++generation_;
    pending_.clear();
    store_.call<qint64>(
        this, [filter = filter_](ExaminationStore& s) { return s.countHistory(filter); },
        [this, generation](const Result<qint64>& count) {
            if (count)
                applyCount(generation, count.value());
            else
                report(generation, count.error().message);
        });
}

void HistoryModel::applyCount(quint64 generation, qint64 count) {
    if (generation != generation_)
        return;
    // Qt counts rows in int, so a larger count is cut to the largest int before the cast.
    const int rows = static_cast<int>(std::min<qint64>(count, std::numeric_limits<int>::max()));
    // Rows come and go at the end and every row loads again, never a reset: the view keeps
    // its place and its current row, which followedMoved then puts right.
    const int before = rows_;
    if (rows > rows_) {
        beginInsertRows({}, rows_, rows - 1);
        rows_ = rows;
        endInsertRows();
    } else if (rows < rows_) {
        beginRemoveRows({}, rows, rows_ - 1);
        rows_ = rows;
        endRemoveRows();
    }
    pages_.clear();
    recent_.clear();
    if (rows_ > 0)
        emit dataChanged(index(0, 0), index(rows_ - 1, ColumnCount - 1));
    // The followed row has moved by at most the rows added or taken away: its page comes
    // first, whatever the view asks for.
    if (followedRow_ >= 0 && rows_ > 0) {
        // With 100 rows a page, a followed row 199 and three rows added give rows 199 and 202, so
        // pages 1 and 2 are asked for. When both rows share a page, pending_ stops the second
        // request. The clamp covers a shrunken table, where the shifted row may be negative or the
        // old one past the end.
        for (int row : {followedRow_, followedRow_ + (rows_ - before)})
            requestPage(std::clamp(row, 0, rows_ - 1) / pageSize_);
    }
    emit loaded();
}

// Const because data() reaches it through rowAt(); the cast is there because the answer changes
// the model. The job gets its own copies of the filter and page size, as it runs off this thread.
// The offset is multiplied in 64 bits, since page times size could overflow an int.
void HistoryModel::requestPage(int page) const {
    if (pending_.contains(page))
        return;
    pending_.insert(page);
    auto* self = const_cast<HistoryModel*>(this);
    const quint64 generation = generation_;
    store_.call<QList<HistoryRow>>(
        self,
        [filter = filter_, page, size = pageSize_](ExaminationStore& s) {
            return s.historyPage(filter, qint64(page) * size, size);
        },
        [self, generation, page](const Result<QList<HistoryRow>>& rows) {
            if (rows)
                self->applyPage(generation, page, rows.value());
            else
                self->report(generation, rows.error().message);
        });
}

void HistoryModel::applyPage(quint64 generation, int page, QList<HistoryRow> rows) {
    if (generation != generation_)
        return;
    pending_.remove(page);
    // Stays -1 unless the followed examination turns up at a row other than the known one. The
    // signal waits until the page is cached and dataChanged is out, so a slot that reads the row
    // finds it loaded.
    int moved = -1;
    if (!followedId_.isEmpty()) {
        for (int at = 0; at < rows.size(); ++at) {
            const int row = page * pageSize_ + at;
            if (rows[at].id == followedId_ && row != followedRow_)
                moved = followedRow_ = row;
        }
    }
    pages_.insert(page, std::move(rows));
    recent_.removeAll(page);
    recent_.append(page);
    // The new page was appended last and cachedPages_ is at least 1, so the least recently used
    // pages go and this one stays.
    while (recent_.size() > cachedPages_)
        pages_.remove(recent_.takeFirst());
    const int first = page * pageSize_;
    const int last = std::min(first + pageSize_, rows_) - 1;
    if (first <= last)
        emit dataChanged(index(first, 0), index(last, ColumnCount - 1));
    if (moved >= 0)
        emit followedMoved(moved);
}

void HistoryModel::report(quint64 generation, const QString& message) {
    // reported_ starts at 0 and the first refresh makes generation 1, so the very first failure is
    // still reported.
    if (generation != generation_ || reported_ == generation)
        return;
    reported_ = generation;
    emit failed(message);
}

// The pointer leads into the cached page and holds only until pages_ changes, so use it at once
// and do not keep it.
const HistoryRow* HistoryModel::rowAt(int row) const {
    const int page = row / pageSize_;
    auto found = pages_.constFind(page);
    if (found == pages_.constEnd()) {
        requestPage(page);
        return nullptr;
    }
    // last() needs a non-empty list, which holds here because a page found in pages_ is also in
    // recent_. The test spares the list search while the view reads cell after cell of one page.
    if (recent_.last() != page) {
        recent_.removeAll(page);
        recent_.append(page);
    }
    const int at = row % pageSize_;
    // A page can hold fewer rows than pageSize_, and a row beyond its end is shown as still
    // loading.
    return at < found->size() ? &found->at(at) : nullptr;
}

int HistoryModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : rows_;
}

int HistoryModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : ColumnCount;
}

QVariant HistoryModel::data(const QModelIndex& index, int role) const {
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    // rowAt() may post a request and reorders recent_, so roles the model does not answer, such as
    // fonts or alignment, leave before it.
    if (role != Qt::DisplayRole && role != IdRole && role != ExamineeIdRole &&
        role != FlaggedRole && role != WaitingRole)
        return {};
    const HistoryRow* row = rowAt(index.row());
    switch (role) {
        case Qt::DisplayRole:
            return row ? CellText(*row, index.column()) : kPlaceholder;
        case WaitingRole:
            return row && row->waiting;
        case IdRole:
            return row ? row->id : QString();
        case ExamineeIdRole:
            return row ? row->examineeId : QString();
        default:
            return row && (row->talliesDisagree || row->attribution.toInt() != 0);
    }
}

}  // namespace tarvolin::records
