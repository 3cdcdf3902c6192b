#pragma once
// "Historia badań": every examination kept, newest first, filtered by examinee, by days and by
// station (a centre's stations share one server; examinations still waiting to be sent come
// first, marked);
// opening one, assigning it to an examinee or taking it from one, deleting it, and exporting
// the filter's records as CSV. The table loads lazily (records::HistoryModel), so it scrolls
// through any number of records; nothing of the store runs on the UI thread.
//
// A window of its own beside the main one (not modal): the examiner may keep it open while the
// device works.

#include <QDialog>
#include <QString>

#include <functional>

#include "records/Queries.h"
#include "records/Types.h"

class QCheckBox;
class QComboBox;
class QDateEdit;
class QLabel;
class QMenu;
class QPushButton;
class QTableView;

namespace tarvolin::records {
class HistoryModel;
class StoreThread;
}  // namespace tarvolin::records

namespace tarvolin::window {

class HistoryDialog : public QDialog {
    Q_OBJECT
public:
    HistoryDialog(records::StoreThread& store, QString station, QWidget* parent);

    records::HistoryModel& model() const { return *model_; }
    const records::HistoryFilter& filter() const;
    // The examination of the current row; empty while none (or while it loads).
    QString currentId() const;
    // Filter by this examinee, or (null) by examinations of no examinee.
    void filterByExaminee(const std::optional<records::Examinee>& examinee);

    QComboBox* ComboBadany = nullptr;  // anyone, no examinee, the one chosen
    QLabel* LabelBadany = nullptr;     // the examinee chosen for the filter
    QPushButton* ButtonWybierzBadanego = nullptr;
    QCheckBox* CheckOd = nullptr;
    QDateEdit* DataOd = nullptr;
    QCheckBox* CheckDo = nullptr;
    QDateEdit* DataDo = nullptr;
    QComboBox* ComboStanowisko = nullptr;  // every station, or one of those the records name
    QTableView* Tabela = nullptr;
    QLabel* LabelLiczba = nullptr;  // how many examinations the filter holds
    QPushButton* ButtonOtworz = nullptr;
    QPushButton* ButtonPrzypisz = nullptr;
    QPushButton* ButtonOdlacz = nullptr;
    QPushButton* ButtonUsun = nullptr;
    QPushButton* ButtonEksport = nullptr;
    QPushButton* ButtonZamknij = nullptr;

    enum ExamineeChoice { Anyone = 0, NoExaminee = 1, Chosen = 2 };

public slots:
    void refresh();
    void openCurrent();
    void assignCurrent();    // asks whom, through the examinee search
    void unassignCurrent();  // after a confirmation
    void deleteCurrent();    // after a confirmation

signals:
    // An examination to show in the main window's views; `examineeText` names its examinee.
    void openExamination(const records::Examination& x, const QString& examineeText);
    void exportRequested(const records::HistoryFilter& filter);
    void failed(const QString& message);
    void changed();  // an examination was assigned, taken from its examinee or deleted

private:
    // The current row as a question names it: when, and under whom it is filed now.
    struct RowNames {
        QString when;
        QString who;
        QString examineeId;
    };
    RowNames CurrentNames() const;
    void Ask(const QString& title, const QString& text, const QString& yesText, const char* name,
             std::function<void()> act);
    void ApplyFilter();
    void ShowCount();
    QMenu* ColumnMenu();  // which columns the table shows
    void ChooseExaminee();
    void Assign(const QString& examinationId, const QString& examineeId);
    void UpdateButtons();
    void LoadStations();

    records::StoreThread& store_;
    QString station_;
    records::HistoryModel* model_ = nullptr;
    std::optional<records::Examinee> filterExaminee_;
    QMenu* columnMenu_ = nullptr;
};

}  // namespace tarvolin::window
