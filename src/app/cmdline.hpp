#pragma once
// The command line: options are whole arguments compared exactly; an option's value is the next
// argument, whatever it is; an option without a value (the last argument) or with an unreadable
// value counts as absent. An argument that is neither an option nor the argument after one that
// takes a value is refused (`unknown`): the program then starts nothing, as with "--help".
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "app/play/play.hpp"

namespace tulvitv::app {

struct WindowSize {
  float width = 1360, height = 820;
  bool operator==(const WindowSize&) const = default;
};

struct CommandLine {
  std::optional<std::filesystem::path> screenshot;  // present = check mode
  bool demo = false;
  bool demo_if_new = false;  // "--demo-if-new": the demo from sign-in for a profile without providers
  std::optional<std::string> screen;  // start-screen keyword
  std::vector<std::string> plays;     // every "--play" value, in order
  std::optional<WindowSize> size;     // "--size": inner and minimum inner size
  std::optional<std::string> script;
  std::optional<uint32_t> frames;
  bool help = false;                  // "--help" anywhere: print `usage_text()` and end
  std::optional<std::string> unknown; // the first argument no option accounts for
};

// What "--help" prints: the options, one block as the README gives it.
std::string_view usage_text();

// `args` starts with the program name.
CommandLine parse_command_line(const std::vector<std::string>& args);

// The value after the first argument equal to `option`, if any.
std::optional<std::string> option_value(const std::vector<std::string>& args, std::string_view option);

// A decimal number exactly as written (an optional sign, digits, a fraction, an exponent; no
// blanks, no hexadecimal). Only finite numbers read: "inf" and "nan" do not.
std::optional<double> parse_number(std::string_view s);
// An unsigned 32-bit decimal number with an optional leading "+"; overflow does not read.
std::optional<uint32_t> parse_u32(std::string_view s);
// Splits `s` at every `sep` and keeps the pieces that read as numbers.
std::vector<double> numbers_split(std::string_view s, char sep);
// "--size" value: split at every lower-case "x"; exactly two readable numbers, each within
// 1..16,384, give the size.
std::optional<WindowSize> parse_size(std::string_view s);

// The title of an address: the text after its last "/" or "\" (empty when it ends with one), or
// the whole address when it has neither.
std::string title_of(std::string_view url);

// The play requests of the command line's addresses: at most the first four.
std::vector<PlayReq> play_requests(const std::vector<std::string>& addresses);

}  // namespace tulvitv::app
