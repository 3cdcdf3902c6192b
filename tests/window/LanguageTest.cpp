// Qt's own texts, which the program does not write itself, speak Polish too: the file dialog,
// a text field's context menu, the standard buttons of a box.

#include <QDialogButtonBox>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>

#include <memory>

#include "WindowTestMain.h"

namespace {

// Gives the captions as read on screen, without the mnemonic mark and the shortcut after the tab:
// "&Cofnij\tCtrl+Z" becomes "Cofnij". Disabled actions are kept, so Undo is listed even with
// nothing to undo.
QStringList ActionTexts(const QMenu& menu) {
    QStringList texts;
    for (const QAction* a : menu.actions()) {
        if (!a->isSeparator())
            texts << a->text().remove(QLatin1Char('&')).section(QLatin1Char('\t'), 0, 0);
    }
    return texts;
}

}  // namespace

// The widgets here are plain Qt ones and no test installs a translator, so the Polish texts must
// already be in place when the tests start.
class LanguageTest : public QObject {
    Q_OBJECT
private slots:
    void textFieldMenuIsPolish() {
        QLineEdit field;
        field.setText(QStringLiteral("tekst"));
        // The caller owns the menu Qt creates here, hence the unique_ptr.
        std::unique_ptr<QMenu> menu(field.createStandardContextMenu());
        const QStringList texts = ActionTexts(*menu);
        for (const char* english : {"Undo", "Redo", "Cut", "Copy", "Paste", "Delete", "Select All"})
            QVERIFY2(!texts.contains(QLatin1String(english)), english);
        // The absence of English words alone would also hold for an empty menu, so two Polish
        // captions are required as well.
        QVERIFY2(texts.contains(QStringLiteral("Cofnij")), qPrintable(texts.join(u'|')));
        QVERIFY2(texts.contains(QStringLiteral("Wklej")), qPrintable(texts.join(u'|')));
    }

    void saveDialogIsPolish() {
        QFileDialog files(nullptr, QStringLiteral("Zapisz"));
        // A native dialog has no Qt labels or buttons to find, so Qt's own must be chosen before
        // the lookups below.
        files.setOption(QFileDialog::DontUseNativeDialog);
        files.setAcceptMode(QFileDialog::AcceptSave);
        const auto* name = files.findChild<QLabel*>(QStringLiteral("fileNameLabel"));
        QVERIFY(name);
        QVERIFY2(!name->text().contains(QLatin1String("File name")), qPrintable(name->text()));
        const auto* look = files.findChild<QLabel*>(QStringLiteral("lookInLabel"));
        QVERIFY(look);
        QVERIFY2(!look->text().contains(QLatin1String("Look in")), qPrintable(look->text()));
        const auto* buttons = files.findChild<QDialogButtonBox*>();
        QVERIFY(buttons);
        for (const QAbstractButton* b : buttons->buttons()) {
            // The mnemonic mark is removed first; otherwise an untranslated "&Save" would not
            // equal "Save" and would slip through.
            const QString text = b->text().remove(QLatin1Char('&'));
            QVERIFY2(text != QLatin1String("Save") && text != QLatin1String("Cancel"),
                     qPrintable(text));
        }
    }

    void boxButtonsArePolish() {
        // The standard buttons exist once the box is constructed, so their captions can be read
        // without showing it.
        QMessageBox box(QMessageBox::Question, QStringLiteral("Pytanie"),
                        QStringLiteral("Na pewno?"),
                        QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel);
        QCOMPARE(box.button(QMessageBox::Yes)->text().remove(QLatin1Char('&')),
                 QStringLiteral("Tak"));
        QCOMPARE(box.button(QMessageBox::No)->text().remove(QLatin1Char('&')),
                 QStringLiteral("Nie"));
        QCOMPARE(box.button(QMessageBox::Cancel)->text().remove(QLatin1Char('&')),
                 QStringLiteral("Anuluj"));
    }
};

TARVOLIN_WINDOW_TEST_MAIN(LanguageTest)
#include "LanguageTest.moc"
