#pragma once
// The texture bridge: remote pictures (the picture cache's bytes) and pictures carried inside the
// program ("bytes://…") become toolkit textures on the UI thread.
//
// A screen asks `picture(address)` every frame it draws the address. Ready bytes are decoded
// (the cache's pixel cap and formats), premultiplied (the window blends premultiplied colours)
// and uploaded, at most `UPLOAD_BUDGET` decoded bytes per frame (always at least one picture), so
// a screen full of new posters spreads its uploads over a few frames instead of stalling one. A
// picture that fails is remembered as failed and not decoded again. A texture not drawn for
// `IDLE_FRAMES` frames, or the least recently drawn ones beyond `MEMORY_CAP` bytes, is freed and
// the cache is told to forget the address (its bytes are read again from disk when needed).
#include <cstdint>
#include <functional>
#include <list>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "piccache/piccache.hpp"

namespace tulvitv::app::kit {

struct Texture {
  uint64_t id = 0;  // the toolkit's texture id (the GL texture name)
  uint32_t w = 0, h = 0;
  // The picture's far corner in texture coordinates: a mask's texture can be larger than the mask
  // (see `PictureBridge::upload_mask`); 1, 1 for every other picture.
  float u1 = 1, v1 = 1;
};

// One byte of coverage a pixel, drawn as premultiplied white (a, a, a, a) and tinted by the vertex
// colour: the Home watermarks (white) and the tile shadow (drawn black).
struct Mask {
  uint32_t w = 0, h = 0;
  std::vector<uint8_t> coverage;  // w × h, the top row first
};

// What a screen draws for an address this frame.
struct Picture {
  enum class State : uint8_t { Pending, Shown, Failed };
  State state = State::Pending;
  Texture texture;  // when shown
  bool usable() const { return state != State::Failed; }
};

class PictureBridge {
 public:
  // Decoded bytes one frame may upload (4 MiB: about eight 300 × 450 posters).
  static constexpr size_t UPLOAD_BUDGET = 4u << 20;
  // Frames a texture may go undrawn before it is freed.
  static constexpr uint64_t IDLE_FRAMES = 1800;
  // Texture bytes kept at the most (w × h × 4 summed).
  static constexpr size_t MEMORY_CAP = 192u << 20;

  // Uploads premultiplied RGBA pixels and gives the texture id, or none when it cannot.
  using Upload = std::function<std::optional<uint64_t>(const piccache::Rgba&)>;
  using Release = std::function<void(uint64_t)>;
  // Uploads a coverage mask, or none when it cannot.
  using UploadMask = std::function<std::optional<Texture>(const Mask&)>;
  // The loader's answer for an address (the picture cache's `Pictures::load`).
  using Load = std::function<piccache::Answer(std::string_view)>;
  using Forget = std::function<void(std::string_view)>;

  PictureBridge() = default;
  PictureBridge(Load load, Forget forget) : load_(std::move(load)), forget_(std::move(forget)) {}
  ~PictureBridge();
  PictureBridge(const PictureBridge&) = delete;
  PictureBridge& operator=(const PictureBridge&) = delete;
  PictureBridge(PictureBridge&&) = default;
  PictureBridge& operator=(PictureBridge&&) = default;

  // The GL side, set by the window once its context exists; without it every picture stays
  // pending (headless runs draw their fallbacks).
  void set_gpu(Upload upload, Release release, UploadMask upload_mask = {});
  bool has_gpu() const { return static_cast<bool>(upload_); }

  // Starts a frame: the upload budget is fresh and idle textures go.
  void begin_frame();
  // The picture of `address` for this frame. Addresses other than "http…" and "bytes://…" fail.
  Picture picture(std::string_view address);
  // Uploads pixels the program made itself (straight alpha: premultiplied here) as a texture
  // outside the address table, kept until `clear`; none without the GL side or when it fails.
  std::optional<Texture> upload(piccache::Rgba px);
  // Uploads a coverage mask the same way; without a mask uploader it goes up as white RGBA, the
  // same texels in four times the memory. None without the GL side, for a short buffer, or when
  // the upload fails.
  std::optional<Texture> upload_mask(Mask m);
  // Frees the texture of `address` (if any) and has the loader forget its bytes; a later draw
  // loads it again from the picture cache's disk copy.
  void forget(std::string_view address);
  // True when a picture was held back by this frame's budget (the frame asks for another).
  bool more_waiting() const { return waiting_; }
  // Frees every texture (the GL context goes) and forgets the failures.
  void clear();

  size_t texture_bytes() const { return bytes_; }
  size_t textures() const { return entries_.size(); }
  // Addresses that have a texture (failed ones left out).
  size_t shown() const { return entries_.size() - failures_; }

 private:
  struct Entry {
    Texture texture;
    std::optional<std::string> failed;
    const void* source = nullptr;  // the bytes the texture was made from
    uint64_t last_frame = 0;
    std::list<std::string>::iterator lru;
  };
  Load load_;
  Forget forget_;
  Upload upload_;
  Release release_;
  UploadMask upload_mask_;
  std::unordered_map<std::string, Entry> entries_;
  std::list<std::string> lru_;  // most recently drawn first
  std::vector<uint64_t> owned_;  // textures made by `upload`
  uint64_t frame_ = 0;
  size_t spent_ = 0;
  size_t bytes_ = 0;
  size_t failures_ = 0;  // entries remembered as failed
  bool waiting_ = false;

  void drop(std::unordered_map<std::string, Entry>::iterator it, bool forget);
  void touch(Entry& e, const std::string& key);
};

// Which picture a channel's logo shows, or none for the initials box. Mode 0 takes the provider's
// address only; mode 1 the provider's first, then the matcher's; mode 2 the matcher's first, then
// the provider's, then the matcher's asked again. `matched` asks the logo matcher (which queues an
// unknown name) and is called only where the order reaches it; `usable` tests an address.
std::optional<std::string> logo_choice(uint8_t mode, std::string_view provider,
                                       const std::function<std::optional<std::string>()>& matched,
                                       const std::function<bool(std::string_view)>& usable);

// Premultiplies 8-bit RGBA pixels in place (colour × alpha / 255, rounded).
void premultiply(piccache::Rgba& px);

}  // namespace tulvitv::app::kit
