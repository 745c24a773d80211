// The picture codec side of the cache: format signatures, header sizes, shrinking and decoding.
// stb_image, stb_image_resize and stb_image_write come compiled in libstb.
#include <stb_image.h>
#include <stb_image_resize.h>
#include <stb_image_write.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>
#include <memory>

#include "piccache.hpp"

namespace tulvitv::piccache {

namespace {

bool starts(std::span<const uint8_t> b, std::string_view sig) {
  return b.size() >= sig.size() && std::memcmp(b.data(), sig.data(), sig.size()) == 0;
}

struct StbFree {
  void operator()(unsigned char* p) const { stbi_image_free(p); }
};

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
  return std::nullopt;
}

std::optional<Size> dimensions(std::span<const uint8_t> b) {
  if (!fits_int(b)) return std::nullopt;
  int w = 0, h = 0, comp = 0;
  if (!stbi_info_from_memory(b.data(), int(b.size()), &w, &h, &comp)) return std::nullopt;
  if (w <= 0 || h <= 0) return std::nullopt;
  return Size{uint32_t(w), uint32_t(h)};
}

namespace {

struct Decoded {
  int w = 0, h = 0;
  int file_channels = 0;  // as the file stores them
  std::unique_ptr<unsigned char, StbFree> rgba;
};

// Decodes to 8-bit RGBA after the header check; nothing on any failure.
std::optional<Decoded> decode_rgba(std::span<const uint8_t> b) {
  auto size = dimensions(b);
  if (!size || uint64_t(size->w) * size->h > max_pixels) return std::nullopt;
  Decoded d;
  unsigned char* px = stbi_load_from_memory(b.data(), int(b.size()), &d.w, &d.h, &d.file_channels, 4);
  if (!px) return std::nullopt;
  d.rgba.reset(px);
  return d;
}

// A picture has an alpha channel when its file says so (grey + alpha, RGBA, paletted with
// transparency, GIF) or when a transparency chunk gave an opaque format transparent pixels.
bool has_alpha(const Decoded& d) {
  if (d.file_channels == 2 || d.file_channels == 4) return true;
  const unsigned char* p = d.rgba.get();
  size_t n = size_t(d.w) * size_t(d.h);
  for (size_t i = 0; i < n; ++i)
    if (p[i * 4 + 3] != 255) return true;
  return false;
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
  std::vector<unsigned char> out(size_t(nw) * size_t(nh) * 4);
  if (!stbir_resize(d->rgba.get(), d->w, d->h, 0, out.data(), nw, nh, 0, STBIR_TYPE_UINT8, 4, 3, 0,
                    STBIR_EDGE_CLAMP, STBIR_EDGE_CLAMP, STBIR_FILTER_TRIANGLE, STBIR_FILTER_TRIANGLE,
                    STBIR_COLORSPACE_LINEAR, nullptr))
    return std::nullopt;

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
  if (uint64_t(size->w) * size->h > max_pixels) return std::unexpected("too large for a picture");
  auto d = decode_rgba(bytes);
  if (!d) return std::unexpected("the picture cannot be read");
  Rgba r;
  r.w = uint32_t(d->w);
  r.h = uint32_t(d->h);
  r.pixels.assign(d->rgba.get(), d->rgba.get() + size_t(d->w) * size_t(d->h) * 4);
  return r;
}

}  // namespace tulvitv::piccache
