// The first-run step's location lookup and its one-shot channel.
#include "app/firstrun/step.hpp"

#include <nlohmann/json.hpp>

#include <chrono>
#include <system_error>
#include <thread>

#include "app/firstrun/rules.hpp"
#include "http.hpp"
#include "platform/env.hpp"
#include "platform/threads.hpp"

namespace tulvitv::app::firstrun {

GeoSender::~GeoSender() {
  if (!slot_) return;
  std::lock_guard lk(slot_->lock);
  slot_->sender_gone = true;
}

void GeoSender::send(std::optional<size_t> market) {
  if (!slot_) return;
  std::lock_guard lk(slot_->lock);
  if (!slot_->answer) slot_->answer = market;
}

GeoReceiver::Poll GeoReceiver::poll() {
  std::lock_guard lk(slot_->lock);
  if (slot_->answer) return Poll{State::Answered, *slot_->answer};
  return Poll{slot_->sender_gone ? State::Closed : State::Waiting, std::nullopt};
}

namespace {

// A key of the answer as text: strings as they are, numbers as JSON writes them, else empty.
std::string key_text(const nlohmann::json& doc, const char* key) {
  if (!doc.is_object()) return {};
  auto it = doc.find(key);
  if (it == doc.end()) return {};
  if (it->is_string()) return it->get<std::string>();
  if (it->is_number()) return it->dump();
  return {};
}

std::string geo_address() {
  if (auto v = platform::env().unicode("KESTO_GEO_URL")) return *v;
  return std::string(default_geo_endpoint);
}

}  // namespace

std::optional<size_t> read_geo(std::string_view body) {
  const auto doc = nlohmann::json::parse(body, nullptr, false);
  if (doc.is_discarded()) return std::nullopt;
  return market_for(key_text(doc, "metroCode"), key_text(doc, "city"));
}

std::optional<size_t> fetch_geo(const std::string& address) {
  using clock = std::chrono::steady_clock;
  const auto deadline = clock::now() + std::chrono::milliseconds(GEO_TIMEOUT_MS);
  http::Request req;
  req.url = address;
  req.connect_timeout = std::chrono::milliseconds(GEO_TIMEOUT_MS);
  req.read_timeout = std::chrono::milliseconds(GEO_TIMEOUT_MS);
  req.max_body = 64 * 1024;  // a two-key object; anything larger is not an answer
  req.max_redirects = 2;
  // A body that trickles in past the limit ends the call like a silent one.
  bool late = false;
  std::string body;
  req.on_body = [&](std::string_view chunk) {
    if (clock::now() > deadline) {
      late = true;
      return false;
    }
    body.append(chunk);
    return true;
  };
  const auto r = http::perform(req);
  if (!r || late || r->status < 200 || r->status >= 300 || clock::now() > deadline) return std::nullopt;
  return read_geo(body);
}

std::optional<GeoReceiver> ask_geo(bool demo, std::function<void()> repaint) {
  auto slot = std::make_shared<GeoSlot>();
  GeoReceiver rx(slot);
  GeoSender tx(slot);
  if (auto given = platform::env().unicode("KESTO_GEO")) {
    tx.send(read_geo(*given));
    return rx;
  }
  if (demo) return std::nullopt;
  try {
    // The sender is move-only; the thread's body must be copyable.
    auto out = std::make_shared<GeoSender>(std::move(tx));
    platform::start_thread([out, address = geo_address(), repaint = std::move(repaint)]() mutable {
      out->send(fetch_geo(address));
      // An abandoned step no longer reads the slot; the send then goes nowhere.
      if (repaint) repaint();
    });
  } catch (const std::system_error&) {
    // No thread: the channel closes unanswered and the national proposal stays.
  }
  return rx;
}

}  // namespace tulvitv::app::firstrun
