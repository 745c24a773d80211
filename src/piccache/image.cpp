// The picture codec side of the cache: format signatures, header sizes, shrinking and decoding.
// stb_image and stb_image_write come compiled in libstb; WebP, which stb cannot read, comes from
// libwebp. Resizing is our own: libstb's resizer is built with assertions on and aborts the
// process on some downscale ratios. PNGs in their common forms are read by png.cpp, which leaves
// every other form to stb.
#include <stb_image.h>
#include <stb_image_write.h>
#include <webp/decode.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>
#include <memory>

#include "piccache/piccache.hpp"
#include "piccache/png.hpp"

namespace tulvitv::piccache {

namespace {

bool starts(std::span<const uint8_t> b, std::string_view sig) {
  return b.size() >= sig.size() && std::memcmp(b.data(), sig.data(), sig.size()) == 0;
}

// Pixels that stb allocated, freed by stb.
using Pixels = std::unique_ptr<unsigned char, void (*)(void*)>;

bool is_webp(std::span<const uint8_t> b) {
  return b.size() >= 12 && std::memcmp(b.data(), "RIFF", 4) == 0 && std::memcmp(b.data() + 8, "WEBP", 4) == 0;
}

void append_to(void* ctx, void* data, int size) {
  auto* out = static_cast<std::vector<uint8_t>*>(ctx);
  auto* p = static_cast<const uint8_t*>(data);
  out->insert(out->end(), p, p + size);
}

// stb takes the length as an int; a picture body is capped far below that.
bool fits_int(std::span<const uint8_t> b) { return !b.empty() && b.size() <= size_t(INT_MAX); }

}  // namespace

double scale_for(Fit fit, uint32_t w, uint32_t h) {
  double fw = w == 0 ? 1.0 : double(w);
  double fh = h == 0 ? 1.0 : double(h);
  switch (fit) {
    case Fit::Landscape: return std::min(320.0 / fw, 180.0 / fh);
    case Fit::Portrait: return std::min(220.0 / fw, 330.0 / fh);
    case Fit::Wide: return std::max(524.0 / fw, 125.0 / fh);
  }
  return 1.0;
}

std::optional<Format> sniff(std::span<const uint8_t> b) {
  // The formats that the codec can decode; an error page or an empty body matches none.
  if (starts(b, "\x89PNG\r\n\x1a\n")) return Format::Png;
  if (starts(b, "\xff\xd8\xff")) return Format::Jpeg;
  if (starts(b, "GIF87a") || starts(b, "GIF89a")) return Format::Gif;
  if (starts(b, "BM")) return Format::Bmp;
  if (starts(b, "8BPS")) return Format::Psd;
  if (starts(b, "#?RADIANCE\n") || starts(b, "#?RGBE\n")) return Format::Hdr;
  if ((starts(b, "P5") || starts(b, "P6")) && b.size() > 2 &&
      (b[2] == ' ' || b[2] == '\n' || b[2] == '\r' || b[2] == '\t'))
    return Format::Pnm;
  if (starts(b, "\x53\x80\xf6\x34")) return Format::Pic;
  if (is_webp(b)) return Format::Webp;
  return std::nullopt;
}

std::optional<Size> dimensions(std::span<const uint8_t> b) {
  if (!fits_int(b)) return std::nullopt;
  int w = 0, h = 0, comp = 0;
  if (is_webp(b)) {
    if (!WebPGetInfo(b.data(), b.size(), &w, &h)) return std::nullopt;
  } else if (!stbi_info_from_memory(b.data(), int(b.size()), &w, &h, &comp)) {
    return std::nullopt;
  }
  if (w <= 0 || h <= 0) return std::nullopt;
  return Size{uint32_t(w), uint32_t(h)};
}

namespace {

// RGBA pixels from any decoder: the PNG fast path's and WebP's in a vector that `decode` hands on
// as it is, stb's in its own buffer.
struct Decoded {
  int w = 0, h = 0;
  int file_channels = 0;  // as the file stores them
  std::vector<uint8_t> pixels;
  Pixels foreign{nullptr, stbi_image_free};
  const uint8_t* rgba() const { return foreign ? foreign.get() : pixels.data(); }
};

// Decodes to 8-bit RGBA after the header checks; nothing on any failure.
std::optional<Decoded> decode_rgba(std::span<const uint8_t> b) {
  auto size = dimensions(b);
  if (!size || !within_limits(*size)) return std::nullopt;
  Decoded d;
  if (is_webp(b)) {
    WebPBitstreamFeatures f;
    if (WebPGetFeatures(b.data(), b.size(), &f) != VP8_STATUS_OK) return std::nullopt;
    if (f.width <= 0 || f.height <= 0) return std::nullopt;
    d.w = f.width;
    d.h = f.height;
    d.pixels.resize(size_t(d.w) * size_t(d.h) * 4);
    if (!WebPDecodeRGBAInto(b.data(), b.size(), d.pixels.data(), d.pixels.size(), d.w * 4)) return std::nullopt;
    d.file_channels = f.has_alpha ? 4 : 3;
    return d;
  }
  if (sniff(b) == Format::Png) {
    png::Fast fast = png::decode_fast(b);
    if (fast.verdict == png::Verdict::Refused) return std::nullopt;
    if (fast.verdict == png::Verdict::Decoded) {
      d.w = int(fast.picture.w);
      d.h = int(fast.picture.h);
      d.file_channels = fast.picture.file_channels;
      d.pixels = std::move(fast.picture.rgba);
      return d;
    }
    if (!png::data_fits(b)) return std::nullopt;
  }
  unsigned char* px = stbi_load_from_memory(b.data(), int(b.size()), &d.w, &d.h, &d.file_channels, 4);
  if (!px) return std::nullopt;
  d.foreign.reset(px);
  return d;
}

// A picture has an alpha channel when its file says so (grey + alpha, RGBA, paletted with
// transparency, GIF) or when a transparency chunk gave an opaque format transparent pixels.
bool has_alpha(const Decoded& d) {
  if (d.file_channels == 2 || d.file_channels == 4) return true;
  const unsigned char* p = d.rgba();
  size_t n = size_t(d.w) * size_t(d.h);
  for (size_t i = 0; i < n; ++i)
    if (p[i * 4 + 3] != 255) return true;
  return false;
}

}  // namespace

namespace {

// Resampling weights of a triangle filter along one axis, from `in` samples to `out` samples. The
// filter widens with the reduction so that every source sample contributes.
struct Taps {
  std::vector<int> first;       // per output sample: the first source sample
  std::vector<int> count;       // per output sample: how many source samples
  std::vector<float> weights;   // `count` weights per output sample, in order, summing to 1
  std::vector<size_t> offset;   // per output sample: where its weights start
};

Taps taps(int in, int out) {
  Taps t;
  double ratio = double(in) / double(out);
  double scale = std::max(ratio, 1.0);
  double support = scale;  // the triangle reaches one (scaled) sample either side
  t.first.resize(size_t(out));
  t.count.resize(size_t(out));
  t.offset.resize(size_t(out));
  for (int o = 0; o < out; ++o) {
    double centre = (double(o) + 0.5) * ratio;
    int left = std::max(0, int(std::floor(centre - support)));
    int right = std::min(in, int(std::ceil(centre + support)));
    t.offset[size_t(o)] = t.weights.size();
    double sum = 0;
    size_t start = t.weights.size();
    for (int i = left; i < right; ++i) {
      double x = std::abs((double(i) + 0.5 - centre) / scale);
      double w = x < 1.0 ? 1.0 - x : 0.0;
      t.weights.push_back(float(w));
      sum += w;
    }
    if (sum <= 0) {
      // Cannot happen for a sane ratio; fall back to the nearest sample.
      t.weights.resize(start);
      int nearest = std::clamp(int(centre), 0, in - 1);
      left = nearest;
      right = nearest + 1;
      t.weights.push_back(1.0f);
      sum = 1;
    }
    for (size_t k = start; k < t.weights.size(); ++k) t.weights[k] = float(t.weights[k] / sum);
    t.first[size_t(o)] = left;
    t.count[size_t(o)] = right - left;
  }
  return t;
}

uint8_t to_byte(float v) { return uint8_t(std::clamp(std::lround(v), 0L, 255L)); }

// RGBA 8-bit w × h to nw × nh with a triangle filter: rows first, then columns.
std::vector<uint8_t> resize_rgba(const uint8_t* src, int w, int h, int nw, int nh) {
  Taps ty = taps(h, nh), tx = taps(w, nw);
  std::vector<float> mid(size_t(w) * size_t(nh) * 4);
  for (int y = 0; y < nh; ++y) {
    const float* wt = &ty.weights[ty.offset[size_t(y)]];
    float* row = &mid[size_t(y) * size_t(w) * 4];
    for (int k = 0; k < ty.count[size_t(y)]; ++k) {
      const uint8_t* in = src + size_t(ty.first[size_t(y)] + k) * size_t(w) * 4;
      float f = wt[k];
      for (size_t i = 0; i < size_t(w) * 4; ++i) row[i] += f * float(in[i]);
    }
  }
  std::vector<uint8_t> out(size_t(nw) * size_t(nh) * 4);
  for (int y = 0; y < nh; ++y) {
    const float* row = &mid[size_t(y) * size_t(w) * 4];
    for (int x = 0; x < nw; ++x) {
      const float* wt = &tx.weights[tx.offset[size_t(x)]];
      float acc[4] = {0, 0, 0, 0};
      for (int k = 0; k < tx.count[size_t(x)]; ++k) {
        const float* px = row + size_t(tx.first[size_t(x)] + k) * 4;
        for (int c = 0; c < 4; ++c) acc[c] += wt[k] * px[c];
      }
      uint8_t* o = &out[(size_t(y) * size_t(nw) + size_t(x)) * 4];
      for (int c = 0; c < 4; ++c) o[c] = to_byte(acc[c]);
    }
  }
  return out;
}

}  // namespace

std::optional<std::vector<uint8_t>> shrink(std::span<const uint8_t> bytes, Fit fit) {
  auto size = dimensions(bytes);
  if (!size) return std::nullopt;
  double s = scale_for(fit, size->w, size->h);
  if (s >= 1.0) return std::nullopt;
  auto d = decode_rgba(bytes);
  if (!d) return std::nullopt;

  // Nearest integer with halves away from zero; never below one pixel.
  auto side = [&](int v) { return int(std::max(1L, std::lround(double(v) * s))); };
  int nw = side(d->w), nh = side(d->h);
  std::vector<uint8_t> out = resize_rgba(d->rgba(), d->w, d->h, nw, nh);

  std::vector<uint8_t> encoded;
  int ok = 0;
  size_t n = size_t(nw) * size_t(nh);
  if (has_alpha(*d)) {
    if (d->file_channels == 2) {
      // Grey with alpha stays grey with alpha.
      std::vector<unsigned char> ga(n * 2);
      for (size_t i = 0; i < n; ++i) {
        ga[i * 2] = out[i * 4];
        ga[i * 2 + 1] = out[i * 4 + 3];
      }
      ok = stbi_write_png_to_func(append_to, &encoded, nw, nh, 2, ga.data(), nw * 2);
    } else {
      ok = stbi_write_png_to_func(append_to, &encoded, nw, nh, 4, out.data(), nw * 4);
    }
  } else {
    std::vector<unsigned char> rgb(n * 3);
    for (size_t i = 0; i < n; ++i) std::memcpy(&rgb[i * 3], &out[i * 4], 3);
    ok = stbi_write_jpg_to_func(append_to, &encoded, nw, nh, 3, rgb.data(), 88);
  }
  if (!ok || encoded.empty()) return std::nullopt;
  return encoded;
}

std::expected<Rgba, std::string> decode(std::span<const uint8_t> bytes) {
  if (!sniff(bytes)) return std::unexpected("not a picture");
  auto size = dimensions(bytes);
  if (!size) return std::unexpected("the picture cannot be read");
  if (!within_limits(*size)) return std::unexpected("too large for a picture");
  auto d = decode_rgba(bytes);
  if (!d) return std::unexpected("the picture cannot be read");
  Rgba r;
  r.w = uint32_t(d->w);
  r.h = uint32_t(d->h);
  if (d->foreign)
    r.pixels.assign(d->foreign.get(), d->foreign.get() + size_t(d->w) * size_t(d->h) * 4);
  else
    r.pixels = std::move(d->pixels);
  return r;
}

}  // namespace tulvitv::piccache
