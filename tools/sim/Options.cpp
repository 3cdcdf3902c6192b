/*
 * Turns the argument list into an Options value or a message about the first thing wrong with it.
 * ParseOptions walks the arguments once, taking a following argument where an option needs a value
 * and handing numbers and port names to strict helpers that accept the text as a whole or not at
 * all. Rules that tie two options together are checked after the walk, so the order of options on
 * the command line does not matter.
 */
#include "tools/sim/Options.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>

namespace tarvolin::sim {
namespace {

struct FaultName {
    const char* name;
    Fault fault;
};
// The names a user may give to --fault. A new one also belongs in the error message of
// ParseOptions and in UsageText, which spell the list out by hand.
constexpr FaultName kFaults[] = {
    {"chunked", Fault::Chunked}, {"stray", Fault::Stray},          {"garbage", Fault::Garbage},
    {"silence", Fault::Silence}, {"other-kind", Fault::OtherKind}, {"hangup", Fault::Hangup},
};

std::optional<std::uint64_t> ParseUnsigned(const std::string& text) {
    // strtoull alone would skip leading blanks, accept a sign and turn "-1" into a huge number, so
    // anything but digits is refused beforehand.
    if (text.empty() || text.find_first_not_of("0123456789") != std::string::npos)
        return std::nullopt;
    // strtoull reports overflow only through errno and does not clear it on success, so a stale
    // ERANGE would reject a good number. 18446744073709551616, one more than 64 bits hold, is
    // refused here.
    errno = 0;
    const unsigned long long value = std::strtoull(text.c_str(), nullptr, 10);
    if (errno == ERANGE)
        return std::nullopt;
    return value;
}

std::optional<double> ParseSpeed(const std::string& text) {
    if (text.empty())
        return std::nullopt;
    // strtod stops at the first character it cannot use, so "10x" leaves end at the x and is
    // refused. It also reads "inf" and "nan", which the finiteness test turns away.
    char* end = nullptr;
    const double value = std::strtod(text.c_str(), &end);
    // Below 0.01 a program would last for days; 0 itself means "at once".
    if (*end != '\0' || !std::isfinite(value) || value < 0 || (value > 0 && value < 0.01))
        return std::nullopt;
    return value;
}

}  // namespace

bool IsValidPortName(const std::string& name) {
    // Three letters and one to three digits make 4 to 6 characters. The length test comes first
    // and guarantees that digits below is not empty when its first character is read.
    if (name.size() < 4 || name.size() > 6 || name.compare(0, 3, "COM") != 0)
        return false;
    const std::string digits = name.substr(3);
    // COM10 passes, since its digits are "10"; COM01 and COM0 fail on the leading zero and COM1a
    // on the letter.
    return digits[0] != '0' && digits.find_first_not_of("0123456789") == std::string::npos;
}

// The first error ends the parsing and returns no options at all. Giving an option again overrides
// its earlier value, except for --fault, which is refused the second time.
ParsedOptions ParseOptions(const std::vector<std::string>& args) {
    Options o;
    bool faultGiven = false;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        // Advances the loop's own index, so the value is not looked at again as an option. It
        // takes the next argument whatever it looks like: "--log --wire" names a log file
        // "--wire".
        auto value = [&]() -> std::optional<std::string> {
            if (i + 1 >= args.size())
                return std::nullopt;
            return args[++i];
        };
        auto fail = [&](const std::string& why) { return ParsedOptions{std::nullopt, why}; };

        if (arg == "--help" || arg == "-h") {
            // Only noted, and parsing goes on, so a bad argument after --help still yields an
            // error.
            o.Help = true;
        } else if (arg == "--wire") {
            o.Wire = true;
        } else if (arg == "--port" || arg == "--dir" || arg == "--speed" || arg == "--seed" ||
                   arg == "--log" || arg == "--fault" || arg == "--return-after" ||
                   arg == "--unplug-for") {
            // Fetched once for all options that take a value, so the missing-value message lives
            // in one place and the branches below can rely on *v.
            const auto v = value();
            if (!v)
                return fail(arg + " needs a value");
            if (arg == "--port") {
                if (!IsValidPortName(*v))
                    return fail(
                        "--port wants COM followed by 1 to 3 digits without a leading "
                        "zero (COM1 .. COM999), not '" +
                        *v + "'");
                o.Port = *v;
            } else if (arg == "--dir") {
                if (v->empty())
                    return fail("--dir needs a folder");
                o.Dir = *v;
            } else if (arg == "--speed") {
                const auto speed = ParseSpeed(*v);
                if (!speed)
                    return fail("--speed wants 0 or a number from 0.01 up, not '" + *v + "'");
                o.Speed = *speed;
            } else if (arg == "--seed") {
                const auto seed = ParseUnsigned(*v);
                if (!seed)
                    return fail("--seed wants a whole number >= 0, not '" + *v + "'");
                o.Seed = *seed;
            } else if (arg == "--log") {
                if (v->empty())
                    return fail("--log needs a file name");
                o.LogFile = *v;
            } else if (arg == "--fault") {
                if (faultGiven)
                    return fail("only one --fault at a time");
                // Kept apart from FaultMode so that a repeated --fault is caught even when it
                // names the same mode.
                faultGiven = true;
                bool known = false;
                for (const auto& f : kFaults) {
                    if (*v == f.name) {
                        o.FaultMode = f.fault;
                        known = true;
                    }
                }
                if (!known)
                    return fail("unknown fault '" + *v +
                                "' (chunked, stray, garbage, silence, other-kind, hangup)");
            } else if (arg == "--unplug-for") {
                const auto ms = ParseUnsigned(*v);
                // The limit is tested on the 64-bit number, before the cast: 3600000 (one hour)
                // fits an int, while a larger input could be cut to a wrong value.
                if (!ms || *ms > 3'600'000)
                    return fail("--unplug-for wants milliseconds (0 .. 3600000), not '" + *v + "'");
                o.UnplugForMs = static_cast<int>(*ms);
            } else {
                // The only option left from the list above is --return-after. Adding another
                // option that takes a value needs its own branch before this one.
                const auto ms = ParseUnsigned(*v);
                if (!ms || *ms > 3'600'000)
                    return fail("--return-after wants milliseconds (0 .. 3600000), not '" + *v +
                                "'");
                o.ReturnAfterMs = static_cast<int>(*ms);
            }
        } else {
            return fail("unknown argument '" + arg + "' (see --help)");
        }
    }
    // Tested after the loop so that "--return-after 500 --fault hangup" works in either order. The
    // optional tells "given" from "not given", so a value of 0 counts as given.
    if (o.ReturnAfterMs && o.FaultMode != Fault::Hangup)
        return ParsedOptions{std::nullopt, "--return-after goes with --fault hangup"};
    return ParsedOptions{o, {}};
}

// The defaults quoted here (COM1, speed 1, 3000 ms) repeat the initial values in Options, so a
// change to one needs the other.
const char* UsageText() {
    return R"(Usage: tarvolin-sim [options]

A simulated reaction-time device on a pseudo-terminal. It links DIR/ports/PORT to the
terminal, prints one line saying where it is, and serves until SIGINT or SIGTERM; then it
removes the link. SIGUSR1 pulls the device out for a while (see --unplug-for).

  --port COMn        port name to take (COM1 .. COM999; default COM1)
  --dir DIR          folder whose ports/ map gets the link (default: this executable's folder)
  --speed X          time compression: 1 real time (default), 10 ten times faster,
                     0.5 half speed (0.01 at least), 0 answers at once (an examination
                     is over the moment it starts)
  --seed N           seed of the simulated examinee: the same seed gives the same results
  --wire             pace sent bytes as a 9600 baud line does (about 1.04 ms a byte)
  --log FILE         write every received byte as "<seconds since start> 0x<hex>", one a
                     line, flushed at once
  --fault MODE       misbehave, for tests:
      chunked        split each reply into chunks a few milliseconds apart
      stray          send one stray byte before each reply
      garbage        answer with random bytes that never form a reply
      silence        never answer
      other-kind     answer with a reply of another kind than asked (layout details to a
                     program request and the other way round, results details at the end
                     of an examination, the summary to a results request)
      hangup         at the first reply send half of it, then close the terminal: the
                     device vanishes
  --return-after MS  with hangup: come back MS milliseconds later as a new terminal with
                     the link re-pointed, and answer normally from then on
  --unplug-for MS    how long the device stays pulled out when it gets SIGUSR1 (default
                     3000): the terminal closes at once, as when a USB adapter is pulled,
                     and a new one comes back under the same ports/ name MS milliseconds
                     later. The device itself runs on meanwhile: an examination goes on,
                     and what it has to say waits for the line (a reply cut off by the pull
                     is sent again whole). Another SIGUSR1 while it is out does nothing.
  --help             this text

Commands understood: program parameter, layout parameter and closing byte (0xC0), 0x00
(neutral; stops a running examination, which then has no results), 0x02 (start),
0xE1 (results details), program- and layout-details requests. Other bytes are ignored
and noted on stderr.
)";
}

}  // namespace tarvolin::sim
