// The program: one main window on a Qt application. Its options: --version, and --database
// PATH for where examinations are kept (tarvolin.db in the per-user data folder otherwise).

#include <QApplication>
#include <QIcon>
#include <QTimer>

#include <cstdio>
#include <cstring>
#include <optional>
#include <string>

#include "records/StationSettings.h"
#include "tarvolin/Version.h"
#include "window/Application.h"
#include "window/UnitForm.h"

namespace {

struct Options {
    bool version = false;
    std::optional<std::string> database;
};

// Every option is the program's own: none reaches Qt. Returns nothing and says why on stderr
// for an option it does not know.
std::optional<Options> ReadOptions(int argc, char** argv) {
    Options o;
    for (int i = 1; i < argc; ++i) {
        const char* a = argv[i];
        if (std::strcmp(a, "--version") == 0) {
            o.version = true;
        } else if (std::strcmp(a, "--database") == 0 && i + 1 < argc && argv[i + 1][0] != '\0') {
            o.database = argv[++i];
        } else if (std::strncmp(a, "--database=", 11) == 0 && a[11] != '\0') {
            o.database = a + 11;
        } else if (std::strcmp(a, "--database") == 0 || std::strcmp(a, "--database=") == 0) {
            std::fprintf(stderr, "tarvolin: --database needs a file or a server address\n");
            return std::nullopt;
        } else {
            std::fprintf(
                stderr, "tarvolin: unknown option '%s' (options: --database PATH, --version)\n", a);
            return std::nullopt;
        }
    }
    return o;
}

}  // namespace

int main(int argc, char** argv) {
    const std::optional<Options> options = ReadOptions(argc, argv);
    if (!options)
        return 2;
    if (options->version) {
        std::printf("tarvolin %s\n", tarvolin::kVersion);
        return 0;
    }

    // Only the program's own path reaches Qt: no option on the command line changes anything.
    int qtArgc = 1;
    char* qtArgv[] = {argv[0], nullptr};
    QApplication app(qtArgc, qtArgv);
    tarvolin::window::SetUpApplication(app);
    // Lets the desktop match the window to its menu entry and icon.
    QGuiApplication::setDesktopFileName(QStringLiteral("org.tarvolin.Tarvolin"));

    // After the application's name is set: the station's settings and the default database
    // lie in its per-user folders. --database stands in for the saved database this once.
    const tarvolin::records::StationSettings station = tarvolin::records::CurrentStation(
        options->database ? QString::fromLocal8Bit(options->database->c_str()) : QString());

    int result = 0;
    {
        // The window assigns Form1 before its creation steps run, and opens the database on
        // the store's thread once it is shown. Closing it runs FormDestroy, which stops a
        // reader, saves opcje.opt and gives the port back; leaving this block frees the
        // window, the link and the store (after its last saves).
        tarvolin::window::TForm1 window(std::nullopt, station.database, station.name);
        window.show();
        // Once the window is up: finding the image readers and decoding every size costs
        // the start several milliseconds, and the icon only decorates.
        QTimer::singleShot(0, &window, [] {
            QIcon icon;
            for (int size : {16, 24, 32, 48, 64, 128, 256})
                icon.addFile(QStringLiteral(":/icons/%1x%1/org.tarvolin.Tarvolin.png").arg(size));
            QApplication::setWindowIcon(icon);
        });
        result = QApplication::exec();
    }
    return result;
}
