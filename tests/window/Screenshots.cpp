// Writes a picture of each of the window's right-hand panels, filled with sample results, into the
// folder given as the only argument (docs/ in the repository):
//   build/<config>/tests/window/window_screenshots docs
// The window is the real one on Qt's offscreen platform, with the link pointed at an empty
// temporary folder so no serial port is touched.

#include <QApplication>
#include <QDir>
#include <QGroupBox>
#include <QPixmap>
#include <QTemporaryDir>

#include <cstdio>

#include "protocol/Frame.h"
#include "window/Application.h"
#include "window/Controls.h"
#include "window/UnitForm.h"

using namespace tarvolin;

namespace {

protocol::ResultDetails SampleResults() {
    protocol::ResultDetails details;
    details.Duration = 40;
    const std::uint8_t kinds[] = {1, 4, 2, 8, 16, 5, 1, 4};
    const std::uint8_t reactions[] = {35, 42, 240, 28, 241, 51, 242, 243};
    for (int i = 0; i < 40; ++i) {
        const int second = i;
        details.Entries.push_back({static_cast<std::uint8_t>(second),
                                   static_cast<std::uint8_t>((i * 37) % 100), kinds[i % 8]});
        details.Reactions.push_back(
            reactions[i % 8] >= 240 ? reactions[i % 8]
                                    : static_cast<std::uint8_t>(reactions[i % 8] + (i * 7) % 30));
    }
    return details;
}

bool Save(window::TForm1& form, const QDir& dir, const char* file) {
    QApplication::processEvents();
    const QString path = dir.filePath(QString::fromLatin1(file));
    if (!form.grab().save(path)) {
        std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
        return false;
    }
    std::printf("%s\n", qPrintable(path));
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s OUTPUT_FOLDER\n", argv[0]);
        return 2;
    }
    QTemporaryDir runtime;
    qputenv("XDG_RUNTIME_DIR", runtime.path().toLocal8Bit());
    qputenv("QT_QPA_PLATFORM", "offscreen");
    int qtArgc = 1;
    QApplication app(qtArgc, argv);
    window::SetUpApplication(app);
    const QDir out(QString::fromLocal8Bit(argv[1]));
    QTemporaryDir home;

    window::TForm1 form(std::filesystem::path(home.path().toStdString()));
    form.show();
    QApplication::processEvents();

    // Control panel after an examination, with the details of layout 1 fetched.
    form.GroupBoxWyniki->show();
    form.ApplyReply(protocol::SummaryResults{34, 21, 62, 27, 3, 4, 2, 1, 3});
    protocol::LayoutDetails layout;
    layout.Rows = {0x0E, 0x0D, 0x0B, 0x07, 0x0F};
    form.ApplyReply(layout);
    bool ok = Save(form, out, "panel-control.png");

    form.ApplyReply(SampleResults());
    ok = Save(form, out, "panel-results.png") && ok;

    form.BtnWYKClick();
    ok = Save(form, out, "panel-chart.png") && ok;

    form.BtnSTATClick();
    ok = Save(form, out, "panel-statistics.png") && ok;
    return ok ? 0 : 1;
}
