#pragma once
// The pieces the Move Settings page draws with: the set of picked numbers, the phone set-up state,
// the tidier of a typed code, the texts of a failed fetch and the number grid's layout rule. The
// drawing widgets are in handoff_ui/widgets.hpp.
#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "app/kit/job.hpp"
#include "handoff/handoff.hpp"
#include "store/store.hpp"

namespace tulvitv::app::handoff_ui {

// The picked numbers, 1..72, at most six, in ascending order.
struct Picks {
  std::set<uint8_t> set;

  std::vector<uint8_t> list() const { return {set.begin(), set.end()}; }
  size_t size() const { return set.size(); }
  bool has(int n) const { return n >= 1 && n <= 255 && set.count(static_cast<uint8_t>(n)); }
  // Out of range: false. Picked: removed. Fewer than six: added. Six already: false.
  bool toggle(int n);
};

// The background jobs of the page (app/kit/job.hpp).
using SendResult = std::expected<std::string, std::string>;           // the code, or a failure text
using FetchResult = std::expected<store::Store, handoff::GetError>;  // the fetched profile
using SendSlot = kit::Job<SendResult>;
using FetchSlot = kit::Job<FetchResult>;

// The phone set-up: a fresh code and numbers shown as a link and a QR code.
struct Phone {
  std::string code;
  std::vector<uint8_t> picks;
  std::optional<std::string> note;
  FetchSlot job;

  // A new code and new numbers, no note, no job. (`new` is a keyword.)
  static Phone new_();
};

// The open step of the Move Settings page with its data.
namespace flow {
struct Choose {};
struct SendPick {
  Picks picks;
};
struct Sending {
  SendSlot job;
};
struct Sent {
  std::string code;
};
struct GetCode {
  std::string text;
};
struct GetPick {
  std::string code;
  Picks picks;
};
struct Getting {
  std::string code;
  FetchSlot job;
};
struct Confirm {
  std::unique_ptr<store::Store> profile;
};
struct Failed {
  std::string text;
};
struct Phone {
  std::unique_ptr<handoff_ui::Phone> phone;
};
}  // namespace flow
using Flow = std::variant<flow::Choose, flow::SendPick, flow::Sending, flow::Sent, flow::GetCode, flow::GetPick,
                          flow::Getting, flow::Confirm, flow::Failed, flow::Phone>;

// The QR code's side on the phone set-up step for the available height and width.
float qr_side(float avail_h, float avail_w);

// The typed code tidied: its first eight ASCII digits, grouped "1234-5678" once past four.
std::string code_field(std::string_view text);

// The text the user sees for a failed fetch.
std::string get_error(const handoff::GetError& e);

// The number grid's shape for an available width and height (the height already less the status
// line and spacing) at UI zoom `zoom`.
struct GridLayout {
  int cols = 0, rows = 0;
  float cell_w = 0, cell_h = 0;
  float gap = 0;  // between cells, in zoomed points (2 unzoomed points)
  bool operator==(const GridLayout&) const = default;
};
GridLayout grid_layout(float width, float height, float zoom);

}  // namespace tulvitv::app::handoff_ui
