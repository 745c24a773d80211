#pragma once
// What the App & Updates panel and the update window show, decided without a window: the state
// lines, the install button by job state, the window's texts and the licence blocks.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/look/theme.hpp"
#include "apppages/apppages.hpp"

namespace tulvitv::app::apppages_ui {

// The colour of failure lines.
inline constexpr look::Color FAILURE{229, 57, 53, 255};

// A line of text, drawn in `FAILURE` when `failure`.
struct Line {
  std::string text;
  bool failure = false;
  bool operator==(const Line&) const = default;
};

// "Version: 3.3.5 (30305)" and "Device: linux x86_64".
std::string version_line();
std::string device_line();
// The panel's line for the check state: nothing for `Idle` and `Found`.
std::optional<Line> check_line(const apppages::Check::State& s);
// The window's job line; `exe_size` is the release's (bytes, not above 0 when unknown).
std::optional<Line> job_line(const apppages::WinJob::State& s, int64_t exe_size);
// "Update Required" or "Update Available".
std::string_view window_title(const apppages::Release& r);
// "Version {} is ready. You have {} ({})."
std::string ready_line(const apppages::Release& r);

// The install part of the window's button row.
enum class InstallButton : uint8_t {
  None,      // no address that may be offered, or no checksum
  Install,   // the job is idle
  Cancel,    // a download under way: stops it, removes its partial file, back to Install
  Download,  // the job failed: the browser fetches the file
  Close,     // the job is done: the window closes the program
};
InstallButton install_button(const apppages::Release& r, const apppages::WinJob::State& job);

// The privacy-policy address: `KESTO_PRIVACY_URL` when set to text, else the placeholder of the
// maker's deployment.
inline constexpr std::string_view PRIVACY_URL = "https://moxu.tv/privacy";
std::string privacy_url();

// The licence notice shown before the licence document.
std::string_view licence_notice();
// The licence document carried inside the program (made at build time from the Debian packages'
// copyright files and the font licence).
std::string_view licence_document();
// The document cut into blocks of twelve lines (the last may be shorter), each joined with line
// feeds; the final line feed makes no empty last line.
std::vector<std::string> licence_blocks(std::string_view doc);

}  // namespace tulvitv::app::apppages_ui
