#pragma once
// Finding, creating and editing an examinee. Choose: a search that answers as the examiner
// types (the store's findExaminees, on the store's thread), and a list to pick from; Create and
// Edit: the examinee's fields, saved through the store. The dialog never waits for the store:
// answers arrive as events, and an answer to an older search is dropped.
//
// Texts of any kind (quotes, markup, right-to-left, emoji, NUL) are shown as plain text, exactly
// as stored. Opened with open(): it runs no event loop of its own, so no wait of the device
// workflow is held up while it is shown.

#include <QDialog>
#include <QList>
#include <QTimer>

#include <optional>

#include "records/Types.h"

class QComboBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPlainTextEdit;
class QPushButton;
class QWidget;

namespace tarvolin::records {
class StoreThread;
}

namespace tarvolin::window {

class ExamineeDialog : public QDialog {
    Q_OBJECT
public:
    enum class Mode { Choose, Create, Edit };

    // `editing` is the examinee to edit (Edit only). `station` names who changed a record.
    ExamineeDialog(records::StoreThread& store, Mode mode, QString station, QWidget* parent,
                   std::optional<records::Examinee> editing = std::nullopt);

    Mode mode() const { return mode_; }
    // The search's answer last shown.
    const QList<records::Examinee>& found() const { return found_; }

    // Search (Choose)
    QWidget* SearchPart = nullptr;
    QLineEdit* EditSzukaj = nullptr;
    QListWidget* ListaBadanych = nullptr;
    QPushButton* ButtonNowy = nullptr;  // to Create, in the same dialog
    // Fields (Create, Edit)
    QWidget* FormPart = nullptr;
    QLineEdit* EditKod = nullptr;
    QLineEdit* EditNazwisko = nullptr;
    QLineEdit* EditImiona = nullptr;
    QLineEdit* EditDataUrodzenia = nullptr;  // YYYY-MM-DD, or empty
    QComboBox* ComboPlec = nullptr;
    QPlainTextEdit* EditUwagi = nullptr;
    QLabel* LabelKomunikat = nullptr;  // why a save or a search did not work
    QLabel* LabelZmiana = nullptr;     // when and at which station the record last changed
    QPushButton* ButtonOk = nullptr;   // "Wybierz" or "Zapisz"
    QPushButton* ButtonAnuluj = nullptr;

    QLabel* introLabel = nullptr;  // what choosing does, when a caller says so

    // Choosing files something under the examinee (an examination, say): `intro` names it and
    // whose it is now, and no examinee is preselected, so one Enter never picks someone.
    void setChoosingFor(const QString& intro);

    static constexpr int kFound = 200;  // examinees a search lists at most
    static constexpr int kTypingPauseMs = 150;

public slots:
    // Escape and Anuluj: typed changes are discarded only after asking.
    void reject() override;

signals:
    // The examinee picked (Choose) or saved (Create, Edit).
    void chosen(const records::Examinee& examinee);

private:
    void SetMode(Mode mode);
    void Search();
    void ShowFound(quint64 generation, const QList<records::Examinee>& found, const QString& error);
    void Confirm();
    void ChooseSelected();
    void Save();
    void Fill(const records::Examinee& e);
    void Complain(const QString& text, QWidget* field = nullptr);
    // The complaint about `field` goes once what it says is mended.
    void ForgetMended(QWidget* field);
    QStringList FieldTexts() const;

    records::StoreThread& store_;
    Mode mode_;
    QString station_;
    std::optional<records::Examinee> editing_;
    QList<records::Examinee> found_;
    quint64 generation_ = 0;
    QTimer typing_;
    bool saving_ = false;
    bool preselect_ = true;  // the first examinee found is the current one
    QStringList untouched_;  // the fields as filled, to tell typed changes
    QWidget* complainedOf_ = nullptr;
    QString refusedCode_;  // a code the store refused as taken
};

// "CODE  Surname Given names", the way lists and labels name an examinee.
QString ExamineeText(const records::Examinee& e);

}  // namespace tarvolin::window
