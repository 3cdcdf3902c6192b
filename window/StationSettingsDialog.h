#pragma once
// "Ustawienia stanowiska": the station's name, written into every examination it keeps, and
// the database it keeps them in, a file or a centre's server. Saved in the station's settings
// file (records/StationSettings.h), checked first; a password is refused, never stored. The
// program opens its database once, at start, so what is saved here takes effect at the next
// start.

#include <QDialog>
#include <QString>

class QDialogButtonBox;
class QLabel;
class QLineEdit;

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

public slots:
    void accept() override;  // saves, and closes only when saving worked

private:
    QString file_;
};

}  // namespace tarvolin::window
