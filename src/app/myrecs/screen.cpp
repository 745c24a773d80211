// The application's side of the recorder and the download queue: which folder they are built on,
// the demo's own pair, and the per-frame hand-over of the padding and the accounts.
#include "app/app.hpp"

namespace tulvitv::app {
namespace {

// The system's disk, clocks and threads, with repaint requests that reach the window.
std::shared_ptr<const localrec::Seams> app_seams() {
  static const auto s = [] {
    auto p = std::make_shared<localrec::Seams>(*localrec::Seams::system());
    p->repaint = [] { request_repaint(); };
    return std::shared_ptr<const localrec::Seams>(p);
  }();
  return s;
}

}  // namespace

// The recorder on the demo folder (none without one).
std::optional<localrec::Recorder> App::demo_recorder() {
  auto dir = demo_dir();
  if (!dir) return std::nullopt;
  return localrec::Recorder(*dir, app_seams());
}

std::optional<localrec::Downloads> App::demo_downloads() {
  auto dir = demo_dir();
  if (!dir) return std::nullopt;
  return localrec::Downloads(*dir, app_seams());
}

// Start-up: the recorder on the storage root, the demo folder, or the custom folder.
void App::build_recorder() {
  // Demo and check runs never touch the user's recordings or downloads.
  if (shell.demo || check.screenshot) {
    recs.recorder = demo_recorder();
    recs.downloads = demo_downloads();
  } else {
    const auto root = localrec::root();
    recs.recorder.emplace(root, app_seams());
    recs.downloads.emplace(root, app_seams());
  }
}

void App::recordings_tick(Gui& gui) {
  if (recs.recorder) {
    recs.recorder->early = static_cast<int64_t>(store.rec_early_mins) * 60'000;
    recs.recorder->late = static_cast<int64_t>(store.rec_late_mins) * 60'000;
    std::vector<api::Account> saved;
    saved.reserve(store.providers.size());
    for (const auto& p : store.providers) saved.push_back(p.account);
    recs.recorder->tick(account(), saved);
    // The schedules are checked about once a second, so while one waits or a capture runs a frame
    // is wanted at least that often. With neither, an idle window may sleep: nothing can fall due,
    // and a capture that ends asks for its own frame.
    bool waiting = recs.recorder->active().has_value();
    if (!waiting)
      for (const auto& s : recs.recorder->schedules())
        if (s.status == localrec::scheduled()) {
          waiting = true;
          break;
        }
    if (waiting) gui.repaint_after(1.0);
  }
  // The download queue's step follows the recorder's; a running transfer's progress is shown
  // twice a second.
  if (recs.downloads && recs.downloads->tick(account())) gui.repaint_after(0.5);
}

}  // namespace tulvitv::app
