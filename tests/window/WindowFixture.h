#pragma once
// A real main window on a private home folder: opcje.opt and ports/ live in a temporary
// folder, so the link never sees the machine's own settings. Ports can be added before the
// window is built: a pseudo-terminal stands in for a working port, a link to nowhere for a
// port that cannot be opened.

#include <QTemporaryDir>
#include <QtTest>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <fcntl.h>
#include <pty.h>
#include <unistd.h>

#include "window/UnitForm.h"

namespace tarvolin::window::test {

class WindowFixture {
public:
    // Until a test sets up ports or settings itself, the window finds the device on COM1, as
    // a working station does.
    WindowFixture() {
        std::filesystem::create_directories(Home() / "ports");
        AddWorkingPort("COM1");
        SaveSettings("COM1\r\n");
        defaultPort_ = true;
    }
    ~WindowFixture() {
        form_.reset();
        for (int fd : ptys_)
            ::close(fd);
    }

    std::filesystem::path Home() const { return home_.path().toStdString(); }

    // A port that opens: a pseudo-terminal whose master stays with the fixture.
    void AddWorkingPort(const std::string& name) {
        DropDefaultPort();
        int master = -1;
        int slave = -1;
        char path[256] = {};
        QVERIFY(::openpty(&master, &slave, path, nullptr, nullptr) == 0);
        ::close(slave);
        ptys_.push_back(master);
        std::filesystem::create_symlink(path, Home() / "ports" / name);
    }
    // Bytes from the device on the `index`-th working port added.
    void DeviceSends(std::size_t index, const std::vector<std::uint8_t>& bytes) {
        const ssize_t written = ::write(ptys_.at(index), bytes.data(), bytes.size());
        QCOMPARE(written, static_cast<ssize_t>(bytes.size()));
    }
    // A port that is listed but cannot be opened.
    void AddMissingPort(const std::string& name) {
        DropDefaultPort();
        std::filesystem::create_symlink(Home() / "nowhere" / name, Home() / "ports" / name);
    }
    void SaveSettings(const std::string& content) {
        DropDefaultPort();
        std::ofstream(Home() / "opcje.opt", std::ios::binary) << content;
    }
    std::string Settings() const {
        std::ifstream in(Home() / "opcje.opt", std::ios::binary);
        return {std::istreambuf_iterator<char>(in), {}};
    }

    // Where the window keeps examinations; set before the window is made. Without it the
    // window keeps nothing.
    void UseDatabase(const QString& path) { database_ = path; }

    TForm1& Form() {
        if (!form_)
            form_ = std::make_unique<TForm1>(Home(), database_);
        return *form_;
    }
    TForm1& Shown() {
        TForm1& form = Form();
        form.show();
        QCoreApplication::processEvents();
        return form;
    }
    void Destroy() { form_.reset(); }

    // A left click at the centre of `w` (or at `at` inside it), through the window as a user
    // would click.
    void Click(QWidget* w, QPoint at = {-1, -1}) {
        TForm1& form = Form();
        const QPoint inside = at.x() < 0 ? w->rect().center() : at;
        QTest::mouseClick(form.windowHandle(), Qt::LeftButton, {}, w->mapTo(&form, inside));
        QCoreApplication::processEvents();
    }

private:
    void DropDefaultPort() {
        if (!defaultPort_)
            return;
        defaultPort_ = false;
        std::filesystem::remove(Home() / "ports" / "COM1");
        std::filesystem::remove(Home() / "opcje.opt");
        for (int fd : ptys_)
            ::close(fd);
        ptys_.clear();
    }

    bool defaultPort_ = false;
    QTemporaryDir home_;
    std::vector<int> ptys_;
    std::optional<QString> database_;
    std::unique_ptr<TForm1> form_;
};

}  // namespace tarvolin::window::test
