#include "window/Application.h"

#include <QApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QStyleFactory>
#include <QTranslator>

#include "report/Fonts.h"
#include "tarvolin/Version.h"

namespace tarvolin::window {

void SetUpApplication(QApplication& app) {
    QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
    // The layout names classic families; the Liberation fonts share their metrics, where
    // fontconfig would otherwise pick something wider.
    report::InstallFontSubstitutes();
    app.setApplicationName(QStringLiteral("Tarvolin"));
    app.setApplicationVersion(QString::fromLatin1(kVersion));
    // Qt's own texts (the file and print dialogs, a text field's context menu, the standard
    // buttons) in Polish like everything else; without the translations they stay English.
    auto* qtTexts = new QTranslator(&app);
    if (qtTexts->load(QLocale(QLocale::Polish, QLocale::Poland), QStringLiteral("qtbase"),
                      QStringLiteral("_"), QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        QApplication::installTranslator(qtTexts);
    else
        delete qtTexts;
    // No display name: X11 would append it to the title of every other window, so a message
    // box would no longer carry exactly its own caption. The main window's caption is the
    // title (kTitle), and so is what a taskbar shows.
}

}  // namespace tarvolin::window
