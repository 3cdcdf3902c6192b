#pragma once
// "Dziennik zmian": the audit trail, newest first, filtered by examinee (by code), examiner
// and days, loading lazily as it scrolls (records::AuditModel). Who did what to which records:
// the moment with its UTC offset, station, examiner, server role, the action in words, the
// examination, the examinee (the code while the examinee exists) and the row's short text.
//
// A window of its own beside the main one, like the history: the examiner may keep it open
// while the device works. It only reads.

#include <QDialog>
#include <QString>

class QCheckBox;
class QDateEdit;
class QLabel;
class QLineEdit;
class QPushButton;
class QTableView;

namespace tarvolin::records {
class AuditModel;
class StoreThread;
}  // namespace tarvolin::records

namespace tarvolin::window {

class AuditDialog : public QDialog {
    Q_OBJECT
public:
    AuditDialog(records::StoreThread& store, QWidget* parent, int pageSize = 100);

    records::AuditModel& model() const { return *model_; }
    // An action's key as the examiner reads it ("zapis badania", "eksport CSV", ...); a key
    // this program does not know is shown as it is.
    static QString actionWords(const QString& action);

    QLineEdit* EditBadany = nullptr;    // the examinee's code; empty: anyone
    QLineEdit* EditBadajacy = nullptr;  // the examiner's login name; empty: anyone
    QCheckBox* CheckOd = nullptr;
    QDateEdit* DataOd = nullptr;
    QCheckBox* CheckDo = nullptr;
    QDateEdit* DataDo = nullptr;
    QTableView* Tabela = nullptr;
    QLabel* LabelLiczba = nullptr;  // how many rows the filter holds, or why none
    QPushButton* ButtonOdswiez = nullptr;
    QPushButton* ButtonZamknij = nullptr;

public slots:
    // Reads the filter's fields again (the code is looked up first) and lists anew.
    void applyFilter();

signals:
    void failed(const QString& message);

private:
    void ShowCount();

    records::StoreThread& store_;
    records::AuditModel* model_ = nullptr;
    quint64 lookUps_ = 0;  // a code looked up before the latest one is not applied
    bool noSuchCode_ = false;
};

}  // namespace tarvolin::window
