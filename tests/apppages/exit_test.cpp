// The new program starts as the exit path's very last step, and only when the update window
// closed on a finished install.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <nlohmann/json.hpp>
#include <thread>

#include "app/app.hpp"
#include "apppages/apppages.hpp"
#include "platform/env.hpp"
#include "support/local_server.hpp"
#include "support/temp.hpp"

using namespace tulvitv;
using namespace tulvitv::apppages;
using nlohmann::json;
using tulvitv::testing::EnvGuard;
using tulvitv::testing::slurp;
using tulvitv::testing::spit;
using tulvitv::testing::TempDir;
namespace fs = std::filesystem;
namespace tt = tulvitv::testing;

TEST(ExitPath, NewProgramStartsOnlyAfterTheExitPath) {
  TempDir dir;
  EnvGuard g(platform::Env()
                 .set("KESTO_DATA", (dir / "data.json").string())
                 .set("HOME", dir.path().string())
                 .set("XDG_RUNTIME_DIR", dir.path().string()));
  // The stub copies the profile as it finds it when it starts.
  fs::path stub = dir / "stub";
  spit(stub, "#!/bin/sh\ncp '" + (dir / "data.json").string() + "' '" + (dir / "seen.tmp").string() +
                 "' && mv '" + (dir / "seen.tmp").string() + "' '" + (dir / "seen.json").string() + "'\n");
  ::chmod(stub.c_str(), 0755);

  {  // "Later", then the user closes the window: nothing starts.
    app::App a;
    a.updates.job->set(WinJob::Done{stub});
    a.on_exit();
    start_noted_program();
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_FALSE(fs::exists(dir / "seen.json"));
  }
  {  // The window closes on the finished job.
    app::App a;
    a.updates.job->set(WinJob::Done{stub});
    a.updates.close_on_done();
    a.store.ui_zoom = 1.25;
    a.saver.save(a.store);  // the last save, still with the writer
    a.on_exit();
    EXPECT_FALSE(fs::exists(dir / "seen.json"));  // on_exit itself starts nothing
    start_noted_program();
    ASSERT_TRUE(tt::eventually([&] { return fs::exists(dir / "seen.json"); }));
    auto seen = json::parse(slurp(dir / "seen.json"), nullptr, false);
    ASSERT_TRUE(seen.is_object());
    EXPECT_EQ(seen.value("ui_zoom", 0.0), 1.25);
  }
  // A program that cannot start is reported, not fatal.
  EXPECT_FALSE(start_program(dir / "absent"));
}
