#pragma once
// The PNG reader of the picture codec: a fast path for the common forms (8-bit, not interlaced,
// grey, grey + alpha, RGB, RGBA and paletted) that inflates with zlib straight into the rows it
// needs and writes RGBA once, and stb_image for every other form. Both give the same pixels and
// the same verdicts, byte for byte; the tests and the picture fuzz target hold the two side by side.
#include <cstdint>
#include <span>
#include <vector>

namespace tulvitv::piccache::png {

struct Picture {
  uint32_t w = 0, h = 0;
  // As stb_image counts them: a transparency chunk adds an alpha channel to grey, RGB and
  // paletted files.
  int file_channels = 0;
  std::vector<uint8_t> rgba;  // w × h × 4, rows top to bottom
};

enum class Verdict {
  Decoded,
  Refused,    // stb_image (or the inflate bound before it) refuses these bytes too
  Elsewhere,  // not a form the fast path reads: stb_image decides
};

struct Fast {
  Verdict verdict = Verdict::Elsewhere;
  Picture picture;  // with Decoded only
};

// The fast path alone, on bytes whose header already passed `within_limits`.
Fast decode_fast(std::span<const uint8_t> bytes);

// Image data that inflates to more than its header allows is refused before stb_image sees it:
// stb grows its buffer for as long as the stream goes on. True for bytes that are no PNG.
bool data_fits(std::span<const uint8_t> bytes);

}  // namespace tulvitv::piccache::png
