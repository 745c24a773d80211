// Texts and choices of the App & Updates panel and the update window.
#include "app/apppages_ui/rules.hpp"

#include <variant>

#include "embedded/licences.hpp"
#include "platform/env.hpp"

namespace tulvitv::app::apppages_ui {

namespace {

constexpr std::string_view OS = "linux";
#if defined(__x86_64__)
constexpr std::string_view ARCH = "x86_64";
#elif defined(__aarch64__)
constexpr std::string_view ARCH = "aarch64";
#elif defined(__i386__)
constexpr std::string_view ARCH = "x86";
#else
constexpr std::string_view ARCH = "unknown";
#endif

// Sizes are divided by this as integers, so the shown figures round down: 7,340,032 of 20,000,000
// bytes reads "7 of 19 MB".
constexpr uint64_t MIB = 1'048'576;

// Kept in step with cmake/licences.cmake: one line per library or font the document holds.
constexpr std::string_view NOTICE =
    "TulviTV plays video with mpv and the FFmpeg libraries through libmpv. libmpv is not part of "
    "this program: it is the system's own shared library (libmpv.so.2), loaded at run time when "
    "the first video starts, under its own licences (mpv and FFmpeg: LGPL 2.1 or later). Setting "
    "the environment variable KESTO_LIBMPV to the full path of a rebuilt copy makes the program "
    "use that copy instead.\n"
    "\n"
    "The program itself is built with these libraries and fonts:\n"
    "Dear ImGui: MIT\n"
    "SDL 2: zlib License\n"
    "libcurl: curl License (MIT-style)\n"
    "OpenSSL: Apache 2.0\n"
    "libsodium: ISC\n"
    "Argon2: CC0 1.0 or Apache 2.0\n"
    "Expat: MIT\n"
    "zlib: zlib License\n"
    "stb: MIT or public domain\n"
    "ICU: Unicode License\n"
    "QR Code generator: MIT\n"
    "JSON for Modern C++: MIT\n"
    "{fmt}: MIT\n"
    "simdjson: Apache 2.0 or MIT\n"
    "libwebp: BSD 3-Clause\n"
    "libglvnd (OpenGL): MIT-style\n"
    "GCC runtime libraries (libgcc, libstdc++): GPL 3 with the GCC Runtime Library Exception\n"
    "Barlow Condensed fonts: SIL Open Font License 1.1\n"
    "\n"
    "The sources of these libraries are those of the Debian packages they come from "
    "(https://sources.debian.org). Their copyright notices and licence texts follow.";

}  // namespace

std::string version_line() {
  return "Version: " + std::string(version::kText) + " (" + std::to_string(version::kNumber) + ")";
}

std::string device_line() { return "Device: " + std::string(OS) + " " + std::string(ARCH); }

std::optional<Line> check_line(const apppages::Check::State& s) {
  using C = apppages::Check;
  if (std::holds_alternative<C::Checking>(s)) return Line{"Checking…"};
  if (std::holds_alternative<C::UpToDate>(s)) return Line{"You're up to date."};
  if (auto* f = std::get_if<C::Failed>(&s)) return Line{f->message, true};
  return std::nullopt;
}

std::optional<Line> job_line(const apppages::WinJob::State& s, int64_t exe_size) {
  using J = apppages::WinJob;
  if (auto* d = std::get_if<J::Downloading>(&s)) {
    // A size of 0 or below leaves the total out. Returning here also keeps a negative size from
    // the unsigned cast below, where it would turn into a huge total.
    if (exe_size <= 0) return Line{"Downloading…"};
    return Line{"Downloading… " + std::to_string(d->bytes / MIB) + " of " +
                std::to_string(static_cast<uint64_t>(exe_size) / MIB) + " MB"};
  }
  // A finished job keeps the downloading text: the window draws this line just before
  // `windows_buttons` sees the state and asks the program to close.
  if (std::holds_alternative<J::Done>(s)) return Line{"Downloading…"};
  // The advice matches `install_button`, which answers a failed job with Download.
  if (auto* f = std::get_if<J::Failed>(&s))
    return Line{"Couldn't update: " + f->message + ". Download it instead and run it.", true};
  return std::nullopt;
}

std::string_view window_title(const apppages::Release& r) {
  return r.required ? "Update Required" : "Update Available";
}

std::string ready_line(const apppages::Release& r) {
  return "Version " + r.version_name + " is ready. You have " + std::string(version::kText) + " (" +
         std::to_string(version::kNumber) + ").";
}

InstallButton install_button(const apppages::Release& r, const apppages::WinJob::State& job) {
  using J = apppages::WinJob;
  // This test comes before the job's state, so a release lacking either value gets no button even
  // while a job runs. `windows_buttons` dereferences both optionals without testing them again and
  // relies on this order.
  if (!r.exe_url || !r.exe_sha256 || !apppages::accepted_download(*r.exe_url)) return InstallButton::None;
  if (std::holds_alternative<J::Idle>(job)) return InstallButton::Install;
  if (std::holds_alternative<J::Failed>(job)) return InstallButton::Download;
  if (std::holds_alternative<J::Done>(job)) return InstallButton::Close;
  // What is left counts as a running job, so a state added later would show Cancel until it gets a
  // case here.
  return InstallButton::Cancel;
}

std::string privacy_url() {
  // An unset, empty or badly encoded value falls back to the constant. The encoding matters
  // because the panel draws the address as text besides opening it.
  if (auto v = platform::env().nonempty("KESTO_PRIVACY_URL"); v && platform::valid_utf8(*v)) return *v;
  return std::string(PRIVACY_URL);
}

std::string_view licence_notice() { return NOTICE; }

std::string_view licence_document() { return embedded::licences(); }

std::vector<std::string> licence_blocks(std::string_view doc) {
  std::vector<std::string> out;
  if (doc.ends_with('\n')) doc.remove_suffix(1);
  // Without this return an empty document would go once round the loop and yield one empty block.
  if (doc.empty()) return out;
  size_t lines = 0;
  std::string cur;
  while (true) {
    const size_t nl = doc.find('\n');
    std::string_view line = doc.substr(0, nl);
    // The feed goes in front of each line but a block's first, so a full block carries no joining
    // feed at its end. A document of 25 lines gives blocks of 12, 12 and 1.
    if (lines) cur.push_back('\n');
    cur.append(line);
    if (++lines == 12) {
      out.push_back(std::move(cur));
      cur.clear();
      lines = 0;
    }
    if (nl == std::string_view::npos) break;
    doc.remove_prefix(nl + 1);
  }
  // The count is 0 here when the last line filled a block, so 24 lines give two blocks and no
  // empty third.
  if (lines) out.push_back(std::move(cur));
  return out;
}

}  // namespace tulvitv::app::apppages_ui
