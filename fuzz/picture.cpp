// Picture sniffing, header reading, shrinking and decoding on arbitrary bytes, with the decoder's
// pixel cap in force: never a crash, never a decode past the cap.
#include <cstdint>
#include <cstdlib>
#include <span>

#include "piccache.hpp"

using namespace tulvitv::piccache;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::span<const uint8_t> bytes(data, size);
  (void)sniff(bytes);
  auto dims = dimensions(bytes);
  if (auto rgba = decode(bytes)) {
    if (static_cast<uint64_t>(rgba->w) * rgba->h > max_pixels) std::abort();
    if (rgba->pixels.size() != static_cast<size_t>(rgba->w) * rgba->h * 4) std::abort();
  }
  if (size > 0) {
    Fit fit = static_cast<Fit>(data[size - 1] % 3);
    if (auto small = shrink(bytes, fit)) {
      if (!decode(*small)) std::abort();
    }
  }
  (void)dims;
  return 0;
}
