/*
 * Edits one settings file and can try the database address before it is saved. The constructor
 * fills the fields from the file, accept writes them back, and checkConnection works apart from
 * both, using only the text now in the address field. A check opens the store on a worker thread,
 * which leaves its findings in a shared Outcome; the finished handler turns that into a plain
 * sentence and a technical line through showCheck. checksRunning_ counts the workers still going,
 * so overlapping checks end in a single answer.
 */
#include "window/StationSettingsDialog.h"

#include <QDialogButtonBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QThread>
#include <QVBoxLayout>

#include <memory>

#include "records/ExaminationStore.h"
#include "records/PostgresLocation.h"
#include "records/StationSettings.h"

namespace tarvolin::window {

namespace {

// Texts are taken literally, since error messages may hold markup characters, and can be selected
// with the mouse so that an address or an error can be copied.
QLabel* TextLabel(const QString& text, const char* name, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    label->setObjectName(QLatin1String(name));
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    return label;
}

// The smaller, quieter line for an administrator below a plain sentence.
void MakeTechnical(QLabel* label) {
    // Scales the label's own font, so 10 points become 9 and a larger desktop font keeps the same
    // proportion.
    QFont small = label->font();
    small.setPointSizeF(small.pointSizeF() * 0.9);
    label->setFont(small);
    label->setForegroundRole(QPalette::PlaceholderText);
}

// What a failed check means for the examiner, in plain words.
QString PlainWords(const records::StoreError& error) {
    using Kind = records::StoreError::Kind;
    // Only the kinds with specific advice have a case; the rest share the last sentence, for
    // example NotFound from a server, which checkConnection does not count as a missing file. The
    // error's own message goes to the technical line instead.
    switch (error.kind) {
        case Kind::Unavailable:
            return QStringLiteral(
                "Serwer nie odpowiada. Sprawdź jego nazwę, czy jest włączony i "
                "czy komputer ma połączenie z siecią.");
        case Kind::Denied:
            return QStringLiteral(
                "Serwer odmówił logowania temu stanowisku. Sprawdź nazwę "
                "użytkownika i hasło albo poproś administratora o dostęp.");
        case Kind::Untrusted:
            return QStringLiteral(
                "Nie udało się nawiązać bezpiecznego połączenia z serwerem "
                "(szyfrowanie lub certyfikat). Poproś administratora o pomoc.");
        case Kind::NewerSchema:
            // The version may be unknown, and then the sentence without a number is used.
            if (!error.needsVersion.isEmpty())
                return QStringLiteral(
                           "Baza danych pochodzi z nowszej wersji programu. Zaktualizuj "
                           "program na tym stanowisku do wersji %1 lub nowszej.")
                    .arg(error.needsVersion);
            return QStringLiteral(
                "Baza danych pochodzi z nowszej wersji programu. Zaktualizuj "
                "program na tym stanowisku.");
        case Kind::Invalid:
            return QStringLiteral("Adres bazy danych jest nieprawidłowy.");
        case Kind::Locked:
            return QStringLiteral(
                "Baza danych jest teraz zajęta przez inny program. Spróbuj "
                "ponownie za chwilę.");
        default:
            return QStringLiteral("Z tą bazą danych nie można pracować.");
    }
}

}  // namespace

StationSettingsDialog::StationSettingsDialog(QString file, QWidget* parent)
    : QDialog(parent), file_(std::move(file)) {
    setObjectName(QStringLiteral("StationSettingsDialog"));
    setWindowTitle(QStringLiteral("Ustawienia stanowiska"));
    // The dialog deletes itself once closed, so it must be created with new, and a caller must not
    // use its pointer after that without a guard such as QPointer.
    setAttribute(Qt::WA_DeleteOnClose);

    const records::StationSettings saved = records::LoadStationSettings(file_);
    EditNazwa = new QLineEdit(saved.name, this);
    EditNazwa->setObjectName(QStringLiteral("EditNazwa"));
    EditNazwa->setMaxLength(100);
    EditBaza = new QLineEdit(saved.database, this);
    EditBaza->setObjectName(QStringLiteral("EditBaza"));
    // Shows the location that an empty field stands for, the same one checkConnection tries when
    // nothing is typed.
    EditBaza->setPlaceholderText(records::DefaultDatabaseLocation());
    EditBaza->setMinimumWidth(460);

    auto* form = new QFormLayout;
    form->addRow(QStringLiteral("&Nazwa stanowiska:"), EditNazwa);
    form->addRow(QStringLiteral("&Baza danych:"), EditBaza);

    QLabel* help = TextLabel(
        QStringLiteral("Nazwa stanowiska zapisuje się przy każdym badaniu wykonanym na tym "
                       "komputerze.\n"
                       "Baza danych: zostaw pole puste, a badania będą zapisywane na tym "
                       "komputerze. Jeśli ośrodek ma wspólny serwer, wpisz adres podany przez "
                       "administratora.\n"
                       "Zmiany obowiązują od następnego uruchomienia programu."),
        "LabelPomoc", this);
    QLabel* technical = TextLabel(
        QStringLiteral("Adres serwera, np. postgresql://tarvolin_station@serwer.lab/tarvolin"
                       "?sslmode=verify-full. Hasła nie wpisuje się tutaj: program bierze je z "
                       "pliku ~/.pgpass."),
        "helpTechnical", this);
    MakeTechnical(technical);

    checkButton = new QPushButton(QStringLiteral("&Sprawdź połączenie"), this);
    checkButton->setObjectName(QStringLiteral("checkButton"));
    // Keeps Enter in a text field for the Save button rather than starting a check.
    checkButton->setAutoDefault(false);
    connect(checkButton, &QPushButton::clicked, this, &StationSettingsDialog::checkConnection);
    checkResult = TextLabel({}, "checkResult", this);
    checkResult->hide();
    checkDetail = TextLabel({}, "checkDetail", this);
    MakeTechnical(checkDetail);
    checkDetail->hide();

    // Hidden until a save fails; a hidden label takes no room in the layout.
    LabelBlad = TextLabel({}, "LabelBlad", this);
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

    auto* checkRow = new QHBoxLayout;
    checkRow->addWidget(checkButton);
    checkRow->addStretch();

    auto* all = new QVBoxLayout(this);
    // The dialog grows with what it shows: an error or a check's answer never covers the help.
    all->setSizeConstraint(QLayout::SetMinimumSize);
    all->addLayout(form);
    all->addWidget(help);
    all->addWidget(technical);
    all->addLayout(checkRow);
    all->addWidget(checkResult);
    all->addWidget(checkDetail);
    all->addWidget(LabelBlad);
    all->addWidget(Przyciski);
}

void StationSettingsDialog::accept() {
    // Spaces pasted around an address are cut off here just as in checkConnection, so what was
    // checked is what gets saved. An empty address is passed on as empty, not replaced by the
    // default location.
    const records::StationSettings settings{EditNazwa->text().trimmed(),
                                            EditBaza->text().trimmed()};
    const records::Result<void> saved = records::SaveStationSettings(settings, file_);
    // On failure the dialog stays open with the typed text intact, so the user can correct it and
    // save again.
    if (!saved) {
        LabelBlad->setText(QStringLiteral("Nie zapisano ustawień: %1").arg(saved.error().message));
        LabelBlad->show();
        adjustSize();
        return;
    }
    // The base class must be named: a plain accept() would call this override again without end.
    QDialog::accept();
}

void StationSettingsDialog::checkConnection() {
    const QString typed = EditBaza->text().trimmed();
    const QString location = typed.isEmpty() ? records::DefaultDatabaseLocation() : typed;
    // Stays disabled until the last running check has ended.
    checkButton->setEnabled(false);
    showCheck(QStringLiteral("Sprawdzanie połączenia…"), location, false);
    struct Outcome {
        records::StoreError error;
        bool ready = false;
        bool missingFile = false;
    };
    // Owned jointly by the worker and the finished handler, so it outlives the dialog if that is
    // closed in mid-check. The worker writes it before finished is emitted and the handler reads
    // it after, so it needs no lock.
    auto outcome = std::make_shared<Outcome>();
    // Opening a server may take its whole connect time-out: never on the window's thread.
    QThread* worker = QThread::create([location, outcome] {
        // createMissing is false so that a mere check leaves no new database file behind. An
        // opened store is local to this function, so it is closed again on the worker thread when
        // the function ends.
        records::Result<std::unique_ptr<records::ExaminationStore>> opened =
            records::OpenStore(location, {.busyTimeoutMs = 1000, .createMissing = false});
        if (opened) {
            outcome->ready = true;
        } else {
            outcome->error = opened.error();
            // Only a file location can be missing in the harmless sense, as the program creates it
            // at the next start; NotFound from a server remains an error.
            outcome->missingFile = opened.error().kind == records::StoreError::Kind::NotFound &&
                                   !records::IsServerLocation(location);
        }
    });
    // The button is disabled during a check, but the slot is public and can be called again. With
    // two workers running, the first to finish takes the count from 2 to 1 and stays silent; the
    // next takes it to 0 and reports.
    ++checksRunning_;
    QPointer<StationSettingsDialog> self(this);
    // The thread has no parent and deletes itself when done, so closing the dialog neither waits
    // for it nor destroys it while it runs.
    connect(worker, &QThread::finished, worker, &QObject::deleteLater);
    // With the dialog as context object the handler runs on the dialog's thread, where widgets may
    // be touched, and the connection goes when the dialog is destroyed.
    connect(worker, &QThread::finished, this, [this, self, outcome, location] {
        if (!self)
            return;
        if (--checksRunning_ > 0)
            return;  // a newer check is on its way
        checkButton->setEnabled(true);
        if (outcome->ready) {
            showCheck(QStringLiteral("Połączenie działa: baza danych jest gotowa do pracy."),
                      location, true);
        } else if (outcome->missingFile) {
            showCheck(QStringLiteral("Tego pliku jeszcze nie ma: program utworzy go przy "
                                     "następnym uruchomieniu."),
                      location, true);
        } else {
            // Adds the detail to the message only when there is one, so no trailing space is left.
            const QString detail =
                outcome->error.detail.isEmpty()
                    ? outcome->error.message
                    : outcome->error.message + QLatin1Char(' ') + outcome->error.detail;
            showCheck(PlainWords(outcome->error), detail, false);
        }
        // Comes after the labels are filled, so a listener can read the result from them.
        emit checkFinished();
    });
    worker->start();
}

// Serves both the progress text and the final answer; ready only chooses the colour.
void StationSettingsDialog::showCheck(const QString& plain, const QString& detail, bool ready) {
    checkResult->setText(plain);
    QPalette colour = checkResult->palette();
    // The normal colour comes from the dialog's palette, not the label's, which may still be green
    // from an earlier successful check.
    colour.setColor(QPalette::WindowText,
                    ready ? QColor(0, 110, 0) : palette().color(QPalette::WindowText));
    checkResult->setPalette(colour);
    checkResult->show();
    checkDetail->setText(detail);
    checkDetail->setVisible(!detail.isEmpty());
    // The texts differ in length and the detail line may come or go, so the window is fitted again
    // each time.
    adjustSize();
}

}  // namespace tarvolin::window
