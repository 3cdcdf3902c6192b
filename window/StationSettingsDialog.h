#pragma once
// "Ustawienia stanowiska": the station's name, written into every examination it keeps, and
// the database it keeps them in, a file or a centre's server. Saved in the station's settings
// file (records/StationSettings.h), checked first; a password is refused, never stored. The
// program opens its database once, at start, so what is saved here takes effect at the next
// start; "Sprawdź połączenie" tries the location at once, without saving, on a thread of its
// own so a server that does not answer never holds the window.

#include <QDialog>
#include <QString>

class QDialogButtonBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace tarvolin::window {

class StationSettingsDialog : public QDialog {
    Q_OBJECT
public:
    // Edits the settings kept in `file`.
    StationSettingsDialog(QString file, QWidget* parent);

    QLineEdit* EditNazwa = nullptr;
    QLineEdit* EditBaza = nullptr;
    QLabel* LabelBlad = nullptr;  // why the settings were not saved
    QDialogButtonBox* Przyciski = nullptr;
    QPushButton* checkButton = nullptr;  // "Sprawdź połączenie"
    QLabel* checkResult = nullptr;       // what the last check found, in plain words
    QLabel* checkDetail = nullptr;       // and the technical line below it

public slots:
    void accept() override;  // saves, and closes only when saving worked
    void checkConnection();  // tries the location as typed; the answer comes in checkFinished

signals:
    void checkFinished();

private:
    void showCheck(const QString& plain, const QString& detail, bool ready);

    QString file_;
    int checksRunning_ = 0;
};

}  // namespace tarvolin::window
