// Each accepted reply shown in the window: the summary rows, the two tables and the layout
// matrix. All texts come from protocol/ResultTexts.

#include <QApplication>
#include <QGroupBox>
#include <QWidget>

#include <type_traits>

#include "protocol/Captions.h"
#include "protocol/ResultTexts.h"
#include "window/Controls.h"
#include "window/UnitForm.h"

namespace tarvolin::window {
namespace {

QString Text(const std::string& utf8) {
    return QString::fromStdString(utf8);
}

// A widget without a Tag property gives an invalid QVariant, which toInt() reads as 0.
bool HasSummaryTag(const QWidget* w) {
    return w->property("Tag").toInt() == kSummaryTag;
}

// Rows 1..n of a details table: the row number counting down, the time, the stimulus words.
// The caller has set the row count to n + 1.
void FillEntries(TStringGrid* grid, const std::vector<protocol::StimulusEntry>& entries) {
    const std::size_t n = entries.size();
    for (std::size_t i = 0; i < n; ++i) {
        // Row 0 is left untouched, so entry 0 lands in row 1 and entry n - 1 in row n.
        const int row = static_cast<int>(i) + 1;
        grid->SetCell(0, row, QString::number(protocol::RowNumber(n, i)));
        grid->SetCell(1, row, Text(protocol::StimulusTimeText(entries[i])));
        grid->SetCell(2, row, Text(protocol::StimulusText(entries[i].Kinds)));
    }
}

}  // namespace

// Searches all descendants and hides tagged widgets of any type, a wider set than the labels and
// shapes that SetSummaryRowsVisible() handles.
void TForm1::HideSummary() {
    for (QWidget* w : findChildren<QWidget*>()) {
        if (HasSummaryTag(w))
            w->hide();
    }
}

// Ties the details button to the summary rows, so a summary reply that shows them also lets the
// examiner ask for the details.
void TForm1::ShowSummary(bool visible) {
    SetSummaryRowsVisible(visible);
    BtnWYN->setEnabled(visible);
}

void TForm1::SetSummaryRowsVisible(bool visible) {
    for (QWidget* w : findChildren<QWidget*>()) {
        if (HasSummaryTag(w) && (qobject_cast<TLabel*>(w) || qobject_cast<TShape*>(w)))
            w->setVisible(visible);
    }
}

// Text i goes to both first[i] and second[i], so the two arrays must keep the order of
// SummaryTexts() and have at least as many labels as it returns texts.
void TForm1::SetSummaryValues(const protocol::SummaryResults& r) {
    const auto texts = protocol::SummaryTexts(r);
    TLabel* const first[] = {LabelSrednia, LabelMin,    LabelMax,     LabelPOP,    LabelBrakRN,
                             LabelBrakRP,  LabelNiewlp, LabelNienalR, LabelReakPom};
    TLabel* const second[] = {LabelSrednia2, LabelMin2,     LabelMax2,
                              LabelPOP2,     LabelBrakRN2,  LabelBrakRP2,
                              LabelNiewlp2,  LabelNienalR2, LabelReakPom2};
    for (std::size_t i = 0; i < texts.size(); ++i) {
        first[i]->SetCaption(Text(texts[i]));
        second[i]->SetCaption(Text(texts[i]));
    }
}

void TForm1::ApplyResultDetails(const protocol::ResultDetails& r) {
    const std::size_t n = r.Count();
    // Sized before FillEntries(), which relies on it: 3 entries make 4 rows, 0 to 3.
    StringGridWyniki->SetRowCount(static_cast<int>(n) + 1);
    LabelSzczegolyCzas2->SetCaption(Text(protocol::DurationLabel(r.Duration)));
    LabelSzczegolyIloscBodzcow2->SetCaption(Text(protocol::CountLabel(n)));
    FillEntries(StringGridWyniki, r.Entries);
    // A reaction the frame did not carry leaves its cell empty.
    for (std::size_t i = 0; i < n; ++i) {
        // With 3 entries and 2 reactions, rows 1 and 2 get a text and row 3 an empty one;
        // reactions beyond the entries are ignored.
        const QString reaction =
            i < r.Reactions.size() ? Text(protocol::ReactionText(r.Reactions[i])) : QString();
        StringGridWyniki->SetCell(3, static_cast<int>(i) + 1, reaction);
    }
    PanelWYN->raise();
    BtnWYK->setEnabled(true);
    // FillStatistics() computes its figures from this member, so it is set before the statistics
    // button is enabled.
    LastResultDetails = r;
    BtnSTAT->setEnabled(true);
}

// Finds the cell by object name, row digit first: row 2, column 3 is "Shape23". If there is no
// such shape, nothing is painted.
void TForm1::PaintLayoutCell(int row, int column, bool marked) {
    const QString name = QStringLiteral("Shape%1%2").arg(row).arg(column);
    if (auto* cell = findChild<TShape*>(name))
        cell->SetBrushColor(marked ? Qt::red : Qt::white);
}

// Delivers only this window's update requests, so unlike processEvents() it cannot run a button
// press in the middle of the caller.
void TForm1::UpdateWindow() {
    // Paint what is pending now; nothing new is invalidated.
    QCoreApplication::sendPostedEvents(this, QEvent::UpdateRequest);
}

void TForm1::ApplyReply(const protocol::Reply& reply) {
    std::visit(
        [this](const auto& r) {
            using T = std::decay_t<decltype(r)>;
            if constexpr (std::is_same_v<T, protocol::SummaryResults>) {
                SetSummaryValues(r);
                ShowSummary(true);
            } else if constexpr (std::is_same_v<T, protocol::ProgramDetails>) {
                StringGridProgram->SetRowCount(static_cast<int>(r.Count()) + 1);
                LabelSzczegolyCzas->SetCaption(Text(protocol::DurationLabel(r.Duration)));
                LabelSzczegolyIloscBodzcow->SetCaption(Text(protocol::CountLabel(r.Count())));
                FillEntries(StringGridProgram, r.Entries);
                GroupBoxSzczegolyProgram->show();
                UpdateWindow();
            } else if constexpr (std::is_same_v<T, protocol::ResultDetails>) {
                ApplyResultDetails(r);
            } else {
                // A further reply type without a branch of its own stops the build here instead of
                // being painted as a layout.
                static_assert(std::is_same_v<T, protocol::LayoutDetails>);
                for (int row = 1; row <= 5; ++row) {
                    for (int column = 1; column <= 4; ++column) {
                        // Rows counts from 0 while row and column count from 1, so row 1 reads
                        // Rows[0]. The bit is inverted: a clear bit paints the cell red, a set one
                        // white.
                        PaintLayoutCell(row, column, !protocol::LayoutBit(r.Rows[row - 1], column));
                    }
                }
                GroupBoxSzczegolyUklad->show();
                UpdateWindow();
            }
        },
        reply);
}

void TForm1::ReplyAccepted(const protocol::Reply& reply, const link::FrameBytes& frame) {
    // Filed first, while what the examiner did so far is what the reply answers; saving runs
    // on the store's thread and delays nothing here.
    RecordReply(reply, frame);
    ClearArchival();
    ApplyReply(reply);
    // Last, because it serves events during pauses of 100 and 300 ms: an action pressed then runs
    // inside this call and must find the reply already applied.
    NotifyReply();
}

// The button stays off until something enables it again, as ShowSummary(true) does for the next
// summary reply.
void TForm1::DetailsUnavailable() {
    BtnWYN->setEnabled(false);
}

}  // namespace tarvolin::window
