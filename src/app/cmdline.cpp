/*
 * Turns the argument list into one CommandLine value, and play addresses into play requests. The
 * parser makes separate passes over the same list: one checks that every argument is accounted
 * for, the others pick out single options and their values. Size and frame values then go through
 * strict number readers, which give nothing rather than a partial result. No state is kept between
 * calls.
 */
#include "app/cmdline.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <span>

namespace tulvitv::app {

std::optional<double> parse_number(std::string_view s) {
  // std::from_chars accepts a leading "-" but not a "+", so the plus is taken off by hand: "+2.5"
  // is read as "2.5".
  if (!s.empty() && s.front() == '+') {
    s.remove_prefix(1);
    // "+-1" and "++1" are not numbers.
    if (!s.empty() && (s.front() == '-' || s.front() == '+')) return std::nullopt;
  }
  if (s.empty()) return std::nullopt;
  double v = 0;
  auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v, std::chars_format::general);
  // The end check refuses text with a tail, such as "12px", where reading stops at the "p".
  // from_chars itself accepts "inf" and "nan", so isfinite has to turn them away.
  if (ec != std::errc() || end != s.data() + s.size() || !std::isfinite(v)) return std::nullopt;
  return v;
}

std::optional<uint32_t> parse_u32(std::string_view s) {
  if (!s.empty() && s.front() == '+') s.remove_prefix(1);
  if (s.empty()) return std::nullopt;
  for (char c : s)
    if (c < '0' || c > '9') return std::nullopt;
  uint32_t v = 0;
  // Only digits get this far, so the one failure left is range: 4294967295 reads, 4294967296 sets
  // ec.
  auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v, 10);
  if (ec != std::errc() || end != s.data() + s.size()) return std::nullopt;
  return v;
}

std::vector<double> numbers_split(std::string_view s, char sep) {
  std::vector<double> out;
  for (;;) {
    size_t at = s.find(sep);
    // At the last piece `at` is npos and substr takes all that remains. Unreadable or empty pieces
    // are skipped without leaving a gap, so positions in the result need not match positions in
    // the text.
    if (auto n = parse_number(s.substr(0, at))) out.push_back(*n);
    if (at == std::string_view::npos) break;
    s.remove_prefix(at + 1);
  }
  return out;
}

std::optional<WindowSize> parse_size(std::string_view s) {
  std::vector<double> n;
  // Numbers out of range are dropped before the count is checked, so "0x1280x720" yields 1280 by
  // 720.
  for (double v : numbers_split(s, 'x'))
    if (v >= 1 && v <= 16384) n.push_back(v);
  if (n.size() != 2) return std::nullopt;
  return WindowSize{static_cast<float>(n[0]), static_cast<float>(n[1])};
}

std::optional<std::string> option_value(const std::vector<std::string>& args, std::string_view option) {
  for (size_t i = 1; i < args.size(); ++i)
    if (args[i] == option) {
      // The first match decides, even when it has no value; later repeats are not looked at.
      if (i + 1 < args.size()) return args[i + 1];
      return std::nullopt;
    }
  return std::nullopt;
}

std::string title_of(std::string_view url) {
  size_t at = url.find_last_of("/\\");
  if (at == std::string_view::npos) return std::string(url);
  return std::string(url.substr(at + 1));
}

std::vector<PlayReq> play_requests(const std::vector<std::string>& addresses) {
  std::vector<PlayReq> out;
  for (size_t i = 0; i < addresses.size() && i < 4; ++i)
    out.push_back(PlayReq{addresses[i], title_of(addresses[i]), std::nullopt, std::nullopt, 0});
  return out;
}

namespace {

// The options that take the next argument as their value, and those that stand alone.
constexpr std::string_view kWithValue[] = {"--screenshot", "--screen", "--play", "--size", "--script", "--frames"};
// An option missing from both tables is reported as unknown, even if a pass below reads it.
constexpr std::string_view kAlone[] = {"--demo", "--demo-if-new", "--help"};

bool one_of(std::string_view a, std::span<const std::string_view> names) {
  return std::find(names.begin(), names.end(), a) != names.end();
}

}  // namespace

std::string_view usage_text() {
  return "Usage:\n"
         "  tulvitv [--demo | --demo-if-new] [--screen KEYWORD] [--size WxH] [--play ADDRESS]...\n"
         "          [--screenshot PATH [--script STEPS] [--frames N]]\n"
         "  tulvitv --help\n"
         "\n"
         "  --demo            the offline demo, on a fresh profile of its own\n"
         "  --demo-if-new     the demo from sign-in while the profile knows no provider\n"
         "  --screen KEYWORD  open a start screen: login, live, guide, catchup, myrecordings, movies,\n"
         "                    series, mytv, search, multiscreen, recordings, events, settings,\n"
         "                    appearance, playback, move, updates, troubleshooting, tour, firstrun,\n"
         "                    announcements, details, series_details\n"
         "  --size WxH        the window's inner and smallest inner size\n"
         "  --play ADDRESS    play an address at start (up to four, in order)\n"
         "  --screenshot PATH check mode: replay --script, save a picture after --frames frames\n"
         "                    (120 by default) and close\n"
         "  --script STEPS    the check mode's input, steps FRAME:ACTION:ARGUMENT\n"
         "  --frames N        the frame at which the check mode saves its picture\n"
         "  --help            print this and end\n";
}

CommandLine parse_command_line(const std::vector<std::string>& args) {
  CommandLine c;
  for (size_t i = 1; i < args.size(); ++i) {
    if (args[i] == "--help") c.help = true;
    // Only the argument directly before counts. In "--play --size 800x600" both later arguments
    // pass as values, and the passes below read "--size" as an address and as an option.
    const bool is_value = i > 1 && one_of(args[i - 1], kWithValue);
    if (!c.unknown && !is_value && !one_of(args[i], kWithValue) && !one_of(args[i], kAlone)) c.unknown = args[i];
  }
  if (auto v = option_value(args, "--screenshot")) c.screenshot = std::filesystem::path(*v);
  for (size_t i = 1; i < args.size(); ++i)
    if (args[i] == "--demo") c.demo = true;
    else if (args[i] == "--demo-if-new") c.demo_if_new = true;
  c.screen = option_value(args, "--screen");
  // Unlike option_value this collects repeats, and the bound skips a trailing "--play" with
  // nothing after it.
  for (size_t i = 1; i + 1 < args.size(); ++i)
    if (args[i] == "--play") c.plays.push_back(args[i + 1]);
  if (auto v = option_value(args, "--size")) c.size = parse_size(*v);
  c.script = option_value(args, "--script");
  if (auto v = option_value(args, "--frames")) c.frames = parse_u32(*v);
  return c;
}

}  // namespace tulvitv::app
