#include "api/pool.hpp"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <new>
#include <thread>

#include "api/cache.hpp"
#include "api/requests.hpp"
#include "api/savedguide.hpp"
#include "http.hpp"
#include "platform/threads.hpp"
#include "sportsmatch/fetch.hpp"
#include "sharedguide/sharedguide.hpp"

namespace tulvitv::api {

SnapshotUsed SNAPSHOT_USED;
std::atomic<bool> GUIDE_ASKED{false};

namespace {

Resp::Events fetch_events() {
  auto r = sportsmatch::fetch();
  if (!r) return {std::unexpected(std::move(r.error()))};
  return {std::make_shared<const events::Schedule>(std::move(*r))};
}

// Saved guide older than this (seconds) is sent before the download.
int64_t guide_stale_after(const Account& a) { return moxu_account(a) ? 3'600 : 43'200; }

bool kind_used(Kind k) {
  std::lock_guard lk(SNAPSHOT_USED.m);
  return std::find(SNAPSHOT_USED.kinds.begin(), SNAPSHOT_USED.kinds.end(), k) !=
         SNAPSHOT_USED.kinds.end();
}

void worker(Receiver<Req> requests, Sender<Resp> replies, Repaint repaint, Ready ready) {
  // Every transfer of this worker stops once nobody can take its reply any more.
  http::CancelScope cancel(replies.gone_flag());
  auto made_ready = [&](Resp r) {
    if (auto* c = std::get_if<Resp::Catalog>(&r.v); c && ready) ready(*c);
    return r;
  };
  for (;;) {
    std::optional<Req> req = requests.recv();
    if (!req) return;  // the request channel is closed and empty
    if (replies.closed()) return;  // the owner is gone: queued requests are nobody's
    // Work that throws (memory running out on a huge answer) must neither end this worker nor
    // leave its request unanswered: the screen waiting for it would wait for ever. A saved copy
    // that cannot be made is only skipped; the request's own work answers with a failure.
    std::optional<Resp> early;
    try {
      if (auto saved = saved_first(*req)) early = made_ready(std::move(*saved));
    } catch (...) {
      early.reset();
    }
    if (early) {
      if (!replies.send(std::move(*early))) return;  // nobody receives any more
      if (repaint) repaint();
    }
    Resp failure = failed(*req, kWorkFailed);
    std::optional<Resp> reply;
    try {
      reply = made_ready(handle(std::move(*req)));
    } catch (const std::bad_alloc&) {
      reply = failed(std::move(failure), kOutOfMemory);
    } catch (...) {
      reply = std::move(failure);
    }
    if (!replies.send(std::move(*reply))) return;
    if (repaint) repaint();
  }
}

}  // namespace

Resp failed(const Req& req, std::string_view text) {
  return std::visit(
      [&](const auto& r) -> Resp {
        using T = std::decay_t<decltype(r)>;
        const auto error = std::unexpected(std::string(text));
        if constexpr (std::is_same_v<T, Req::Login>) return Resp{Resp::Login{error, r.account}};
        else if constexpr (std::is_same_v<T, Req::Guide>) return Resp{Resp::Guide{error}};
        else if constexpr (std::is_same_v<T, Req::Catalog>) return Resp{Resp::Catalog{error, r.kind, {}}};
        else if constexpr (std::is_same_v<T, Req::Details>) return Resp{Resp::Details{error, r.kind, r.id}};
        else if constexpr (std::is_same_v<T, Req::Listing>) return Resp{Resp::Listing{{}, r.stream_id}};
        else if constexpr (std::is_same_v<T, Req::SharedGuide>) return Resp{Resp::SharedGuide{}};
        else return Resp{Resp::Events{error}};
      },
      req.v);
}

Resp failed(Resp r, std::string_view text) {
  std::visit(
      [&](auto& x) {
        if constexpr (requires { x.result.error(); })
          if (!x.result) x.result.error() = std::string(text);
      },
      r.v);
  return r;
}

void reset_markers() {
  {
    std::lock_guard lk(SNAPSHOT_USED.m);
    SNAPSHOT_USED.kinds.clear();
  }
  GUIDE_ASKED.store(false);
}

std::pair<Sender<Req>, Receiver<Resp>> spawn(Repaint repaint, size_t n, Ready ready) {
  auto [req_tx, req_rx] = channel<Req>();
  auto [resp_tx, resp_rx] = channel<Resp>();
  for (size_t k = 0; k < n; ++k) {
    try {
      platform::start_thread([req_rx, resp_tx, repaint, ready] { worker(req_rx, resp_tx, repaint, ready); });
    } catch (const std::exception& e) {
      // Without its workers the program cannot talk to any provider.
      std::fprintf(stderr, "TulviTV: cannot start a provider worker: %s\n", e.what());
      std::abort();
    }
  }
  return {std::move(req_tx), std::move(resp_rx)};
}

std::optional<Resp> saved_first(const Req& req) {
  if (auto* g = std::get_if<Req::Guide>(&req.v)) {
    if (GUIDE_ASKED.load()) return std::nullopt;
    auto age = saved_guide_age(g->account);
    if (!age || *age < guide_stale_after(g->account)) return std::nullopt;
    if (auto saved = saved_guide(g->account)) return Resp{Resp::Guide{share_lists(std::move(*saved))}};
    return std::nullopt;
  }
  if (auto* c = std::get_if<Req::Catalog>(&req.v)) {
    if (kind_used(c->kind)) return std::nullopt;
    // The live request always goes to the provider, so any live snapshot is sent first; a fresh
    // film or series snapshot is the request's own answer.
    if (c->kind != Kind::Live && snapshot_fresh(c->account, c->kind)) return std::nullopt;
    auto snap = snapshot_lists(c->account, c->kind);
    if (!snap) return std::nullopt;
    return Resp{Resp::Catalog{std::move(*snap), c->kind}};
  }
  return std::nullopt;
}

Resp handle(Req req) {
  return std::visit(
      [](auto& r) -> Resp {
        using T = std::decay_t<decltype(r)>;
        if constexpr (std::is_same_v<T, Req::Login>) return Resp{login(r)};
        else if constexpr (std::is_same_v<T, Req::Guide>) return Resp{guide(r)};
        else if constexpr (std::is_same_v<T, Req::Catalog>) return Resp{catalog(r)};
        else if constexpr (std::is_same_v<T, Req::Details>) return Resp{details(r)};
        else if constexpr (std::is_same_v<T, Req::Listing>) return Resp{listing(r)};
        else if constexpr (std::is_same_v<T, Req::SharedGuide>)
          return Resp{Resp::SharedGuide{share_lists(sharedguide::get(r.pairs, r.account))}};
        else return Resp{fetch_events()};
      },
      req.v);
}

}  // namespace tulvitv::api
