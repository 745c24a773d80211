#pragma once
// Plain helpers over a channel's programmes in time order, shared by the guide's decisions and the
// screens' drawing. No toolkit: `rules.*` files include this.
#include <algorithm>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

namespace tulvitv::app::live {

// Guide helpers over a channel's programmes in start order; `P` is any record with `start` and
// `stop` in seconds since 1970 (`api::Programme`).
template <class P>
std::optional<size_t> cell_at(std::span<const P> programmes, int64_t t) {
  if (programmes.empty()) return std::nullopt;
  for (size_t i = 0; i < programmes.size(); ++i)
    if (programmes[i].start <= t && t < programmes[i].stop) return i;
  for (size_t i = 0; i < programmes.size(); ++i)
    if (programmes[i].start > t) return i;
  return programmes.size() - 1;
}
template <class P>
std::optional<int64_t> edge_step(std::span<const P> programmes, const P& current,
                                 int64_t window_start, int64_t window_end, bool forward) {
  if (forward) {
    if (current.stop <= window_end)
      for (const P& p : programmes)
        if (p.start >= current.stop) return p.start;
    return current.start;
  }
  if (programmes.empty() || programmes.front().start >= window_start) return std::nullopt;
  if (current.start < window_start) return current.start;
  for (size_t i = programmes.size(); i-- > 0;)
    if (programmes[i].stop <= current.start) return programmes[i].start;
  return current.start;
}
// How far a programme has run at `now` (seconds), 0..1; never divides by zero.
template <class P>
float frac_of(const P& p, int64_t now) {
  const double len = static_cast<double>(std::max<int64_t>(p.stop - p.start, 1));
  return static_cast<float>(std::clamp((now - p.start) / len, 0.0, 1.0));
}
// The current UTC second.
inline int64_t now_secs() {
  using namespace std::chrono;
  return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count() / 1000;
}
template <class P>
float frac_of(const P& p) {
  return frac_of(p, now_secs());
}

}  // namespace tulvitv::app::live
