// The maker's changelog for the What's New page, its loader, and the layout switches.
#include <nlohmann/json.hpp>

#include <system_error>
#include <thread>

#include "apppages/apppages.hpp"
#include "hosts.hpp"
#include "platform/env.hpp"
#include "platform/threads.hpp"

namespace tulvitv::apppages {

namespace {

constexpr const char* kBad = "Bad changelog";

// One bad entry costs only itself. A row without both "version" and "text" is skipped, and the
// release survives while it has a name and at least one usable row left.
std::optional<ChangeRelease> read_release(const nlohmann::json& el) {
  if (!el.is_object()) return std::nullopt;
  auto vs = el.find("versions");
  if (vs == el.end() || !vs->is_array()) return std::nullopt;
  ChangeRelease r;
  for (const auto& item : *vs) {
    auto v = text(item, "version");
    auto t = text(item, "text");
    if (v && t) r.versions.emplace_back(std::move(*v), std::move(*t));
  }
  auto name = text(el, "release");
  if (!name || r.versions.empty()) return std::nullopt;
  r.release = std::move(*name);
  r.dates = text(el, "dates").value_or("");
  r.lead = text(el, "lead").value_or("");
  return r;
}

}  // namespace

std::string changelog_url() {
  if (auto v = platform::env().unicode("KESTO_CHANGELOG_URL")) return *v;
  return std::string(hosts::kFileBase) + "/changelog.json";
}

std::expected<std::vector<ChangeRelease>, std::string> read_changelog(const nlohmann::json& doc) {
  if (!doc.is_object()) return std::unexpected(kBad);
  auto rs = doc.find("releases");
  if (rs == doc.end() || !rs->is_array()) return std::unexpected(kBad);
  std::vector<ChangeRelease> out;
  for (const auto& el : *rs)
    if (auto r = read_release(el)) out.push_back(std::move(*r));
  // A "releases" array in which read_release refused every element counts as bad too, so a
  // successful result holds at least one release.
  if (out.empty()) return std::unexpected(kBad);
  return out;
}

std::expected<std::vector<ChangeRelease>, std::string> fetch_changelog() {
  auto doc = get_json(changelog_url());
  // Unparsable text and a document of the wrong shape end in the same wording; other errors, such
  // as "HTTP 404", pass through unchanged.
  if (!doc) return std::unexpected(doc.error() == "Bad JSON" ? std::string(kBad) : doc.error());
  return read_changelog(*doc);
}

std::optional<WhatsNew::Outcome> WhatsNew::get(const Repaint& repaint) {
  if (!started) {
    // Set before the thread starts and left set after a failure, so repeated calls start no second
    // fetch until retry().
    started = true;
    // The worker captures the slot and the repaint callback, not `this`, so it never touches the
    // WhatsNew object itself.
    auto slot = result;
    auto work = [slot, repaint] {
      auto r = fetch_changelog();
      slot->set(r ? Outcome(std::move(*r)) : Outcome(std::move(r.error())));
      if (repaint) repaint();
    };
    try {
      platform::start_thread(work);
    } catch (const std::system_error& e) {
      // No thread: the page shows its failure wording and "Try Again" rather than a spinner.
      slot->set(Outcome(std::string(e.what())));
    }
  }
  return result->get();
}

void WhatsNew::retry() {
  // Nothing is fetched here: the next get() sees `started` cleared and begins again, returning an
  // empty result meanwhile.
  result->set(std::nullopt);
  started = false;
}

bool tv() { return platform::env().get("KESTO_TV").has_value(); }
bool phone() { return platform::env().get("KESTO_PHONE").has_value(); }

}  // namespace tulvitv::apppages
