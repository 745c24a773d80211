// The texture bridge.
#include "app/kit/pictures.hpp"

#include <variant>

#include "app/kit/bytes.hpp"

namespace tulvitv::app::kit {

std::optional<std::string> logo_choice(uint8_t mode, std::string_view provider,
                                       const std::function<std::optional<std::string>()>& matched,
                                       const std::function<bool(std::string_view)>& usable) {
  // Asks the matcher afresh on each call and passes on only an address that `usable` accepts, so a
  // rejected match falls through like no match.
  auto match = [&]() -> std::optional<std::string> {
    auto m = matched();
    if (m && usable(*m)) return m;
    return std::nullopt;
  };
  if (mode == 2)
    if (auto m = match()) return m;
  if (usable(provider)) return std::string(provider);
  if (mode == 1 || mode == 2) return match();
  return std::nullopt;
}

void premultiply(piccache::Rgba& px) {
  uint8_t* p = px.pixels.data();
  const size_t n = px.pixels.size() / 4;
  for (size_t i = 0; i < n; ++i, p += 4) {
    const unsigned a = p[3];
    if (a == 255) continue;
    // Adding 127 before the division rounds to the nearest: 201 at alpha 128 gives 25728 + 127
    // over 255, so 101, where a bare division would give 100.
    for (int c = 0; c < 3; ++c) p[c] = static_cast<uint8_t>((p[c] * a + 127) / 255);
  }
}

PictureBridge::~PictureBridge() { clear(); }

void PictureBridge::set_gpu(Upload upload, Release release, UploadMask upload_mask) {
  // Frees the old textures while the release function that goes with them is still in place.
  clear();
  upload_ = std::move(upload);
  release_ = std::move(release);
  upload_mask_ = std::move(upload_mask);
}

std::optional<Texture> PictureBridge::upload(piccache::Rgba px) {
  if (!upload_) return std::nullopt;
  premultiply(px);
  auto id = upload_(px);
  if (!id) return std::nullopt;
  // `clear` frees these; they have no entry, so neither the idle rule nor the memory cap counts
  // them.
  owned_.push_back(*id);
  return Texture{*id, px.w, px.h};
}

std::optional<Texture> PictureBridge::upload_mask(Mask m) {
  if (!upload_ || m.coverage.size() < static_cast<size_t>(m.w) * m.h) return std::nullopt;
  if (upload_mask_) {
    auto t = upload_mask_(m);
    if (t) owned_.push_back(t->id);
    return t;
  }
  piccache::Rgba px;
  px.w = m.w;
  px.h = m.h;
  px.pixels.assign(static_cast<size_t>(m.w) * m.h * 4, 255);
  for (size_t i = 0, n = static_cast<size_t>(m.w) * m.h; i < n; ++i) px.pixels[i * 4 + 3] = m.coverage[i];
  return upload(std::move(px));  // premultiplied there: (a, a, a, a)
}

// Takes an entry out of the map, the drawing order and the tallies together. A failed entry has
// texture id 0 and no size, so nothing is released and `bytes_` stays as it is. `forget` also
// tells the loader, for remote addresses alone.
void PictureBridge::drop(std::unordered_map<std::string, Entry>::iterator it, bool forget) {
  if (it->second.texture.id && release_) release_(it->second.texture.id);
  bytes_ -= static_cast<size_t>(it->second.texture.w) * it->second.texture.h * 4;
  if (it->second.failed) --failures_;
  lru_.erase(it->second.lru);
  // Runs before the erase, since the key handed over lives in the entry.
  if (forget && forget_ && it->first.starts_with("http")) forget_(it->first);
  entries_.erase(it);
}

void PictureBridge::touch(Entry& e, const std::string& key) {
  e.last_frame = frame_;
  lru_.erase(e.lru);
  lru_.push_front(key);
  e.lru = lru_.begin();
}

void PictureBridge::begin_frame() {
  ++frame_;
  spent_ = 0;
  waiting_ = false;
  // Textures of pictures nobody drew for a while, and the least recently drawn beyond the cap.
  while (!lru_.empty()) {
    auto it = entries_.find(lru_.back());
    const bool idle = frame_ - it->second.last_frame > IDLE_FRAMES;
    // The list's tail is the longest undrawn, so once it is not idle and the total is within the
    // cap, the entries ahead of it can stay too.
    if (!idle && bytes_ <= MEMORY_CAP) break;
    drop(it, true);
  }
}

void PictureBridge::forget(std::string_view address) {
  if (auto it = entries_.find(std::string(address)); it != entries_.end()) drop(it, false);
  if (forget_ && address.starts_with("http")) forget_(address);
}

void PictureBridge::clear() {
  while (!entries_.empty()) drop(entries_.begin(), false);
  if (release_)
    for (uint64_t id : owned_) release_(id);
  owned_.clear();
  bytes_ = 0;
}

Picture PictureBridge::picture(std::string_view address) {
  const bool embedded = address.starts_with("bytes://");
  if (!embedded && !address.starts_with("http")) return {Picture::State::Failed, {}};

  // The bytes and whether they are final.
  std::optional<std::string_view> bytes;
  const void* source = nullptr;
  piccache::Bytes held;  // keeps a remote picture's bytes alive while decoding
  if (embedded) {
    bytes = registered_bytes(address);
    if (!bytes) return {Picture::State::Failed, {}};
    source = bytes->data();
  } else {
    if (!load_) return {};
    piccache::Answer a = load_(address);
    if (auto* f = std::get_if<piccache::Failed>(&a)) {
      (void)f;
      if (auto it = entries_.find(std::string(address)); it != entries_.end()) drop(it, false);
      return {Picture::State::Failed, {}};
    }
    auto* ready = std::get_if<piccache::Ready>(&a);
    if (!ready || !ready->bytes) {
      // Pending (or dropped by the cache): a texture from older bytes is no longer the picture.
      if (auto it = entries_.find(std::string(address)); it != entries_.end() && !it->second.failed)
        drop(it, false);
      return {};
    }
    held = ready->bytes;
    source = held.get();
    bytes = std::string_view(reinterpret_cast<const char*>(held->data()), held->size());
  }

  const std::string key(address);
  if (auto it = entries_.find(key); it != entries_.end()) {
    Entry& e = it->second;
    if (e.source == source) {
      // A failed entry is touched as well, so while it is still drawn it does not go idle and get
      // decoded again.
      touch(e, key);
      if (e.failed) return {Picture::State::Failed, {}};
      return {Picture::State::Shown, e.texture};
    }
    drop(it, false);  // new bytes for the address: a larger size class arrived
  }
  // Nothing is remembered here, so the picture can still be made once `set_gpu` supplies an
  // uploader.
  if (!upload_) return {};
  // Checked before decoding, when the size is not known yet, so the last picture may overshoot: of
  // 300 × 450 posters (540,000 bytes) the eighth still goes, at 4,320,000, and the ninth waits.
  if (spent_ >= UPLOAD_BUDGET) {
    waiting_ = true;
    return {};
  }
  Entry e;
  e.source = source;
  auto span = std::span(reinterpret_cast<const uint8_t*>(bytes->data()), bytes->size());
  auto px = piccache::decode(span);
  if (!px) {
    e.failed = px.error();
  } else {
    premultiply(*px);
    // Counts toward the frame even when the upload below fails; `bytes_` grows only when it
    // succeeds.
    spent_ += px->pixels.size();
    if (auto id = upload_(*px)) {
      e.texture = Texture{*id, px->w, px->h};
      bytes_ += px->pixels.size();
    } else {
      e.failed = "The picture could not be uploaded.";
    }
  }
  // Each key stands once in the list and once in the map, which `begin_frame` needs: it looks up
  // the list's tail without checking that it was found.
  lru_.push_front(key);
  e.lru = lru_.begin();
  e.last_frame = frame_;
  auto [it, _] = entries_.insert_or_assign(key, std::move(e));
  if (it->second.failed) {
    ++failures_;
    return {Picture::State::Failed, {}};
  }
  return {Picture::State::Shown, it->second.texture};
}

}  // namespace tulvitv::app::kit
