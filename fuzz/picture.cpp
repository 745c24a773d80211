// Picture sniffing, header reading, shrinking and decoding on arbitrary bytes, with the decoder's
// pixel cap in force: never a crash, never a decode past the cap. The PNG fast path answers as
// stb_image does wherever it answers.
#include <cstdint>
#include <cstdlib>
#include <span>

#include "piccache/piccache.hpp"
#include "piccache/png.hpp"
#include "piccache/png_reference.hpp"

using namespace tulvitv::piccache;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::span<const uint8_t> bytes(data, size);
  (void)sniff(bytes);
  auto dims = dimensions(bytes);
  // Decoding a picture near the pixel cap is bounded but slow under the sanitizers (hundreds of
  // megabytes to fill); the cap itself is covered by the unit tests. Keep each input quick.
  if (dims && static_cast<uint64_t>(dims->w) * dims->h > 2'000'000) return 0;
  if (dims && within_limits(*dims) && sniff(bytes) == Format::Png) {
    if (!tulvitv::testing::agrees_with_stb(png::decode_fast(bytes), tulvitv::testing::stb_png(bytes))) std::abort();
  }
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
  return 0;
}
