// The end of an update: once the install job has started the new version, this copy closes in the
// next frame, whatever shows, so that the two never run on one profile for longer than a frame.
#include <gtest/gtest.h>

#include "apppages/apppages.hpp"
#include "support/app_test.hpp"

using tulvitv::apppages::Check;
using tulvitv::apppages::WinJob;

class UpdateDone : public tulvitv::testing::AppTest {};

// On the sign-in screen and on another, with the update window dismissed (the check back to
// Idle).
TEST_F(UpdateDone, TheWindowClosesInTheNextFrameWhateverShows) {
  start_app();
  for (auto screen : {tulvitv::app::Screen::Login, tulvitv::app::Screen::Settings}) {
    SCOPED_TRACE(int(screen));
    app.shell.screen = screen;
    app.app_pages.updates.check->set(Check::Idle{});
    app.app_pages.updates.job->set(WinJob::Idle{});
    EXPECT_FALSE(driver.frame(app).close);
    app.app_pages.updates.job->set(WinJob::Done{"/opt/tulvitv/tulvitv"});
    EXPECT_TRUE(driver.frame(app).close);
  }
}
