// Switching accounts on the UI thread: `use_account` with 200,000 Live channels loaded while the
// old pool's workers wait on a provider that answers slowly. Goal: under 16 ms (one frame).
#include <benchmark/benchmark.h>

#include <memory>

#include "app/app.hpp"
#include "fake_provider.hpp"
#include "platform/env.hpp"
#include "support/temp.hpp"

namespace app = tulvitv::app;
namespace api = tulvitv::api;
namespace store = tulvitv::store;
using tulvitv::testing::EnvGuard;
using tulvitv::testing::TempDir;

namespace {

void BM_UseAccountWithSlowOldPool(benchmark::State& state) {
  TempDir dir;
  EnvGuard env(tulvitv::testing::home_env(dir));
  tulvitv::fake::Config c;
  c.slow_ms = 3000;
  tulvitv::fake::Server slow(c);
  if (slow.start() <= 0) {
    state.SkipWithError("no local provider");
    return;
  }
  const api::Account one{slow.base(), "user", "pass"}, two{slow.base(), "other", "pass"};
  app::App a;
  a.store.sign_in(one);
  a.store.sign_in(two);
  std::vector<api::Item> items(200'000);
  for (size_t k = 0; k < items.size(); ++k) {
    items[k].id = static_cast<int64_t>(k + 1);
    items[k].name = "Channel number " + std::to_string(k + 1);
    items[k].category_id = std::to_string(1 + k % 20);
  }
  app::Gui gui;
  bool to_one = true;
  for (auto _ : state) {
    state.PauseTiming();
    a.catalog.catalogs[api::Kind::Live].fill({{"1", "News"}}, items);
    a.start_pool();
    // The old pool's workers are busy with answers that take seconds.
    for (int i = 0; i < 12; ++i) a.send({api::Req::Catalog{to_one ? two : one, api::Kind::Live}});
    state.ResumeTiming();
    a.use_account(gui, to_one ? one : two);
    to_one = !to_one;
  }
  a.flush_saves();
}
BENCHMARK(BM_UseAccountWithSlowOldPool)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace
