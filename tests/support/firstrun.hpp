#pragma once
// A first-run step that shows at once and stays put: a Live catalogue of one channel and a step
// already started on it, so no location lookup runs. For tests that want a screen without the top
// bar and its clock.
#include "app/app.hpp"

namespace tulvitv::testing {

inline void show_first_run(app::App& a) {
  api::Item cnn;
  cnn.id = 1;
  cnn.name = "CNN";
  a.catalog.catalogs[api::Kind::Live].fill({}, {cnn});
  a.catalog.catalogs[api::Kind::Live].loading = false;
  a.first_run.firstrun.emplace();
  a.first_run.firstrun->started = true;
  a.first_run.firstrun->ids = {1};
}

}  // namespace tulvitv::testing
