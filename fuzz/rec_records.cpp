// The readers of the recordings folder's files on arbitrary bytes (a shared folder's files are
// outside input): they never crash, every id they accept stays inside the folder, and whatever
// they accept writes back to bytes that read equal.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "localrec/records.hpp"

using namespace tulvitv::localrec;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view bytes(reinterpret_cast<const char*>(data), size);
  if (auto r = read_recording(bytes)) {
    if (!safe_id(r->id)) std::abort();
    auto back = read_recording(to_json(*r));
    if (!back || !(*back == *r)) std::abort();
  }
  if (auto s = read_schedules(bytes)) {
    for (const auto& x : *s)
      if (!safe_id(x.id)) std::abort();
    auto back = read_schedules(to_json(*s));
    if (!back || !(*back == *s)) std::abort();
  }
  if (auto d = read_downloads(bytes)) {
    for (const auto& x : *d)
      if (!safe_id(x.id)) std::abort();
    auto back = read_downloads(to_json(*d));
    if (!back || !(*back == *d)) std::abort();
  }
  return 0;
}
