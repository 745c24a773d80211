// The PNG fast path. stb_image decides what a PNG is worth (see png.hpp): this reader takes only
// forms whose every rule it repeats exactly, and leaves the rest to stb — never a picture stb
// would read differently. What it repeats of stb's reader (v2.27, the system's):
//  - chunks: the first is IHDR; PLTE at most 256 entries in whole triples; tRNS before the image
//    data, no longer than the palette (paletted) or one 16-bit sample per channel (grey, RGB), of
//    which stb keeps the low byte; an unknown critical chunk fails; CRCs are not checked; nothing
//    after IEND is read.
//  - image data: the IDAT chunks form one zlib stream; more data than the image needs is allowed,
//    less fails, and so does a row whose filter byte is above 4. Rows above the first are filtered
//    as PNG defines; the first sees zeros above it.
//  - output: RGBA; a grey or RGB colour key (tRNS) makes matching pixels transparent and counts as
//    one more file channel, as does a palette transparency chunk.
// zlib is stricter than stb's inflater (window sizes, code lengths, code sets), so a stream zlib
// inflates in full inflates the same for stb; anything zlib refuses, or a stream cut short, goes
// to stb, which reads past the end of its data as zeros.
#include "piccache/png.hpp"

#include <zlib.h>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include <algorithm>
#include <array>
#include <cstring>
#include <cstdlib>
#include <memory>
#include <optional>

namespace tulvitv::piccache::png {

namespace {

constexpr uint8_t kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};

uint32_t be32(const uint8_t* p) {
  return (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | uint32_t(p[3]);
}

bool is(const uint8_t* type, const char (&name)[5]) { return std::memcmp(type, name, 4) == 0; }

bool has_signature(std::span<const uint8_t> b) {
  return b.size() >= 8 && std::memcmp(b.data(), kSignature, 8) == 0;
}

// Bytes of inflated image data that the header allows at most, as `data_fits` counts them: every
// row starts with a filter byte, and interlacing adds at most one row per pass.
uint64_t data_limit(uint64_t w, uint64_t h, uint64_t channels, uint64_t bits) {
  uint64_t row = (w * channels * bits + 7) / 8 + 1;
  return row * (h + 7) + 7 * (h + 7);
}

using Stream = std::unique_ptr<z_stream, int (*)(z_stream*)>;

// What the chunk walk found: the header, palette and colour key, and where the image data starts.
struct Layout {
  uint32_t w = 0, h = 0;
  uint8_t colour = 0;
  int channels = 0;  // samples per pixel in the file
  std::array<uint32_t, 256> palette{};  // RGBA bytes in memory order
  uint32_t palette_len = 0;
  bool transparency = false;
  uint8_t key[3] = {0, 0, 0};  // the colour key of grey and RGB files
  size_t first_idat = 0;
};

uint32_t rgba_word(uint8_t r, uint8_t g, uint8_t b, uint8_t a) {
  const uint8_t px[4] = {r, g, b, a};
  uint32_t w;
  std::memcpy(&w, px, 4);
  return w;
}

// Walks the chunks up to IEND; nothing when the file holds anything the fast path leaves to stb.
// Every chunk, IEND too, lies whole inside the file with its CRC, as `data_fits` requires.
std::optional<Layout> walk(std::span<const uint8_t> b) {
  if (!has_signature(b)) return std::nullopt;
  Layout l;
  bool header = false, palette = false, transparency = false;
  uint64_t idat_bytes = 0;
  for (size_t at = 8;;) {
    if (b.size() - at < 12) return std::nullopt;  // cut before IEND
    const uint32_t len = be32(&b[at]);
    if (len > b.size() - at - 12) return std::nullopt;
    const uint8_t* type = &b[at + 4];
    const uint8_t* data = &b[at + 8];
    if (!header && !is(type, "IHDR")) return std::nullopt;
    if (is(type, "IHDR")) {
      if (header || len != 13) return std::nullopt;
      header = true;
      l.w = be32(data);
      l.h = be32(data + 4);
      const uint8_t depth = data[8];
      l.colour = data[9];
      // Compression, filter method and interlacing: only the plain form.
      if (depth != 8 || data[10] != 0 || data[11] != 0 || data[12] != 0) return std::nullopt;
      static constexpr int kChannels[7] = {1, 0, 3, 1, 2, 0, 4};
      if (l.colour > 6 || kChannels[l.colour] == 0) return std::nullopt;
      l.channels = kChannels[l.colour];
      // stb's own size checks; `within_limits` is far below them.
      if (l.w == 0 || l.h == 0 || l.w > (1u << 24) || l.h > (1u << 24)) return std::nullopt;
      const uint32_t out_n = l.colour == 3 ? 4 : uint32_t(l.channels);
      if ((1u << 30) / l.w / out_n < l.h) return std::nullopt;
    } else if (is(type, "PLTE")) {
      // stb reads a palette in any colour type; a second one, or one after the image data,
      // would change what it does in ways not worth repeating.
      if (palette || idat_bytes > 0 || len > 256 * 3 || len % 3 != 0) return std::nullopt;
      palette = true;
      l.palette_len = len / 3;
      for (uint32_t i = 0; i < l.palette_len; ++i)
        l.palette[i] = rgba_word(data[i * 3], data[i * 3 + 1], data[i * 3 + 2], 255);
    } else if (is(type, "tRNS")) {
      if (transparency || idat_bytes > 0) return std::nullopt;
      transparency = true;
      if (l.colour == 3) {
        if (l.palette_len == 0 || len > l.palette_len) return std::nullopt;
        for (uint32_t i = 0; i < len; ++i) reinterpret_cast<uint8_t*>(&l.palette[i])[3] = data[i];
      } else if (l.colour == 0 || l.colour == 2) {
        if (len != uint32_t(l.channels) * 2) return std::nullopt;
        for (int k = 0; k < l.channels; ++k) l.key[k] = data[k * 2 + 1];  // the low byte
      } else {
        return std::nullopt;  // grey + alpha and RGBA have no colour key
      }
      l.transparency = true;
    } else if (is(type, "IDAT")) {
      if (l.colour == 3 && l.palette_len == 0) return std::nullopt;
      if (idat_bytes == 0) l.first_idat = at;
      idat_bytes += len;
    } else if (is(type, "IEND")) {
      break;
    } else if ((type[0] & 0x20) == 0) {
      return std::nullopt;  // critical and unknown (CgBI among them)
    }
    at += size_t(len) + 12;
  }
  if (idat_bytes == 0) return std::nullopt;
  return l;
}

// Feeds the IDAT chunks, in file order up to IEND, to one zlib stream.
class Inflater {
 public:
  enum class Status { Full, Ended, Broken };

  Inflater(std::span<const uint8_t> b, size_t first_idat) : b_(b), at_(first_idat) {}

  bool start() {
    if (inflateInit(&z_) != Z_OK) return false;
    stream_.reset(&z_);
    // stb does not check the Adler-32 sum, so neither does this reader (a fifth of zlib's time on
    // flat pictures). zlib still wants the sum's four bytes present at the end: stb needs that
    // slack too, or it takes the last codes for a stream cut short.
    return inflateValidate(&z_, 0) == Z_OK;
  }

  // Fills `out` whole (Full), or stops at the end of the stream (Ended) or at an error or the end
  // of the data (Broken). `produced` counts what it wrote.
  Status fill(uint8_t* out, size_t n, size_t& produced) {
    produced = 0;
    if (ended_) return Status::Ended;
    z_.next_out = out;
    z_.avail_out = uInt(n);
    Status s = Status::Full;
    while (z_.avail_out > 0) {
      // At IEND zlib is still called: it may hold output from the data it already took.
      if (z_.avail_in == 0) next_chunk();
      int rc = inflate(&z_, Z_NO_FLUSH);
      if (rc == Z_STREAM_END) {
        ended_ = true;
        s = Status::Ended;
        break;
      }
      // No progress without more data, and none left; or a broken stream.
      if ((rc == Z_BUF_ERROR && (z_.avail_in > 0 || at_end_)) || (rc != Z_OK && rc != Z_BUF_ERROR)) {
        s = Status::Broken;
        break;
      }
    }
    produced = n - z_.avail_out;
    return s;
  }

  bool ended() const { return ended_; }

 private:
  // Points zlib at the next IDAT's data; false at IEND.
  bool next_chunk() {
    while (true) {
      const uint32_t len = be32(&b_[at_]);
      const uint8_t* type = &b_[at_ + 4];
      if (is(type, "IEND")) {
        at_end_ = true;
        return false;
      }
      const size_t data = at_ + 8;
      at_ += size_t(len) + 12;
      if (is(type, "IDAT") && len > 0) {
        z_.next_in = const_cast<Bytef*>(&b_[data]);
        z_.avail_in = len;
        return true;
      }
    }
  }

  std::span<const uint8_t> b_;
  size_t at_;
  z_stream z_{};
  Stream stream_{nullptr, inflateEnd};
  bool ended_ = false;
  bool at_end_ = false;
};

// Reverses one row's filter in place; `prior` is the row above, already unfiltered (zeros above
// the first row, which gives stb's first-row filters). False for a filter type above 4. `n` is a
// whole number of pixels of `Bpp` bytes.
#if defined(__SSE2__)
// A pixel at a time in one SSE2 register: Sub, Average and Paeth depend on the pixel to the left,
// so that is the unit of work; Up has no such chain and is left to the compiler's vectoriser.
template <size_t Bpp>
__m128i load_px(const uint8_t* p) {
  uint32_t v = 0;
  std::memcpy(&v, p, Bpp);
  return _mm_cvtsi32_si128(int(v));
}

template <size_t Bpp>
void store_px(uint8_t* p, __m128i v) {
  const uint32_t x = uint32_t(_mm_cvtsi128_si32(v));
  std::memcpy(p, &x, Bpp);
}

template <size_t Bpp>
bool unfilter(uint8_t filter, uint8_t* __restrict cur, const uint8_t* __restrict prior, size_t n) {
  const __m128i zero = _mm_setzero_si128();
  switch (filter) {
    case 0: return true;
    case 1: {
      __m128i a = zero;
      for (size_t k = 0; k < n; k += Bpp) {
        a = _mm_add_epi8(a, load_px<Bpp>(cur + k));
        store_px<Bpp>(cur + k, a);
      }
      return true;
    }
    case 2:
      for (size_t k = 0; k < n; ++k) cur[k] = uint8_t(cur[k] + prior[k]);
      return true;
    case 3: {
      // (a + b) >> 1 without widening: the rounding-up average less the bit it rounded.
      const __m128i one = _mm_set1_epi8(1);
      __m128i a = zero;
      for (size_t k = 0; k < n; k += Bpp) {
        const __m128i b = load_px<Bpp>(prior + k);
        const __m128i avg = _mm_sub_epi8(_mm_avg_epu8(a, b), _mm_and_si128(_mm_xor_si128(a, b), one));
        a = _mm_add_epi8(load_px<Bpp>(cur + k), avg);
        store_px<Bpp>(cur + k, a);
      }
      return true;
    }
    case 4: {
      // In 16-bit lanes. With p = a + b - c: |p - a| = |b - c|, |p - b| = |a - c| and
      // |p - c| = |(b - c) + (a - c)|; ties go to a, then b, as in stb.
      auto abs16 = [&](__m128i x) { return _mm_max_epi16(x, _mm_sub_epi16(zero, x)); };
      auto pick = [](__m128i mask, __m128i yes, __m128i no) {
        return _mm_or_si128(_mm_and_si128(mask, yes), _mm_andnot_si128(mask, no));
      };
      __m128i a = zero, c = zero;
      for (size_t k = 0; k < n; k += Bpp) {
        const __m128i b = _mm_unpacklo_epi8(load_px<Bpp>(prior + k), zero);
        const __m128i bc = _mm_sub_epi16(b, c), ac = _mm_sub_epi16(a, c);
        const __m128i pa = abs16(bc), pb = abs16(ac), pc = abs16(_mm_add_epi16(bc, ac));
        const __m128i least = _mm_min_epi16(pc, _mm_min_epi16(pa, pb));
        const __m128i nearest = pick(_mm_cmpeq_epi16(least, pa), a, pick(_mm_cmpeq_epi16(least, pb), b, c));
        const __m128i x = _mm_add_epi8(load_px<Bpp>(cur + k), _mm_packus_epi16(nearest, nearest));
        store_px<Bpp>(cur + k, x);
        a = _mm_unpacklo_epi8(x, zero);
        c = b;
      }
      return true;
    }
  }
  return false;
}
#else
int paeth(int a, int b, int c) {
  int pa = std::abs(b - c), pb = std::abs(a - c), pc = std::abs(a + b - 2 * c);
  if (pa <= pb && pa <= pc) return a;
  return pb <= pc ? b : c;
}

template <size_t Bpp>
bool unfilter(uint8_t filter, uint8_t* __restrict cur, const uint8_t* __restrict prior, size_t n) {
  switch (filter) {
    case 0: return true;
    case 1:
      for (size_t k = Bpp; k < n; ++k) cur[k] = uint8_t(cur[k] + cur[k - Bpp]);
      return true;
    case 2:
      for (size_t k = 0; k < n; ++k) cur[k] = uint8_t(cur[k] + prior[k]);
      return true;
    case 3:
      for (size_t k = 0; k < Bpp; ++k) cur[k] = uint8_t(cur[k] + (prior[k] >> 1));
      for (size_t k = Bpp; k < n; ++k) cur[k] = uint8_t(cur[k] + ((prior[k] + cur[k - Bpp]) >> 1));
      return true;
    case 4:
      for (size_t k = 0; k < Bpp; ++k) cur[k] = uint8_t(cur[k] + prior[k]);
      for (size_t k = Bpp; k < n; ++k) cur[k] = uint8_t(cur[k] + paeth(cur[k - Bpp], prior[k], prior[k - Bpp]));
      return true;
  }
  return false;
}
#endif

bool unfilter_row(int channels, uint8_t filter, uint8_t* cur, const uint8_t* prior, size_t n) {
  switch (channels) {
    case 1: return unfilter<1>(filter, cur, prior, n);
    case 2: return unfilter<2>(filter, cur, prior, n);
    case 3: return unfilter<3>(filter, cur, prior, n);
    default: return unfilter<4>(filter, cur, prior, n);
  }
}

// One unfiltered row of the file's samples to RGBA; false for a palette index past the palette,
// where stb reads whatever its stack holds.
bool expand_row(const Layout& l, const uint8_t* in, uint8_t* out, uint32_t w) {
  switch (l.colour) {
    case 6: std::memcpy(out, in, size_t(w) * 4); return true;
    case 4:
      for (uint32_t x = 0; x < w; ++x, in += 2, out += 4) {
        out[0] = out[1] = out[2] = in[0];
        out[3] = in[1];
      }
      return true;
    case 2:
      for (uint32_t x = 0; x < w; ++x, in += 3, out += 4) {
        out[0] = in[0];
        out[1] = in[1];
        out[2] = in[2];
        out[3] = 255;
      }
      if (l.transparency) {
        out -= size_t(w) * 4;
        for (uint32_t x = 0; x < w; ++x, out += 4)
          if (out[0] == l.key[0] && out[1] == l.key[1] && out[2] == l.key[2]) out[3] = 0;
      }
      return true;
    case 0: {
      const uint8_t key = l.key[0];
      const bool keyed = l.transparency;
      for (uint32_t x = 0; x < w; ++x, ++in, out += 4) {
        out[0] = out[1] = out[2] = in[0];
        out[3] = keyed && in[0] == key ? 0 : 255;
      }
      return true;
    }
    case 3: {
      uint8_t top = 0;
      for (uint32_t x = 0; x < w; ++x) top = std::max(top, in[x]);
      if (top >= l.palette_len) return false;
      for (uint32_t x = 0; x < w; ++x, out += 4) std::memcpy(out, &l.palette[in[x]], 4);
      return true;
    }
  }
  return false;
}

// Rows are inflated a strip at a time into a scratch buffer of about this many bytes, so the
// image data is never held whole; the output is the only full-size buffer.
constexpr size_t kStripBytes = 64 * 1024;

}  // namespace

Fast decode_fast(std::span<const uint8_t> b) {
  Fast result;
  auto layout = walk(b);
  if (!layout) return result;
  const Layout& l = *layout;

  const size_t row_bytes = size_t(l.w) * size_t(l.channels);
  const size_t stride = row_bytes + 1;
  const size_t strip_rows = std::max<size_t>(1, kStripBytes / stride);
  // Slot 0 holds the row above the strip (zeros above the first row); slots 1.. the strip.
  std::unique_ptr<uint8_t[]> scratch(new uint8_t[(strip_rows + 1) * stride]);
  std::memset(scratch.get(), 0, stride);

  Inflater in(b, l.first_idat);
  if (!in.start()) return result;
  Picture& p = result.picture;
  p.w = l.w;
  p.h = l.h;
  p.rgba.resize(size_t(l.w) * size_t(l.h) * 4);

  for (uint32_t y = 0; y < l.h;) {
    const size_t rows = std::min<size_t>(strip_rows, l.h - y);
    size_t produced = 0;
    auto s = in.fill(scratch.get() + stride, rows * stride, produced);
    if (s == Inflater::Status::Broken) return result;
    if (s == Inflater::Status::Ended && produced < rows * stride) {
      result.verdict = Verdict::Refused;  // less image data than the header needs
      return result;
    }
    for (size_t r = 0; r < rows; ++r, ++y) {
      uint8_t* row = scratch.get() + (r + 1) * stride;
      const uint8_t* prior = row - stride + 1;
      if (!unfilter_row(l.channels, row[0], row + 1, prior, row_bytes)) {
        result.verdict = Verdict::Refused;
        return result;
      }
      if (!expand_row(l, row + 1, &p.rgba[size_t(y) * l.w * 4], l.w)) return result;
    }
    std::memcpy(scratch.get(), scratch.get() + rows * stride, stride);
  }

  // The stream may go on past the image: stb reads it to its end, and `data_fits` bounds it. Only
  // a stream that ends cleanly within the bound is read here; stb decides the rest. (`data_fits`
  // may count a little less than this loop, never more, so what passes here passes there.)
  if (!in.ended()) {
    const uint64_t limit = data_limit(l.w, l.h, uint64_t(l.channels), 8);
    uint64_t total = uint64_t(stride) * l.h;
    const size_t room = (strip_rows + 1) * stride;
    while (true) {
      size_t produced = 0;
      auto s = in.fill(scratch.get(), room, produced);
      total += produced;
      if (total > limit || s == Inflater::Status::Broken) return result;
      if (s == Inflater::Status::Ended) break;
    }
  }

  static constexpr int kFileChannels[7] = {1, 0, 3, 3, 2, 0, 4};
  p.file_channels = kFileChannels[l.colour] + (l.transparency ? 1 : 0);
  result.verdict = Verdict::Decoded;
  return result;
}

bool data_fits(std::span<const uint8_t> b) {
  if (!has_signature(b)) return true;
  size_t at = 8;
  uint64_t limit = 0, total = 0;
  z_stream z{};
  if (inflateInit(&z) != Z_OK) return false;
  Stream guard(&z, inflateEnd);
  bool inflating = true;
  unsigned char scratch[16384];
  while (at + 12 <= b.size()) {
    uint32_t len = be32(&b[at]);
    // A chunk that claims more bytes than the file holds cannot decode; stb would first reserve
    // the claimed size, up to 4 GB.
    if (len > b.size() - at - 12) return false;
    const uint8_t* type = &b[at + 4];
    const uint8_t* data = &b[at + 8];
    if (is(type, "IHDR") && len >= 13) {
      uint64_t bits = data[8];
      static const uint8_t per_type[7] = {1, 0, 3, 1, 2, 0, 4};
      uint64_t channels = data[9] < 7 ? per_type[data[9]] : 0;
      if (channels == 0 || bits == 0 || bits > 16) return false;
      limit = data_limit(be32(data), be32(data + 4), channels, bits);
    } else if (is(type, "IDAT")) {
      if (limit == 0) return false;
      z.next_in = const_cast<Bytef*>(data);
      z.avail_in = len;
      while (inflating && z.avail_in > 0) {
        z.next_out = scratch;
        z.avail_out = sizeof scratch;
        int rc = inflate(&z, Z_NO_FLUSH);
        total += sizeof scratch - z.avail_out;
        if (total > limit) return false;
        // The end of the stream, or a broken one that stb reports as it always has; the chunk
        // lengths after it are still checked.
        if (rc != Z_OK) inflating = false;
      }
    } else if (is(type, "IEND")) {
      break;
    }
    at += size_t(len) + 12;
  }
  return true;
}

}  // namespace tulvitv::piccache::png
