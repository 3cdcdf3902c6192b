#pragma once
// "Normy…": the norm tables the database keeps (shared by a centre's stations), with the one
// in use for each program; importing a CSV file of tables, exporting one, removing one and
// choosing the one in use; building one from the laboratory's own examinations (its form is
// NormBuildDialog, the rules those of tarvolin-norms --build). Nothing of the store runs on the
// UI thread.

#include <QDialog>
#include <QList>
#include <QString>

#include "records/NormBuilding.h"
#include "records/Norms.h"

class QLabel;
class QPushButton;
class QTableWidget;

namespace tarvolin::records {
class StoreThread;
}

namespace tarvolin::window {

class NormBuildDialog;

class NormsDialog : public QDialog {
    Q_OBJECT
public:
    NormsDialog(records::StoreThread& store, QWidget* parent);

    // What the buttons do once a file is chosen (or the removal confirmed).
    void importFile(const QString& path);
    void exportTo(const QString& path);
    void removeTable(const QString& name);
    void useTable(const QString& name);
    // Builds a table from the stored examinations and stores it when any group got bands.
    void buildTable(const records::NormBuildRequest& request);
    // Reads the list again.
    void reload();
    // The table of the current row; "" while none.
    QString currentName() const;

    QTableWidget* table = nullptr;  // program, name, scale, bands, in use, where from
    QLabel* statusLabel = nullptr;  // the last action's outcome, or why it failed
    QPushButton* importButton = nullptr;
    QPushButton* exportButton = nullptr;
    QPushButton* removeButton = nullptr;
    QPushButton* useButton = nullptr;
    QPushButton* buildButton = nullptr;    // opens buildForm
    NormBuildDialog* buildForm = nullptr;  // made once, shown by buildButton
    QPushButton* closeButton = nullptr;

signals:
    // After every answer of the store (a list read, an action done or refused).
    void settled();

private:
    void fill(const QList<records::NormTableInfo>& tables);
    void say(const QString& text);
    void updateButtons();
    void importClicked();
    void exportClicked();
    void removeClicked();

    records::StoreThread& store_;
};

}  // namespace tarvolin::window
