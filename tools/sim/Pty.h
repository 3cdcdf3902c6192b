#pragma once
// The device's end of the line: a pseudo-terminal, and the ports/COMn link that lets the
// program find it by its COM name.

#include <optional>
#include <string>

namespace tarvolin::sim {

class Pty {
public:
    // A new pseudo-terminal whose line is as the kernel makes it, or nullopt and a message.
    static std::optional<Pty> Open(std::string& error);

    Pty(Pty&& other) noexcept;
    Pty& operator=(Pty&& other) noexcept;
    Pty(const Pty&) = delete;
    Pty& operator=(const Pty&) = delete;
    ~Pty();

    int Master() const { return master_; }
    int Slave() const { return slave_; }
    const std::string& SlavePath() const { return slavePath_; }

private:
    Pty() = default;
    void Close();

    int master_ = -1;
    // Held open by the device itself, so the program closing the port does not hang up the
    // line (and leave the master side with nothing but POLLHUP).
    int slave_ = -1;
    std::string slavePath_;
};

class PortLink {
public:
    // Makes dir/ports/name a link to target. A link whose target is gone is replaced; a
    // link to something that exists, or an entry that is not a link, is left alone and the
    // claim fails with a message.
    static std::optional<PortLink> Claim(const std::string& dir, const std::string& name,
                                         const std::string& target, std::string& error);

    PortLink(PortLink&& other) noexcept;
    PortLink& operator=(PortLink&&) = delete;
    PortLink(const PortLink&) = delete;
    ~PortLink();

    // Points the link at a new target in one step (the device came back on a new terminal).
    bool Repoint(const std::string& target, std::string& error);
    const std::string& Path() const { return path_; }

private:
    PortLink(std::string path, std::string target)
        : path_(std::move(path)), target_(std::move(target)) {}
    // Removes the link, unless someone else has replaced it meanwhile.
    void Remove();

    std::string path_;
    std::string target_;
};

}  // namespace tarvolin::sim
