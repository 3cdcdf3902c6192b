#pragma once
// "Badany → Dane badanego…": everything kept about one examinee, for the person to have, written
// into a new folder (report/ExamineeData.h). The examinee is the window's current one until
// another is chosen through the same search "Wybierz badanego…" uses; the folder starts as a
// new one in the folder saved into last. The writing runs on a connection and a thread of its
// own (session::ExamineeDataJob), with its progress here and "Przerwij", which leaves nothing;
// the dialog is not modal, so the device window stays in use meanwhile. Afterwards it says
// where it wrote, or why nothing was written.

#include <QDialog>
#include <QPointer>

#include <optional>

#include "records/Types.h"
#include "report/ExamineeData.h"
#include "session/ExamineeDataJob.h"

class QGroupBox;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;

namespace tarvolin::session {
class StoreSession;
}

namespace tarvolin::window {

class RetentionList;

class ExamineeDataDialog : public QDialog {
    Q_OBJECT
public:
    // `session` must be open; `current` is the examinee preselected.
    ExamineeDataDialog(session::StoreSession& session, QString station,
                       std::optional<records::Examinee> current, QWidget* parent);
    ~ExamineeDataDialog() override;

    const std::optional<records::Examinee>& examinee() const { return examinee_; }
    void setExaminee(std::optional<records::Examinee> examinee);
    bool writing() const { return job_ != nullptr; }

    // Whose data.
    QGroupBox* examineeGroup = nullptr;
    QLabel* examineeLabel = nullptr;
    QPushButton* chooseButton = nullptr;  // the examinee search
    QLineEdit* folderEdit = nullptr;      // the folder to make
    QPushButton* folderButton = nullptr;  // a folder dialog
    QProgressBar* progressBar = nullptr;  // while writing
    QLabel* statusLabel = nullptr;        // where it wrote, or why it did not
    QPushButton* writeButton = nullptr;
    QPushButton* stopButton = nullptr;  // while writing
    QPushButton* closeButton = nullptr;
    // The examinees kept longer than the laboratory's retention years; "Usuń…" there asks for
    // the erasure (eraseRequested), which the device window opens.
    QGroupBox* retentionGroup = nullptr;
    RetentionList* retentionList = nullptr;

    // A folder name in `parent` that is not there yet: "dane-badanego-2026-12-16", then "-2"...
    static QString FreeFolder(const QString& parent);

public slots:
    // Closing while writing stops the writing first; nothing is left.
    void reject() override;

signals:
    void written(const QString& folder, int examinations);
    void eraseRequested(const QString& examineeId);

private:
    void chooseExaminee();
    void chooseFolder();
    void write();
    void writingEnded(const records::Result<report::ExamineeDataWritten>& written, bool cancelled,
                      const QString& folder);
    void showStatus(const QString& text, bool trouble);
    void updateButtons();

    session::StoreSession& session_;
    QString station_;
    std::optional<records::Examinee> examinee_;
    QPointer<session::ExamineeDataJob> job_;
};

}  // namespace tarvolin::window
