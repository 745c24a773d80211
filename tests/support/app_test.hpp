#pragma once
// The base of the tests that drive the whole application headless: a throw-away profile in its own
// folder, a toolkit context without a window (frames go through `FrameDriver`), and an application
// with no worker pool, so requests stay in the outbox where a test can count them.
#include <gtest/gtest.h>
#include <imgui.h>

#include <memory>

#include "app/app.hpp"
#include "app/look/fonts.hpp"
#include "platform/env.hpp"
#include "support/frames.hpp"
#include "support/temp.hpp"
#include "app/kit/controls.hpp"

namespace tulvitv::testing {

class AppTest : public ::testing::Test {
 protected:
  TempDir dir;
  std::unique_ptr<EnvGuard> env;
  app::App app;
  FrameDriver driver;

  // Settings a fixture adds to the process environment before the application starts.
  virtual void extra_env(platform::Env&) {}

  // `KESTO_DATA` in the test's folder plus `extra_env`, the context, and the application created and
  // attached with its fonts ready, its request and reply lines cut and the tour seen.
  void start_app() {
    platform::Env e;
    e.set("KESTO_DATA", (dir / "data.json").string());
    extra_env(e);
    env = std::make_unique<EnvGuard>(e);
    FrameDriver::create_context();
    app = app::App::create({});
    app.attach_gui();
    app::look::prepare_fonts();
    app.requests.reset();
    app.replies.reset();
    app.store.tour_seen = true;
  }
};

}  // namespace tulvitv::testing
