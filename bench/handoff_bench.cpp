// The settings hand-off: one key derivation (time, and the memory it asks for), and a send and a
// get through a relay on 127.0.0.1.
//
// Goal: one derivation under 100 ms, so that Send and Get each answer within a second.
#include <benchmark/benchmark.h>
#include <httplib.h>
#include <sys/resource.h>

#include <map>
#include <mutex>
#include <nlohmann/json.hpp>
#include <thread>

#include "handoff/handoff.hpp"
#include "platform/env.hpp"
#include "store/store.hpp"

namespace {

using namespace tulvitv;

// The same picks go into the key derivation, the send and the get. The first benchmark derives
// keys from a new code each pass; the second runs a small relay on its own thread, points the
// environment at it, and passes the code from each send to the get that follows.
const std::vector<uint8_t> PICKS = {1, 5, 9, 33, 40, 72};

// Linux gives ru_maxrss in KiB, hence the division. It is the highest point of the whole process
// so far and never falls, so earlier benchmarks in the same run count too.
double max_rss_mib() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  return static_cast<double>(u.ru_maxrss) / 1024.0;
}

void BM_HandoffKeys(benchmark::State& state) {
  int i = 0;
  for (auto _ : state) {
    char code[9];
    std::snprintf(code, sizeof code, "%08d", i++);
    benchmark::DoNotOptimize(handoff::keys(PICKS, code));
  }
  // Argon2id's own memory: 19,456 KiB a run, allocated and freed inside the call.
  state.counters["argon2_mib"] = 19456.0 / 1024.0;
  state.counters["max_rss_mib"] = max_rss_mib();
}
BENCHMARK(BM_HandoffKeys)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_HandoffSendAndGet(benchmark::State& state) {
  httplib::Server srv;
  // The server answers on threads of its own, so both handlers lock before touching the boxes.
  std::mutex m;
  std::map<std::string, std::string> boxes;
  srv.Put(R"(/handoff/(\d+))", [&](const httplib::Request& req, httplib::Response& res) {
    std::lock_guard lk(m);
    boxes[req.matches[1]] = nlohmann::json::parse(req.body)["box"];
    res.status = 201;
  });
  // A box can be opened once: it is erased after its text is copied into the reply, and a second
  // open gets 404.
  srv.Post(R"(/handoff/(\d+)/open)", [&](const httplib::Request& req, httplib::Response& res) {
    std::lock_guard lk(m);
    auto it = boxes.find(req.matches[1]);
    if (it == boxes.end()) {
      res.status = 404;
      return;
    }
    res.set_content(nlohmann::json{{"box", it->second}}.dump(), "application/json");
    boxes.erase(it);
  });
  int port = srv.bind_to_any_port("127.0.0.1");
  std::thread t([&] { srv.listen_after_bind(); });
  while (!srv.is_running()) std::this_thread::yield();
  const platform::Env saved = platform::env();
  platform::Env e = saved;
  e.set("KESTO_HANDOFF", "http://127.0.0.1:" + std::to_string(port) + "/handoff");
  platform::set_env(e);

  store::Store profile = store::Store::default_();
  profile.account = api::Account{"http://provider.example", "user", "password"};
  for (int i = 0; i < 500; ++i) profile.searches.push_back("search " + std::to_string(i));
  const store::Store current = store::Store::default_();
  for (auto _ : state) {
    auto code = handoff::send(profile, PICKS);
    if (!code) {
      // Leaves the loop but not the function, so the environment is still restored and the server
      // thread joined.
      state.SkipWithError(code.error().c_str());
      break;
    }
    auto got = handoff::get(*code, PICKS, current);
    if (!got) {
      state.SkipWithError("get failed");
      break;
    }
  }
  platform::set_env(saved);
  // listen_after_bind returns only once the server stops, so stop has to come before join.
  srv.stop();
  t.join();
}
BENCHMARK(BM_HandoffSendAndGet)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
