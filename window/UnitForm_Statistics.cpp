// "STATYSTYKA": figures of the reaction times, by stimulus kind, the outcome counts and the
// histogram, from the results details last applied to the table; the reference group in its
// corner is UnitForm_Report.cpp's, the norms over the histogram UnitForm_Norms.cpp's.

#include <QFrame>
#include <QGroupBox>
#include <QPainter>
#include <QTableWidget>

#include "report/FigureTexts.h"
#include "report/HistogramChart.h"
#include "report/Statistics.h"
#include "window/Controls.h"
#include "window/UnitForm.h"

namespace tarvolin::window {
namespace {

QTableWidgetItem* NumberItem(const QString& text) {
    auto* item = new QTableWidgetItem(text);
    item->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
    return item;
}

}  // namespace

void TForm1::BtnSTATClick() {
    FillStatistics();
    PanelSTAT->raise();
    LookUpReference();
    shown_->lookUpNorms();
}

void TForm1::FillStatistics() {
    const report::Statistics s =
        report::StatisticsOf(LastResultDetails.value_or(protocol::ResultDetails{}));

    TLabel* const times[] = {LabelStatLiczba,     LabelStatSrednia,   LabelStatMediana,
                             LabelStatOdchylenie, LabelStatZmiennosc, LabelStatMin,
                             LabelStatMax,        LabelStatP10,       LabelStatP90,
                             LabelStatRozstep,    LabelStatMAD};
    static_assert(std::size(times) == report::kFigures.size());
    for (std::size_t i = 0; i < std::size(times); ++i)
        times[i]->SetCaption(report::FigureText(s.times, report::kFigures[i]));
    TLabel* const outcomes[] = {LabelStatBrakRN, LabelStatNienalR, LabelStatNiewlp,
                                LabelStatBrakRP};
    static_assert(std::size(outcomes) == report::kOutcomeCodes.size());
    for (std::size_t i = 0; i < std::size(outcomes); ++i)
        outcomes[i]->SetCaption(QString::number(s.outcomes.Of(report::kOutcomeCodes[i])));

    // One row per kind, named in the row header as the results table names it.
    TableStatBodzce->setRowCount(static_cast<int>(s.byKind.size()));
    QStringList kinds;
    for (std::size_t row = 0; row < s.byKind.size(); ++row) {
        const report::KindStatistics& kind = s.byKind[row];
        kinds << (kind.stimuli.empty() ? QStringLiteral("(bez bodźca)")
                                       : QString::fromStdString(kind.stimuli));
        int col = 0;
        for (report::Figure f : report::kFigures) {
            TableStatBodzce->setItem(static_cast<int>(row), col++,
                                     NumberItem(report::FigureText(kind.times, f)));
        }
        for (protocol::ReactionCode code : report::kOutcomeCodes) {
            TableStatBodzce->setItem(static_cast<int>(row), col++,
                                     NumberItem(QString::number(kind.outcomes.Of(code))));
        }
    }
    TableStatBodzce->setVerticalHeaderLabels(kinds);
    // Once, after filling: sizing to the contents cell by cell costs milliseconds.
    TableStatBodzce->resizeColumnsToContents();

    QImage& canvas = ImageRozklad->Canvas();
    {
        QPainter painter(&canvas);
        report::DrawHistogram(painter, canvas.size(), s.histogram);
    }
    // The bars' counts as text, for whoever cannot see the picture.
    ImageRozklad->setAccessibleDescription(report::HistogramText(s.histogram));
    ImageRozklad->update();
}

}  // namespace tarvolin::window
