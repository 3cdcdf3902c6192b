#include "window/Application.h"

#include <QApplication>
#include <QFont>
#include <QStyleFactory>

#include "tarvolin/Version.h"

namespace tarvolin::window {

void SetUpApplication(QApplication& app) {
    QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
    // The layout names classic families; the Liberation fonts share their metrics, where
    // fontconfig would otherwise pick something wider.
    QFont::insertSubstitution(QStringLiteral("MS Sans Serif"), QStringLiteral("Liberation Sans"));
    QFont::insertSubstitution(QStringLiteral("Arial"), QStringLiteral("Liberation Sans"));
    QFont::insertSubstitution(QStringLiteral("Courier New"), QStringLiteral("Liberation Mono"));
    QFont::insertSubstitution(QStringLiteral("Courier"), QStringLiteral("Liberation Mono"));
    app.setApplicationName(QStringLiteral("Tarvolin"));
    app.setApplicationDisplayName(QString::fromLatin1(kTitle));
    app.setApplicationVersion(QString::fromLatin1(kVersion));
}

}  // namespace tarvolin::window
