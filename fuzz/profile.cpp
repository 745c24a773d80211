// The profile reader on arbitrary bytes: it never crashes, and whatever it accepts writes back,
// in both forms, to a document that reads equal.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "store/store.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view bytes(reinterpret_cast<const char*>(data), size);
  auto doc = tulvitv::store::Store::deserialize(bytes);
  if (!doc) return 0;
  auto compact = tulvitv::store::Store::deserialize(doc->serialize());
  auto pretty = tulvitv::store::Store::deserialize(doc->pretty());
  if (!compact || !pretty) std::abort();
  // The reader accepts only valid UTF-8 and finite floats, so writing loses nothing.
  if (!(*compact == *doc) || !(*pretty == *doc)) std::abort();
  return 0;
}
