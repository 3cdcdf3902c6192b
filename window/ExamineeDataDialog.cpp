/*
 * Writes the stored data of one person into a new folder, as a job that runs while the dialog
 * stays usable. The person comes from the constructor or the picker through setExaminee(), and the
 * folder from FreeFolder(), the folder picker or typing. write() starts the job through the
 * session and keeps it in `job_`; progress signals drive the bar, and writingEnded() reports
 * success, failure or cancellation and readies the form for the next person. Closing or destroying
 * the dialog cancels a running job. updateButtons() must run when the person, the folder text or
 * the running job changes.
 */
#include "window/ExamineeDataDialog.h"

#include <QDate>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

#include "report/ReportTexts.h"
#include "session/ExamineeDataJob.h"
#include "session/StoreSession.h"
#include "window/ExamineeDialog.h"
#include "window/RetentionList.h"
#include "window/SaveFolder.h"

namespace tarvolin::window {

ExamineeDataDialog::ExamineeDataDialog(session::StoreSession& session, QString station,
                                       std::optional<records::Examinee> current, QWidget* parent)
    : QDialog(parent), session_(session), station_(std::move(station)) {
    setObjectName(QStringLiteral("ExamineeDataDialog"));
    setWindowTitle(QStringLiteral("Dane badanego"));
    setAttribute(Qt::WA_DeleteOnClose);

    auto* intro = new QLabel(
        QStringLiteral("Zapisuje wszystko, co baza przechowuje o badanym, w nowym folderze "
                       "dostępnym tylko dla właściciela: dane badanego, raport każdego badania "
                       "i wpisy dziennika zmian (badany.pdf) oraz jego badania i bodźce w CSV "
                       "(badania.csv, bodzce.csv)."),
        this);
    intro->setWordWrap(true);

    examineeGroup = new QGroupBox(QStringLiteral("Badany"), this);
    examineeGroup->setObjectName(QStringLiteral("examineeGroup"));
    examineeLabel = new QLabel(examineeGroup);
    examineeLabel->setObjectName(QStringLiteral("examineeLabel"));
    // Plain text keeps Qt from reading characters in a person's data as markup.
    examineeLabel->setTextFormat(Qt::PlainText);
    examineeLabel->setMinimumWidth(320);
    chooseButton = new QPushButton(QStringLiteral("&Wybierz badanego…"), examineeGroup);
    chooseButton->setObjectName(QStringLiteral("chooseButton"));
    chooseButton->setAutoDefault(false);
    auto* whose = new QHBoxLayout(examineeGroup);
    whose->addWidget(examineeLabel, 1);
    whose->addWidget(chooseButton);

    auto* folderGroup = new QGroupBox(QStringLiteral("Nowy folder"), this);
    folderEdit = new QLineEdit(FreeFolder(SaveFolder()), folderGroup);
    folderEdit->setObjectName(QStringLiteral("folderEdit"));
    folderButton = new QPushButton(QStringLiteral("&Folder…"), folderGroup);
    folderButton->setObjectName(QStringLiteral("folderButton"));
    folderButton->setAutoDefault(false);
    auto* where = new QHBoxLayout(folderGroup);
    where->addWidget(folderEdit, 1);
    where->addWidget(folderButton);

    progressBar = new QProgressBar(this);
    progressBar->setObjectName(QStringLiteral("progressBar"));
    progressBar->hide();
    statusLabel = new QLabel(this);
    statusLabel->setObjectName(QStringLiteral("statusLabel"));
    statusLabel->setTextFormat(Qt::PlainText);
    statusLabel->setWordWrap(true);
    statusLabel->setTextInteractionFlags(Qt::TextSelectableByMouse);
    statusLabel->hide();

    auto* buttons = new QDialogButtonBox(this);
    writeButton = buttons->addButton(QStringLiteral("&Zapisz"), QDialogButtonBox::AcceptRole);
    writeButton->setObjectName(QStringLiteral("writeButton"));
    stopButton = buttons->addButton(QStringLiteral("&Przerwij"), QDialogButtonBox::ActionRole);
    stopButton->setObjectName(QStringLiteral("stopButton"));
    stopButton->hide();
    closeButton = buttons->addButton(QStringLiteral("Zamknij"), QDialogButtonBox::RejectRole);
    closeButton->setObjectName(QStringLiteral("closeButton"));

    retentionGroup = new QGroupBox(QStringLiteral("Okres przechowywania badań"), this);
    retentionList = new RetentionList(*session_.store(), retentionGroup);
    auto* retentionLayout = new QVBoxLayout(retentionGroup);
    retentionLayout->addWidget(retentionList);

    auto* all = new QVBoxLayout(this);
    all->addWidget(intro);
    all->addWidget(examineeGroup);
    all->addWidget(folderGroup);
    all->addWidget(progressBar);
    all->addWidget(statusLabel);
    all->addWidget(retentionGroup, 1);
    all->addWidget(buttons);

    connect(chooseButton, &QPushButton::clicked, this, &ExamineeDataDialog::chooseExaminee);
    connect(folderButton, &QPushButton::clicked, this, &ExamineeDataDialog::chooseFolder);
    // An emptied folder field has to disable writing at once, and a refilled one has to enable it
    // again.
    connect(folderEdit, &QLineEdit::textChanged, this, &ExamineeDataDialog::updateButtons);
    connect(writeButton, &QPushButton::clicked, this, &ExamineeDataDialog::write);
    // Cancelling is only a request here: `job_` is kept and the form stays locked until
    // writingEnded() runs. The button is disabled meanwhile so that the request is made once.
    connect(stopButton, &QPushButton::clicked, this, [this] {
        if (job_) {
            stopButton->setEnabled(false);
            showStatus(QStringLiteral("Przerywanie zapisu…"), false);
            job_->cancel();
        }
    });
    connect(closeButton, &QPushButton::clicked, this, &QDialog::reject);
    connect(retentionList, &RetentionList::eraseRequested, this,
            &ExamineeDataDialog::eraseRequested);

    // Needs the labels and buttons to exist, because it also runs updateButtons().
    setExaminee(std::move(current));
    // expandedTo() takes the larger value in each direction: a hint of 480 by 400 becomes 560 by
    // 400, and a hint wider than 560 is left alone.
    resize(sizeHint().expandedTo(QSize(560, 0)));
}

// Covers a dialog destroyed without reject(), for example together with its parent. A callback
// that comes later finds its QPointer null and does nothing.
ExamineeDataDialog::~ExamineeDataDialog() {
    if (job_)
        job_->cancel();
}

// Returns a path that does not exist yet but creates nothing. The undated part of the name is
// fixed, and numbering starts at 2 because the plain name counts as the first: if both the plain
// name and "-2" exist, the loop goes on to "-3". A file of that name counts as taken too.
QString ExamineeDataDialog::FreeFolder(const QString& parent) {
    const QString base =
        QStringLiteral("dane-badanego-") + QDate::currentDate().toString(Qt::ISODate);
    const QDir dir(parent);
    QString name = base;
    for (int n = 2; QFileInfo::exists(dir.filePath(name)); ++n)
        name = base + QLatin1Char('-') + QString::number(n);
    return QDir::toNativeSeparators(dir.filePath(name));
}

void ExamineeDataDialog::setExaminee(std::optional<records::Examinee> examinee) {
    examinee_ = std::move(examinee);
    examineeLabel->setText(examinee_ ? ExamineeText(*examinee_)
                                     : QStringLiteral("Nie wybrano badanego."));
    updateButtons();
}

void ExamineeDataDialog::updateButtons() {
    const bool busy = writing();
    // The text is trimmed just as in write(), so a field holding only spaces counts as empty in
    // both places.
    writeButton->setEnabled(!busy && examinee_ && !folderEdit->text().trimmed().isEmpty());
    chooseButton->setEnabled(!busy);
    folderEdit->setEnabled(!busy);
    folderButton->setEnabled(!busy);
    stopButton->setVisible(busy);
    stopButton->setEnabled(busy);
    progressBar->setVisible(busy);
}

void ExamineeDataDialog::showStatus(const QString& text, bool trouble) {
    statusLabel->setText(text);
    QPalette palette = statusLabel->palette();
    // An ordinary message takes its colour from the Text role, which this method never changes.
    // Reading WindowText instead would keep the red of an earlier failure.
    palette.setColor(QPalette::WindowText,
                     trouble ? QColor(192, 0, 0) : palette.color(QPalette::Text));
    statusLabel->setPalette(palette);
    statusLabel->setVisible(!text.isEmpty());
}

void ExamineeDataDialog::chooseExaminee() {
    // Without a store there is nobody to choose from, so the click does nothing.
    if (!session_.store())
        return;
    auto* dialog =
        new ExamineeDialog(*session_.store(), ExamineeDialog::Mode::Choose, station_, this);
    // The picker opens without blocking; closing it without a choice leaves the present person
    // selected.
    connect(dialog, &ExamineeDialog::chosen, this,
            [this](const records::Examinee& e) { setExaminee(e); });
    dialog->open();
}

void ExamineeDataDialog::chooseFolder() {
    auto* files = new QFileDialog(this, QStringLiteral("Folder na dane badanego"));
    files->setObjectName(QStringLiteral("ExamineeDataFolder"));
    files->setAttribute(Qt::WA_DeleteOnClose);
    files->setFileMode(QFileDialog::Directory);
    files->setOption(QFileDialog::ShowDirsOnly);
    // absolutePath() gives the parent of the folder in the field, so browsing starts beside the
    // proposed folder, which usually does not exist yet.
    files->setDirectory(QFileInfo(folderEdit->text()).absolutePath());
    // An empty folder takes the data itself; any other gets a new folder inside it.
    connect(files, &QFileDialog::fileSelected, this, [this](const QString& chosen) {
        // Hidden and system entries count as content, so a folder holding just one hidden file is
        // not taken as empty and gets a new folder inside it.
        const bool empty = QDir(chosen).isEmpty(QDir::AllEntries | QDir::Hidden | QDir::System |
                                                QDir::NoDotAndDotDot);
        folderEdit->setText(empty ? QDir::toNativeSeparators(chosen) : FreeFolder(chosen));
    });
    files->open();
}

void ExamineeDataDialog::write() {
    if (!examinee_ || writing())
        return;
    // The field shows native separators, while Qt's file classes work with forward slashes, so the
    // path is converted back before it is handed on.
    const QString folder = QDir::fromNativeSeparators(folderEdit->text().trimmed());
    if (folder.isEmpty())
        return;
    // A range of 0 to 0 makes the bar show activity without a percentage until the first progress
    // signal sets a real total.
    progressBar->setRange(0, 0);
    showStatus(QStringLiteral("Zapisywanie danych badanego…"), false);
    // The job's callback may come after the dialog has closed and deleted itself; the QPointer is
    // null by then, where a captured `this` would dangle.
    QPointer<ExamineeDataDialog> self(this);
    job_ = session_.writeExamineeData(
        examinee_->id, folder,
        [self, folder](const records::Result<report::ExamineeDataWritten>& r, bool cancelled) {
            if (self)
                self->writingEnded(r, cancelled, folder);
        });
    if (job_) {
        connect(job_, &session::ExamineeDataJob::progress, this, [this](int done, int total) {
            // With 2 of 5 done the bar runs from 0 to 5 and stands at 2. With a total of 0 it runs
            // from 0 to 1 and stands at 1, so it looks full; a range of 0 to 0 would bring back
            // the endless animation.
            progressBar->setRange(0, std::max(total, 1));
            progressBar->setValue(total > 0 ? done : 1);
        });
    }
    updateButtons();
}

void ExamineeDataDialog::writingEnded(const records::Result<report::ExamineeDataWritten>& r,
                                      bool cancelled, const QString& folder) {
    // The finished job is let go before updateButtons(), which unlocks the form according to
    // whether writing is still going on.
    job_ = nullptr;
    updateButtons();
    // Tested before the result, so that a stop the user asked for is not shown in red as a
    // failure.
    if (cancelled) {
        showStatus(QStringLiteral("Zapis przerwano; folderu nie utworzono."), false);
        return;
    }
    if (!r) {
        showStatus(QStringLiteral("Nie zapisano danych badanego.\n%1").arg(r.error().message),
                   true);
        return;
    }
    const int n = r.value().examinations;
    // Remembered only after success, so a failed or cancelled attempt does not change the
    // remembered folder.
    RememberSaveFolder(folder);
    // The last arg() fills %2 and %3 in one pass, so a "%1" inside the folder name is not mistaken
    // for a placeholder.
    showStatus(QStringLiteral("Zapisano dane badanego (%1 %2) w folderze:\n%3")
                   .arg(n)
                   .arg(report::Plural(n, QStringLiteral("badanie"), QStringLiteral("badania"),
                                       QStringLiteral("badań")),
                        QDir::toNativeSeparators(folder)),
               false);
    // Ready for another person, into a folder that is not there yet.
    folderEdit->setText(FreeFolder(QFileInfo(folder).absolutePath()));
    // The field already proposes the next free folder at this point, so the signal passes on the
    // path that was actually written.
    emit written(folder, n);
}

// Escape and the window's own close control also arrive here, because QDialog routes them to
// reject(), so each of these ways out stops a running job.
void ExamineeDataDialog::reject() {
    if (job_) {
        // Stopped, and told so when it has: nothing is left behind.
        job_->cancel();
        // Keeps the destructor from cancelling the same job a second time.
        job_ = nullptr;
    }
    QDialog::reject();
}

}  // namespace tarvolin::window
