#include <SDL.h>

#include <chrono>
#include <clocale>
#include <cstdio>
#include <csignal>
#include <string>
#include <vector>

#include "app/app.hpp"
#include "app/cmdline.hpp"
#include "app/window.hpp"
#include "http.hpp"
#include "mpv/api.hpp"
#include "mpv/video.hpp"
#include "apppages/apppages.hpp"
#include "platform/dirs.hpp"
#include "platform/env.hpp"
#include "platform/threads.hpp"
#include "store/store.hpp"
#include "tulvitv.hpp"

namespace tulvitv {

namespace {

// What a second copy started on a profile already open says before it ends.
constexpr const char* ALREADY_OPEN =
    "TulviTV is already open with this profile. Switch to the open window, or close it and start TulviTV again.";

// How long a version started by an update waits for the one it replaces to close.
constexpr auto UPDATE_HANDOVER = std::chrono::seconds(60);

}  // namespace

int desktop_main(int argc, char** argv) {
  // The player engine refuses to start under any other numeric locale, and a write to a closed
  // socket must come back as an error rather than end the process.
  std::setlocale(LC_NUMERIC, "C");
  std::signal(SIGPIPE, SIG_IGN);
  // curl and the TLS library are set up here, on the main thread, before any other thread runs.
  http::global_init();
  platform::Env env = platform::Env::capture();

  // The command line.
  std::vector<std::string> args(argv, argv + argc);
  app::CommandLine cl = app::parse_command_line(args);
  // Neither asks for the program: both end before the profile, any folder or any file is touched.
  if (cl.help) {
    std::fwrite(app::usage_text().data(), 1, app::usage_text().size(), stdout);
    return 0;
  }
  if (cl.unknown) {
    std::fprintf(stderr, "tulvitv: unknown option \"%s\" (tulvitv --help lists the options)\n", cl.unknown->c_str());
    return 2;
  }

  // The demo's profile path becomes the program's own `KESTO_DATA` value (never a setenv),
  // decided here while no other thread runs; a `KESTO_DATA` already set is kept.
  if (cl.demo && !env.get("KESTO_DATA"))
    if (auto d = app::demo_dir()) env.set("KESTO_DATA", (*d / "data.json").string());
  // A version started by an update (see apppages::start_program) knows it by this variable, which
  // goes no further than this process.
  const bool after_update = env.get(std::string(apppages::AFTER_UPDATE)).has_value();
  env.unset(std::string(apppages::AFTER_UPDATE));
  platform::set_env(std::move(env));

  // One copy of the program per profile: this one claims the profile before reading it and keeps
  // the claim until the process has ended, its last save, file and the phone remote's port
  // included. A second copy changes nothing and ends, saying why; a version started by an update
  // waits for the one it replaces to close. A lock file that is a link or a folder stops it too,
  // saying so: the profile's own lock is the one every copy meets, whatever its environment. A
  // lock that cannot be had where nothing can be written (a read-only folder) does not stop the
  // program: its saves fail on their own.
  if (auto claim = store::claim(store::path(), after_update ? UPDATE_HANDOVER : std::chrono::seconds(0))) {
    claim->keep_until_exit();
  } else if (claim.error().kind != store::ClaimFailure::Failed) {
    const std::string why = claim.error().kind == store::ClaimFailure::Held
                                ? std::string(ALREADY_OPEN)
                                : store::unusable_lock_text(claim.error().lock);
    std::fprintf(stderr, "%s\n", why.c_str());
    // A check run never waits for a person.
    if (!cl.screenshot) SDL_ShowSimpleMessageBox(SDL_MESSAGEBOX_INFORMATION, "TulviTV", why.c_str(), nullptr);
    return 1;
  }

  // The leftovers of a self-update beside the program file, once this copy is the one that runs.
  // They belong to the program file, not to the profile: a copy on another profile beside one that
  // is downloading or swapping in an update finds the update lock held and leaves them whole.
  apppages::clean_after_update();

  // Window options.
  app::WindowOptions wo;
  if (cl.size) {
    wo.inner = wo.min_inner = *cl.size;
    wo.size_given = true;
  }
  if (cl.screenshot) {
    // A check run starts with empty toolkit memory and keeps it out of the user's own.
    wo.check = true;
    if (auto d = app::demo_dir()) {
      wo.gui_state = *d / "check-window.ini";
      std::error_code ec;
      std::filesystem::remove(*wo.gui_state, ec);
    }
  } else if (auto local = platform::local_dir()) {
    std::error_code ec;
    std::filesystem::create_directories(*local / "TulviTV", ec);
    wo.gui_state = *local / "TulviTV" / "window.ini";
  }

  // The player's library (with its decoders, tens of MiB to map and relocate) loads, on a thread,
  // once the user first does something: a program left at rest never maps it, and the start does
  // not pay for it. A frame that wants it earlier starts the load itself, finds it not ready yet
  // (no preview shows) and is drawn again when it is; a play asked for waits for it.
  wo.after_first_input = [] { mpv::load_ahead(app::request_repaint); };
  // Run, with the creator of the application object.
  app::StartOptions so{cl.screenshot, cl.demo, cl.screen, cl.plays, cl.demo_if_new};
  const int status = app::run_window(wo, [&]() {
    app::App a = app::App::create(so);
    a.set_check(cl.script, cl.frames);
    return a;
  });

  // The exit path. The application is gone: its saves were flushed by `on_exit`, and dropping
  // its channels stopped the provider workers' transfers. The players' shutdown threads finish
  // their teardown; then every other thread of ours is asked to stop (transfers, picture and
  // logo workers) and joined. Only when one of them outlives the wait does the process end here
  // without its static destructors, so that none of them runs under a live thread.
  mpv::wait_shutdowns(std::chrono::seconds(5));
  platform::end_threads_or_exit(status, std::chrono::seconds(3));
  return status;
}

}  // namespace tulvitv
