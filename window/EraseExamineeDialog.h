#pragma once
// "Badany → Usuń badanego…": erasing a person at their request. The dialog names the one to
// erase (the current examinee at first; "Wybierz…" picks another, as does "Usuń…" in the
// retention list below), counts their examinations and asks what becomes of them: kept
// without any personal data (the default: only sex and age on each one's day stay, for the
// reference group and norms), or erased too. "Usuń badanego" erases at once, in one
// transaction; the window follows through the store's change (an erased current examinee is
// no longer shown).

#include <QDialog>

#include <optional>

#include "records/Types.h"

class QGroupBox;
class QLabel;
class QPushButton;
class QRadioButton;

namespace tarvolin::records {
class StoreThread;
}

namespace tarvolin::window {

class RetentionList;

class EraseExamineeDialog : public QDialog {
    Q_OBJECT
public:
    // `station` names who creates an examinee when the picker is asked for a new one.
    EraseExamineeDialog(records::StoreThread& store, QString station,
                        std::optional<records::Examinee> current, QWidget* parent,
                        QDate today = {});

    const std::optional<records::Examinee>& examinee() const { return examinee_; }
    // Their examinations as last counted; -1 while counting.
    int examinations() const { return examinations_; }

    QLabel* examineeLabel = nullptr;
    QPushButton* chooseButton = nullptr;  // "Wybierz…"
    QLabel* countLabel = nullptr;
    QRadioButton* keepButton = nullptr;    // examinations kept without personal data
    QRadioButton* deleteButton = nullptr;  // examinations erased too
    QLabel* messageLabel = nullptr;        // what happened, or why not
    QPushButton* eraseButton = nullptr;    // "Usuń badanego"
    QPushButton* closeButton = nullptr;
    QGroupBox* retentionGroup = nullptr;
    RetentionList* retentionList = nullptr;

    // Names `examinee` as the one to erase and counts their examinations.
    void setExaminee(const std::optional<records::Examinee>& examinee);
    // The same, found by its record id (the retention list's "Usuń…").
    void pickById(const QString& id);

signals:
    void counted();  // each count's answer (tests wait for it)
    void erased(const QString& examineeId);
    void refused(const QString& message);

private:
    void choose();
    void erase();
    void say(const QString& text, bool problem);
    void updateButtons();

    records::StoreThread& store_;
    QString station_;
    std::optional<records::Examinee> examinee_;
    int examinations_ = -1;
    bool erasing_ = false;
    quint64 generation_ = 0;
};

}  // namespace tarvolin::window
