/*
 * Shows the norm tables held in the store and lets the examiner import, export, remove, build or
 * put one into use. Each action hands the store one function to run and a second that receives the
 * result and updates the window. Actions that may have changed the store end in reload(), which
 * fetches the whole list again and passes it to fill(); the other endings emit settled() directly,
 * so the signal marks the end of an action either way. A table is identified by its name
 * throughout, and the selected row supplies that name.
 */
#include "window/NormsDialog.h"

#include <QFile>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

#include "records/StoreThread.h"
#include "report/NormCsv.h"
#include "report/PrivateFile.h"
#include "window/DialogParts.h"
#include "window/NormBuildDialog.h"

namespace tarvolin::window {
namespace {

// A norm file larger than this is not one.
constexpr qint64 kLargestFile = 64 * 1024 * 1024;

// Describes where a table came from: one without an origin was read from a file, a built one gets
// its day and the size of each group. Two groups of 120 and 35 examinations give "zbudowana
// yyyy-MM-dd; group (measure): 120, group (measure): 35", with the real day and names in place.
// Without groups the text ends after the day.
QString Origin(const records::NormTableInfo& t) {
    if (!t.origin)
        return QStringLiteral("z pliku");
    QString text = QStringLiteral("zbudowana %1")
                       .arg(t.origin->built.toDateTime().toString(QStringLiteral("yyyy-MM-dd")));
    QStringList groups;
    // The two texts are filled in together, and the size then takes the marker that is left, %3.
    for (const records::NormGroupSize& g : t.origin->groups)
        groups << QStringLiteral("%1 (%2): %3")
                      .arg(records::GroupText(g.group), records::MeasureName(g.group.measure))
                      .arg(g.size);
    if (!groups.isEmpty())
        text += QStringLiteral("; ") + groups.join(QStringLiteral(", "));
    return text;
}

}  // namespace

NormsDialog::NormsDialog(records::StoreThread& store, QWidget* parent)
    : QDialog(parent), store_(store) {
    setObjectName(QStringLiteral("NormsDialog"));
    setWindowTitle(QStringLiteral("Normy"));
    // The column order is shared with fill(), which writes the cells in this order, and with
    // currentName(), which reads the name from column 1.
    table = new QTableWidget(0, 6, this);
    table->setObjectName(QStringLiteral("table"));
    table->setHorizontalHeaderLabels({QStringLiteral("Program"), QStringLiteral("Nazwa"),
                                      QStringLiteral("Skala"), QStringLiteral("Pasma"),
                                      QStringLiteral("W użyciu"), QStringLiteral("Pochodzenie")});
    table->setSelectionBehavior(QAbstractItemView::SelectRows);
    // One selected row at most, since the export, remove and use actions each work on a single
    // name.
    table->setSelectionMode(QAbstractItemView::SingleSelection);
    table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table->verticalHeader()->hide();
    table->horizontalHeader()->setStretchLastSection(true);
    statusLabel = new QLabel(this);
    statusLabel->setObjectName(QStringLiteral("statusLabel"));
    // Table names, file paths and error messages end up here, so they are shown literally and not
    // as rich text.
    statusLabel->setTextFormat(Qt::PlainText);
    statusLabel->setWordWrap(true);
    importButton = DialogButton(QStringLiteral("&Importuj…"), "importButton", this);
    exportButton = DialogButton(QStringLiteral("&Eksportuj…"), "exportButton", this);
    removeButton = DialogButton(QStringLiteral("&Usuń…"), "removeButton", this);
    useButton = DialogButton(QStringLiteral("Używaj &w programie"), "useButton", this);
    buildButton = DialogButton(QStringLiteral("Z&buduj z badań…"), "buildButton", this);
    // Created once, owned by this dialog and shown on demand, so what was typed is still there
    // when the form is closed and opened again.
    buildForm = new NormBuildDialog(this);
    closeButton = DialogButton(QStringLiteral("&Zamknij"), "closeButton", this);

    auto* buttons = new QHBoxLayout;
    for (QPushButton* b : {importButton, exportButton, removeButton, useButton, buildButton})
        buttons->addWidget(b);
    buttons->addStretch();
    buttons->addWidget(closeButton);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(table);
    layout->addWidget(statusLabel);
    layout->addLayout(buttons);
    resize(760, 360);

    connect(importButton, &QPushButton::clicked, this, &NormsDialog::importClicked);
    connect(exportButton, &QPushButton::clicked, this, &NormsDialog::exportClicked);
    connect(removeButton, &QPushButton::clicked, this, &NormsDialog::removeClicked);
    connect(useButton, &QPushButton::clicked, this, [this] { useTable(currentName()); });
    connect(closeButton, &QPushButton::clicked, this, &QDialog::close);
    connect(buildButton, &QPushButton::clicked, this, [this] {
        buildForm->show();
        // show() does nothing for a form that is already open, so raise() brings it up from behind
        // other windows.
        buildForm->raise();
    });
    connect(buildForm, &NormBuildDialog::buildRequested, this, &NormsDialog::buildTable);
    connect(table, &QTableWidget::itemSelectionChanged, this, &NormsDialog::updateButtons);
    // Nothing is selected yet, so this disables the buttons that need a table; reload() then asks
    // for the list.
    updateButtons();
    reload();
}

// Gives the name of the selected table, or an empty string when there is none. The current row
// alone is not enough, because Qt can keep a current cell after the selection is cleared. The item
// is tested too, because fill() creates the rows before it puts items in them.
QString NormsDialog::currentName() const {
    const int row = table->currentRow();
    if (row < 0 || !table->item(row, 1) || table->selectedItems().isEmpty())
        return {};
    return table->item(row, 1)->text();
}

// On failure the rows already shown stay and only the status line changes. On success the status
// line is left alone, so a message set by the action that called this remains readable.
void NormsDialog::reload() {
    store_.call<QList<records::NormTableInfo>>(
        this, [](records::ExaminationStore& s) { return s.normTables(); },
        [this](const records::Result<QList<records::NormTableInfo>>& tables) {
            if (tables)
                fill(tables.value());
            else
                say(tables.error().message);
            emit settled();
        });
}

void NormsDialog::fill(const QList<records::NormTableInfo>& tables) {
    // Must be read before the rows are cleared, since clearing them loses the selection it comes
    // from.
    const QString current = currentName();
    // Going through zero rows discards all old items before the new count is set.
    table->setRowCount(0);
    table->setRowCount(static_cast<int>(tables.size()));
    for (int row = 0; row < tables.size(); ++row) {
        const records::NormTableInfo& t = tables[row];
        const QStringList cells = {QString::number(t.program),
                                   t.name,
                                   records::ScaleName(t.scale),
                                   QString::number(t.bands),
                                   t.inUse ? QStringLiteral("tak") : QString(),
                                   Origin(t)};
        for (int column = 0; column < cells.size(); ++column)
            table->setItem(row, column, new QTableWidgetItem(cells[column]));
        // The selection follows the name, not the row number: a table chosen in row 2 stays chosen
        // if it now stands in row 0. The row's items are already in place here, which matters
        // because selecting it runs updateButtons(), and that reads the name cell.
        if (t.name == current)
            table->selectRow(row);
    }
    table->resizeColumnsToContents();
    // Needed even though selecting a row updates the buttons: when the chosen table is gone no row
    // is selected again, and the buttons must be disabled.
    updateButtons();
}

void NormsDialog::say(const QString& text) {
    statusLabel->setText(text);
}

void NormsDialog::updateButtons() {
    const bool chosen = !currentName().isEmpty();
    // Import and build are left out because they need no selected table.
    for (QPushButton* b : {exportButton, removeButton, useButton})
        b->setEnabled(chosen);
}

void NormsDialog::importFile(const QString& path) {
    QFile file(path);
    // The size is tested before readAll(), so an oversized file is not loaded into memory; one of
    // exactly 64 MiB still passes. Both failures give the same message.
    if (!file.open(QIODevice::ReadOnly) || file.size() > kLargestFile) {
        say(QStringLiteral("Nie można odczytać pliku %1.").arg(path));
        emit settled();
        return;
    }
    const report::NormCsvRead read = report::ReadNormCsv(file.readAll());
    // A reading error ends the import before the store is called, which is what lets the message
    // say that nothing was imported.
    if (!read.error.isEmpty()) {
        say(read.error + QStringLiteral(" Nic nie zaimportowano."));
        emit settled();
        return;
    }
    // Both functions below capture their own copy of the list, because the result of reading is
    // local and gone by the time they may run.
    const QList<records::NormTable> tables = read.tables;
    store_.call<void>(
        this, [tables](records::ExaminationStore& s) { return s.saveNormTables(tables); },
        [this, tables](const records::Result<void>& saved) {
            if (!saved) {
                say(saved.error().message);
                emit settled();
                return;
            }
            QStringList names;
            for (const records::NormTable& t : tables)
                names << t.name;
            say(QStringLiteral("Zaimportowano: %1.").arg(names.join(QStringLiteral(", "))));
            // No settled() here: reload() emits it once the new list has arrived.
            reload();
        });
}

void NormsDialog::exportTo(const QString& path) {
    // The name is taken when the export starts, so a later change of selection does not alter
    // which table is written.
    const QString name = currentName();
    store_.call<records::NormTable>(
        this, [name](records::ExaminationStore& s) { return s.normTable(name); },
        [this, path](const records::Result<records::NormTable>& t) {
            if (!t) {
                say(t.error().message);
                emit settled();
                return;
            }
            const QByteArray csv = report::NormCsv({t.value()});
            report::PrivateFile file(path);
            // The order matters: each step runs only if the one before succeeded, and commit()
            // comes last, after the full length was written. A short write counts as a failure,
            // and if the file object has no error text of its own, a general message with the path
            // is shown.
            if (!file.open() || file.device().write(csv) != csv.size() || !file.commit())
                say(file.errorString().isEmpty()
                        ? QStringLiteral("Nie można zapisać pliku %1.").arg(path)
                        : file.errorString());
            else
                say(QStringLiteral("Zapisano tabelę %1 w pliku %2.").arg(t.value().name, path));
            // An export changes nothing in the store, so the list is not fetched again.
            emit settled();
        });
}

void NormsDialog::removeTable(const QString& name) {
    store_.call<void>(
        this, [name](records::ExaminationStore& s) { return s.removeNormTable(name); },
        [this, name](const records::Result<void>& removed) {
            say(removed ? QStringLiteral("Usunięto tabelę %1.").arg(name)
                        : removed.error().message);
            // The list is fetched after a failure as well, so the rows show what the store holds
            // whichever way it went.
            reload();
        });
}

void NormsDialog::useTable(const QString& name) {
    store_.call<void>(
        this, [name](records::ExaminationStore& s) { return s.useNormTable(name); },
        [this, name](const records::Result<void>& used) {
            say(used ? QStringLiteral("Tabela %1 jest teraz używana w swoim programie.").arg(name)
                     : used.error().message);
            // Reloading the whole list lets the "in use" marks of all rows come from the store,
            // instead of being guessed from the one row that was chosen.
            reload();
        });
}

void NormsDialog::buildTable(const records::NormBuildRequest& request) {
    // Set before the store is called and lifted first in the result function, on success and
    // failure alike; otherwise the form's button would stay disabled.
    buildForm->setBuilding(true);
    // The moment is fixed when the build is asked for, not when the store gets round to running
    // it.
    const records::Moment now = records::Moment::now();
    store_.call<records::BuiltNormTable>(
        this,
        [request, now](records::ExaminationStore& s) {
            return records::BuildAndSaveNormTable(s, request, now);
        },
        [this](const records::Result<records::BuiltNormTable>& built) {
            buildForm->setBuilding(false);
            const QString text =
                built ? session::NormBuildOutcomeText(built.value()) : built.error().message;
            // Comes after setBuilding(false), which leaves the building message standing. The text
            // goes to the form and to this window, as the form may have been closed meanwhile.
            buildForm->say(text);
            say(text);
            // A build can succeed without a table being saved; the list is then unchanged and
            // settled() is emitted directly.
            if (built && built.value().saved)
                reload();
            else
                emit settled();
        });
}

void NormsDialog::importClicked() {
    const QString path =
        QFileDialog::getOpenFileName(this, QStringLiteral("Importuj tabele norm"), QString(),
                                     QStringLiteral("Pliki CSV (*.csv);;Wszystkie pliki (*)"));
    // An empty path means the file choice was cancelled, and nothing happens.
    if (!path.isEmpty())
        importFile(path);
}

void NormsDialog::exportClicked() {
    const QString name = currentName();
    if (name.isEmpty())
        return;
    const QString path = QFileDialog::getSaveFileName(this, QStringLiteral("Eksportuj tabelę norm"),
                                                      name + QStringLiteral(".csv"),
                                                      QStringLiteral("Pliki CSV (*.csv)"));
    if (!path.isEmpty())
        exportTo(path);
}

void NormsDialog::removeClicked() {
    const QString name = currentName();
    if (name.isEmpty())
        return;
    // The question is opened without blocking, so it lives on the heap and deletes itself when
    // closed. No is the default button, so a stray Enter does not remove the table.
    auto* question = new QMessageBox(
        QMessageBox::Question, QStringLiteral("Usuń tabelę norm"),
        QStringLiteral("Usunąć tabelę norm %1? Stanowiska, które jej używają, przestaną jej"
                       " używać.")
            .arg(name),
        QMessageBox::Yes | QMessageBox::No, this);
    question->setObjectName(QStringLiteral("removeQuestion"));
    question->setAttribute(Qt::WA_DeleteOnClose);
    question->setDefaultButton(QMessageBox::No);
    // The name is captured when the question is put, so the table removed is the one the question
    // named, even if the list is refilled while it is open. An answer other than Yes changes
    // nothing.
    connect(question, &QMessageBox::finished, this, [this, name](int answer) {
        if (answer == QMessageBox::Yes)
            removeTable(name);
    });
    question->open();
}

}  // namespace tarvolin::window
