#include "window/StationSettingsDialog.h"

#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "records/ExaminationStore.h"
#include "records/StationSettings.h"

namespace tarvolin::window {

StationSettingsDialog::StationSettingsDialog(QString file, QWidget* parent)
    : QDialog(parent), file_(std::move(file)) {
    setObjectName(QStringLiteral("StationSettingsDialog"));
    setWindowTitle(QStringLiteral("Ustawienia stanowiska"));
    setAttribute(Qt::WA_DeleteOnClose);

    const records::StationSettings saved = records::LoadStationSettings(file_);
    EditNazwa = new QLineEdit(saved.name, this);
    EditNazwa->setObjectName(QStringLiteral("EditNazwa"));
    EditNazwa->setMaxLength(100);
    EditBaza = new QLineEdit(saved.database, this);
    EditBaza->setObjectName(QStringLiteral("EditBaza"));
    EditBaza->setPlaceholderText(records::DefaultDatabaseLocation());
    EditBaza->setMinimumWidth(460);

    auto* form = new QFormLayout;
    form->addRow(QStringLiteral("&Nazwa stanowiska:"), EditNazwa);
    form->addRow(QStringLiteral("&Baza danych:"), EditBaza);

    auto* help = new QLabel(
        QStringLiteral("Baza danych to plik na tym komputerze albo serwer PostgreSQL wspólny dla "
                       "stanowisk ośrodka, np.\n"
                       "postgresql://tarvolin_station@serwer.lab/tarvolin?sslmode=verify-full\n"
                       "Hasła nie podaje się tutaj: program bierze je z pliku ~/.pgpass.\n"
                       "Zmiany obowiązują od następnego uruchomienia programu."),
        this);
    help->setObjectName(QStringLiteral("LabelPomoc"));
    help->setTextFormat(Qt::PlainText);
    help->setWordWrap(true);
    help->setTextInteractionFlags(Qt::TextSelectableByMouse);

    LabelBlad = new QLabel(this);
    LabelBlad->setObjectName(QStringLiteral("LabelBlad"));
    LabelBlad->setTextFormat(Qt::PlainText);
    LabelBlad->setWordWrap(true);
    QPalette red = LabelBlad->palette();
    red.setColor(QPalette::WindowText, Qt::red);
    LabelBlad->setPalette(red);
    LabelBlad->hide();

    Przyciski = new QDialogButtonBox(QDialogButtonBox::Save | QDialogButtonBox::Cancel, this);
    Przyciski->setObjectName(QStringLiteral("Przyciski"));
    Przyciski->button(QDialogButtonBox::Save)->setText(QStringLiteral("&Zapisz"));
    Przyciski->button(QDialogButtonBox::Cancel)->setText(QStringLiteral("&Anuluj"));
    connect(Przyciski, &QDialogButtonBox::accepted, this, &StationSettingsDialog::accept);
    connect(Przyciski, &QDialogButtonBox::rejected, this, &QDialog::reject);

    auto* all = new QVBoxLayout(this);
    all->addLayout(form);
    all->addWidget(help);
    all->addWidget(LabelBlad);
    all->addWidget(Przyciski);
}

void StationSettingsDialog::accept() {
    const records::StationSettings settings{EditNazwa->text().trimmed(),
                                            EditBaza->text().trimmed()};
    const records::Result<void> saved = records::SaveStationSettings(settings, file_);
    if (!saved) {
        LabelBlad->setText(QStringLiteral("Nie zapisano ustawień: %1").arg(saved.error().message));
        LabelBlad->show();
        return;
    }
    QDialog::accept();
}

}  // namespace tarvolin::window
