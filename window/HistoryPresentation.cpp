/*
 * Gives the rows of the history model their look: texts, colours, fonts, icons and tooltips are
 * worked out for each request and nothing is kept between calls. data() maps the asked index to
 * the source row, answers the simple roles inside its switch, and handles background, icon and
 * tooltip after it, since those share the flag read there. What is known of a row comes through
 * the model's own roles, and roles not treated here pass through unchanged. Column headers and the
 * tooltip draw their captions from one table indexed by column.
 */
#include "window/HistoryPresentation.h"

#include <QApplication>
#include <QColor>
#include <QFont>
#include <QPalette>
#include <QStyle>

#include "records/HistoryModel.h"

namespace tarvolin::window {
namespace {

using records::HistoryModel;

// A short header for the table, and the window's own caption as its tooltip.
struct HeaderTexts {
    const char* shown;
    const char* caption;
};

HeaderTexts Header(int column) {
    // Entries are matched to columns by position alone, so a column added or moved in HistoryModel
    // needs the same change here. Too many entries fail to compile, but too few leave null texts.
    static constexpr HeaderTexts kHeaders[HistoryModel::ColumnCount] = {
        {"Data i godzina", "Data i godzina zakończenia badania"},
        {"Kod", "Kod badanego"},
        {"Nazwisko i imiona", "Nazwisko i imiona badanego"},
        {"Stanowisko", "Stanowisko"},
        {"Program", "Program badania"},
        {"Układ", "Układ reakcji"},
        {"Średni czas", "Średni czas reakcji"},
        {"Min. czas", "Minimalny czas reakcji"},
        {"Maks. czas", "Maksymalny czas reakcji"},
        {"Poprawne", "Reakcje poprawne"},
        {"Brak reakcji", "Brak reakcji"},
        {"Brak r. - popr.", "Brak reakcji - poprawny"},
        {"Niewł. przycisk", "Niewłaściwy przycisk"},
        {"Nie należało", "Nie należało reagować"},
        {"Między bodźcami", "Reakcje między bodźcami"},
        {"Szczegóły", "Wyniki szczegółowe zapisane"},
    };
    if (column < 0 || column >= HistoryModel::ColumnCount)
        return {"", ""};
    return kHeaders[column];
}

// Tests a range of the column enum, so a column placed between Program and BetweenStimuli becomes
// right-aligned without being named here.
bool IsNumber(int column) {
    return column >= HistoryModel::Program && column <= HistoryModel::BetweenStimuli;
}

// An empty id means the row is still loading; without that test such rows would be labelled as
// having no examinee until their data came.
bool Unassigned(const QModelIndex& source) {
    return !source.data(HistoryModel::IdRole).toString().isEmpty() &&
           source.data(HistoryModel::ExamineeIdRole).toString().isEmpty();
}

// Every value of the row under its full caption: what the narrowed table leaves out is one
// hover away.
QString RowSummary(const QModelIndex& source) {
    // Reads the source model rather than this proxy, so the substitute text for a missing examinee
    // does not get into the tooltip. Columns with no text are left out.
    QStringList lines;
    for (int c = 0; c < HistoryModel::ColumnCount; ++c) {
        const QString text = source.siblingAtColumn(c).data().toString();
        if (!text.isEmpty())
            lines.append(QStringLiteral("%1: %2").arg(QString::fromUtf8(Header(c).caption), text));
    }
    return lines.join(QLatin1Char('\n'));
}

}  // namespace

QString HistoryPresentation::noExaminee() {
    return QStringLiteral("(bez badanego)");
}

QVariant HistoryPresentation::data(const QModelIndex& index, int role) const {
    const QModelIndex source = mapToSource(index);
    switch (role) {
        case Qt::DisplayRole:
            if (index.column() == HistoryModel::Name && Unassigned(source))
                return noExaminee();
            return QIdentityProxyModel::data(index, role);
        case Qt::ForegroundRole:
            if (index.column() == HistoryModel::Name && Unassigned(source))
                return QApplication::palette().color(QPalette::Disabled, QPalette::Text);
            return QIdentityProxyModel::data(index, role);
        case Qt::TextAlignmentRole:
            return QVariant::fromValue(Qt::Alignment(
                (IsNumber(index.column()) ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignVCenter));
        case Qt::FontRole:
            // The italic font starts from the application's font, so for waiting rows it replaces
            // whatever the source would give.
            if (QIdentityProxyModel::data(index, HistoryModel::WaitingRole).toBool()) {
                QFont font = QApplication::font();
                font.setItalic(true);
                return font;
            }
            return QIdentityProxyModel::data(index, role);
        case Qt::BackgroundRole:
        case Qt::DecorationRole:
        case Qt::ToolTipRole:
            break;
        default:
            return QIdentityProxyModel::data(index, role);
    }
    // Filed doubtfully, or with tallies that disagree with the details.
    const bool flagged = QIdentityProxyModel::data(index, HistoryModel::FlaggedRole).toBool();
    // The tint covers the whole flagged row, while the warning icon below goes only into the date
    // column.
    if (role == Qt::BackgroundRole)
        return flagged ? QVariant(QColor(255, 236, 200)) : QIdentityProxyModel::data(index, role);
    if (role == Qt::DecorationRole)
        return flagged && index.column() == HistoryModel::DateTime
                   ? QVariant(QApplication::style()->standardIcon(QStyle::SP_MessageBoxWarning))
                   : QIdentityProxyModel::data(index, role);
    if (source.data(HistoryModel::IdRole).toString().isEmpty())
        return QVariant();  // still loading
    QString tip = RowSummary(source);
    // Both notices are prepended, so the later one ends on top: a row that is waiting and flagged
    // shows the doubt first, then the waiting notice, then its values.
    if (QIdentityProxyModel::data(index, HistoryModel::WaitingRole).toBool())
        tip.prepend(QStringLiteral("Oczekuje na wysłanie na serwer\n\n"));
    if (flagged)
        tip.prepend(QStringLiteral(
            "Do sprawdzenia: przypisanie wyniku jest niepewne albo liczby wyników nie zgadzają "
            "się ze szczegółami.\n\n"));
    return tip;
}

QVariant HistoryPresentation::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation == Qt::Horizontal && role == Qt::DisplayRole)
        return QString::fromUtf8(Header(section).shown);
    if (orientation == Qt::Horizontal && role == Qt::ToolTipRole)
        return QString::fromUtf8(Header(section).caption);
    return QIdentityProxyModel::headerData(section, orientation, role);
}

}  // namespace tarvolin::window
