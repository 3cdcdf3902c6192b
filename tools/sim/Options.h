#pragma once
// The simulator's command line.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace tarvolin::sim {

enum class Fault { None, Chunked, Stray, Garbage, Silence, OtherKind, Hangup };

struct Options {
    std::string Port = "COM1";
    std::string Dir;  // empty: the folder of the executable
    double Speed = 1.0;
    std::optional<std::uint64_t> Seed;
    bool Wire = false;
    std::string LogFile;
    Fault FaultMode = Fault::None;
    std::optional<int> ReturnAfterMs;
    int UnplugForMs = 3000;  // how long SIGUSR1 pulls the device out
    bool Help = false;
};

// Either the options or a message saying what is wrong.
struct ParsedOptions {
    std::optional<Options> Value;
    std::string Error;
};

ParsedOptions ParseOptions(const std::vector<std::string>& args);

// COM followed by 1 to 3 digits, no leading zero: the only names the program accepts.
bool IsValidPortName(const std::string& name);

const char* UsageText();

}  // namespace tarvolin::sim
