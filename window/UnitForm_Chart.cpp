// "WYKRES": the reaction chart drawn from the results table.

#include <QFrame>

#include "report/ReactionChart.h"
#include "window/Controls.h"
#include "window/UnitForm.h"

namespace tarvolin::window {

// Brings the chart panel to the front and redraws the chart from columns 2 and 3 of the results
// table. Header row 0 is skipped, so 101 table rows give 100 chart rows.
void TForm1::BtnWYKClick() {
    PanelWYK->raise();
    const int rowCount = StringGridWyniki->RowCount();
    std::vector<report::ChartRow> rows;
    rows.reserve(static_cast<std::size_t>(rowCount));
    for (int r = 1; r < rowCount; ++r)
        rows.push_back({StringGridWyniki->Cells(2, r), StringGridWyniki->Cells(3, r)});
    report::DrawReactionChart(ImageWykres->Canvas(), rowCount, rows);
    ImageWykres->update();
}

}  // namespace tarvolin::window
