#pragma once
// The first-run step's state and its location lookup. No window here: the App drives the step
// (app/firstrun/screen.cpp) and draws it (app/firstrun/panel.cpp).
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace tulvitv::app::firstrun {

// The maker's location service, used when `KESTO_GEO_URL` is not set (a placeholder of the maker's
// web host). It answers a JSON object with "metroCode" and "city".
inline constexpr std::string_view default_geo_endpoint = "https://tulvitv.tv/geo";
// The whole lookup's limit, in milliseconds.
inline constexpr int GEO_TIMEOUT_MS = 5000;

// A one-shot channel carrying one optional market index from the lookup thread to the UI thread.
struct GeoSlot {
  std::mutex lock;
  std::optional<std::optional<size_t>> answer;
  bool sender_gone = false;
};

// The sending end: sends at most once; when it goes without sending, the receiver sees the
// channel closed.
class GeoSender {
 public:
  explicit GeoSender(std::shared_ptr<GeoSlot> slot) : slot_(std::move(slot)) {}
  GeoSender(GeoSender&&) = default;
  GeoSender& operator=(GeoSender&&) = default;
  ~GeoSender();
  void send(std::optional<size_t> market);

 private:
  std::shared_ptr<GeoSlot> slot_;
};

// The receiving end, polled once per frame without waiting.
class GeoReceiver {
 public:
  explicit GeoReceiver(std::shared_ptr<GeoSlot> slot) : slot_(std::move(slot)) {}
  enum class State { Waiting, Answered, Closed };
  struct Poll {
    State state = State::Waiting;
    std::optional<size_t> market;  // with Answered
  };
  Poll poll();

 private:
  std::shared_ptr<GeoSlot> slot_;
};

// The step while it is pending or showing; `App::firstrun` holds it as an optional.
struct FirstRun {
  std::optional<size_t> market;               // market of the current proposal
  std::optional<GeoReceiver> geo;             // the lookup in progress
  std::vector<int64_t> ids;                   // proposed channels, in proposal order
  std::optional<std::vector<size_t>> markets;  // the "Your area" list, made on its first opening
  std::set<int64_t> ticked;                   // starred channels; survives every re-proposal
  bool started = false;                       // lookup started and first proposal made
  bool any_local = false;                     // a proposed channel is a local station
};

// What the user asked of the panel in one frame; the step acts on it after drawing.
struct Asks {
  std::optional<int64_t> toggle;   // star or unstar this channel
  bool open_menu = false;          // "Not Your Area?" was activated
  std::optional<size_t> chosen;    // a market index picked in "Your area"
  bool done = false;
  bool skip = false;
  uint32_t menu_owner = 0;         // the "Not Your Area?" button's widget id; 0 when not drawn
};

// The market a location answer names: "metroCode" and "city" read as texts (a number as the
// decimal text JSON writes for it; any other type or a missing key as an empty text). None for a
// body that is not a JSON object.
std::optional<size_t> read_geo(std::string_view body);
// Asks the location service at `address` (GET, 5 s for the whole request); none on any failure.
std::optional<size_t> fetch_geo(const std::string& address);
// Starts the market lookup: `KESTO_GEO`'s value answers at once when set; else, outside demo mode,
// one background thread asks the service (`KESTO_GEO_URL`, else the default). None in demo mode
// without `KESTO_GEO`. `repaint` is called from the thread once the answer is sent.
std::optional<GeoReceiver> ask_geo(bool demo, std::function<void()> repaint = {});

}  // namespace tulvitv::app::firstrun
