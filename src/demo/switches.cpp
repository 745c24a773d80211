// The demo switches and settings: read from the process's settings value, never from the live
// environment, and (but for the demo's own content) only in demo mode.
#include <fmt/format.h>

#include "demo/demo.hpp"
#include "platform/env.hpp"

namespace tulvitv::demo {

std::optional<int64_t> parse_i64(std::string_view s) {
  size_t i = 0;
  bool neg = false;
  if (i < s.size() && (s[i] == '+' || s[i] == '-')) neg = s[i++] == '-';
  if (i == s.size()) return std::nullopt;
  // Accumulated as a negative number, which reaches INT64_MIN.
  int64_t v = 0;
  for (; i < s.size(); ++i) {
    char c = s[i];
    if (c < '0' || c > '9') return std::nullopt;
    if (__builtin_mul_overflow(v, 10, &v) || __builtin_sub_overflow(v, c - '0', &v)) return std::nullopt;
  }
  if (neg) return v;
  if (v == INT64_MIN) return std::nullopt;
  return -v;
}

int64_t first_use(int64_t now_secs, const std::optional<std::string>& days) {
  if (!days) return now_secs;
  auto n = parse_i64(*days);
  if (!n) return now_secs;
  // N × 86,400 and the difference saturate at the 64-bit range rather than wrap.
  int64_t back;
  if (__builtin_mul_overflow(*n, int64_t{86'400}, &back)) back = *n < 0 ? INT64_MIN : INT64_MAX;
  int64_t r;
  if (__builtin_sub_overflow(now_secs, back, &r)) r = back < 0 ? INT64_MAX : INT64_MIN;
  return r;
}

api::Account account(std::optional<size_t> index) {
  api::Account a;
  // Hosts under ".invalid" never resolve, so a demo login can never reach any server.
  a.server = index ? fmt::format("http://demo-{}.tulvitv.invalid", *index) : "http://demo.tulvitv.invalid";
  a.username = "demo";
  auto pw = platform::env().nonempty("KESTO_DEMO_PASSWORD");
  a.password = pw ? *pw : "demo";
  return a;
}

std::string pin() {
  auto p = platform::env().nonempty("KESTO_DEMO_PIN");
  return p ? *p : "3957";
}

std::vector<int64_t> multiscreen_ids(std::string_view text) {
  std::vector<int64_t> out;
  size_t b = 0;
  while (true) {
    size_t e = text.find(',', b);
    if (auto v = parse_i64(text.substr(b, e == std::string_view::npos ? std::string_view::npos : e - b)))
      out.push_back(*v);
    if (e == std::string_view::npos) break;
    b = e + 1;
  }
  return out;
}

std::vector<std::string> provider_names(std::string_view text) {
  std::vector<std::string> out;
  size_t b = 0;
  while (true) {
    size_t e = text.find(',', b);
    if (e == std::string_view::npos) {
      out.emplace_back(text.substr(b));
      break;
    }
    out.emplace_back(text.substr(b, e - b));
    b = e + 1;
  }
  return out;
}

VodSwitch no_vod(const std::optional<std::string>& value) {
  if (!value) return {};
  return {*value == "series", *value == "movies"};
}

std::string stream(bool demo, int64_t id, const std::string& url) {
  if (!demo) return url;
  const auto& env = platform::env();
  if (auto v = env.unicode(fmt::format("KESTO_STREAM_{}", id))) return *v;
  if (auto v = env.unicode("KESTO_STREAM")) return *v;
  return url;
}

std::optional<std::string> alert_title(bool demo) {
  if (!demo) return std::nullopt;
  return platform::env().unicode("KESTO_ALERT");
}

std::optional<std::string> preview_url(bool demo) {
  if (!demo) return std::nullopt;
  return platform::env().unicode("KESTO_PREVIEW");
}

std::optional<int64_t> sleep_secs(bool demo) {
  if (!demo) return std::nullopt;
  auto v = platform::env().unicode("KESTO_SLEEP_SECS");
  return v ? parse_i64(*v) : std::nullopt;
}

std::optional<std::string> pair_code(bool demo) {
  if (!demo) return std::nullopt;
  return platform::env().unicode("KESTO_PAIR_CODE");
}

}  // namespace tulvitv::demo
