#pragma once
// A small immutable text shared by reference: the guide's titles and descriptions.
//
// A guide holds millions of programmes whose titles repeat (news, repeats, a channel's daily
// schedule). Each text is one heap block — a reference count, the length, the bytes and a NUL —
// and a `SharedText` is one pointer to it (null for the empty text). Copies share the block; the
// count is atomic because guide lists are shared between the workers and the UI thread. A copy
// taken out of a list stays valid after the list and its guide are gone: nothing points into a
// pool that could be freed.
//
// While a guide is read, a `TextInterner` hands out one block per distinct text, so the texts
// that repeat are held once. The interner lives for one read only; the blocks live as long as
// any text refers to them.
#include <atomic>
#include <compare>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <unordered_map>

namespace tulvitv::api {

class SharedText {
 public:
  SharedText() noexcept = default;
  // Each of these makes a block of its own (empty makes none): intern repeated texts instead.
  SharedText(std::string_view s);                                     // NOLINT: implicit on purpose
  SharedText(const std::string& s) : SharedText(std::string_view(s)) {}  // NOLINT
  SharedText(const char* s) : SharedText(std::string_view(s)) {}      // NOLINT

  SharedText(const SharedText& o) noexcept : b_(o.b_) { retain(); }
  SharedText(SharedText&& o) noexcept : b_(o.b_) { o.b_ = nullptr; }
  SharedText& operator=(const SharedText& o) noexcept {
    if (b_ != o.b_) {
      o.retain();
      release();
      b_ = o.b_;
    }
    return *this;
  }
  SharedText& operator=(SharedText&& o) noexcept {
    if (this != &o) {
      release();
      b_ = o.b_;
      o.b_ = nullptr;
    }
    return *this;
  }
  ~SharedText() { release(); }

  bool empty() const noexcept { return b_ == nullptr; }
  size_t size() const noexcept { return b_ ? b_->size : 0; }
  const char* data() const noexcept { return b_ ? bytes(b_) : ""; }
  // NUL-terminated, "" when empty.
  const char* c_str() const noexcept { return data(); }
  std::string_view view() const noexcept { return b_ ? std::string_view(bytes(b_), b_->size) : std::string_view(); }
  operator std::string_view() const noexcept { return view(); }  // NOLINT: readers take it as text
  std::string str() const { return std::string(view()); }
  const char* begin() const noexcept { return data(); }
  const char* end() const noexcept { return data() + size(); }
  char operator[](size_t k) const noexcept { return data()[k]; }
  char front() const noexcept { return data()[0]; }
  char back() const noexcept { return data()[size() - 1]; }
  void clear() noexcept { release(); b_ = nullptr; }

  // Whether both refer to the same block (both empty counts): what interning guarantees for
  // equal texts read in one pass.
  bool same_block(const SharedText& o) const noexcept { return b_ == o.b_; }
  // How many texts refer to this block (0 when empty). For tests and measurements.
  uint32_t use_count() const noexcept { return b_ ? b_->refs.load(std::memory_order_relaxed) : 0; }
  // Heap bytes of a block holding `n` bytes of text (the header, the bytes and the NUL).
  static size_t block_bytes(size_t n) noexcept { return sizeof(Block) + n + 1; }

  friend bool operator==(const SharedText& a, const SharedText& b) noexcept {
    return a.b_ == b.b_ || a.view() == b.view();
  }
  friend bool operator==(const SharedText& a, std::string_view b) noexcept { return a.view() == b; }
  friend bool operator==(const SharedText& a, const std::string& b) noexcept { return a.view() == b; }
  friend bool operator==(const SharedText& a, const char* b) noexcept { return a.view() == b; }
  friend std::strong_ordering operator<=>(const SharedText& a, const SharedText& b) noexcept {
    return a.view() <=> b.view();
  }
  friend std::strong_ordering operator<=>(const SharedText& a, std::string_view b) noexcept { return a.view() <=> b; }
  friend std::strong_ordering operator<=>(const SharedText& a, const std::string& b) noexcept {
    return a.view() <=> std::string_view(b);
  }
  friend std::strong_ordering operator<=>(const SharedText& a, const char* b) noexcept {
    return a.view() <=> std::string_view(b);
  }

 private:
  friend class TextInterner;
  // The header of a block; `size` bytes of text and a NUL follow it in the same allocation.
  struct Block {
    std::atomic<uint32_t> refs;
    uint32_t size;  // bytes, without the NUL
  };
  static char* bytes(Block* b) noexcept { return reinterpret_cast<char*>(b + 1); }
  void retain() const noexcept {
    if (b_) b_->refs.fetch_add(1, std::memory_order_relaxed);
  }
  void release() noexcept {
    if (b_ && b_->refs.fetch_sub(1, std::memory_order_acq_rel) == 1) destroy(b_);
  }
  static void destroy(Block* b) noexcept;

  Block* b_ = nullptr;
};

inline std::string operator+(std::string a, const SharedText& b) { return a.append(b.view()); }
inline std::string operator+(const SharedText& a, std::string_view b) { return std::string(a.view()).append(b); }
inline std::string operator+(const SharedText& a, const char* b) { return std::string(a.view()).append(b); }

// One block per distinct text for the texts of one read. Not thread-safe: one per worker pass.
// Holds a reference to every text it handed out until it is dropped.
class TextInterner {
 public:
  // The shared text equal to `s`: the block handed out before for an equal text, else a new one.
  SharedText intern(std::string_view s);
  // Distinct texts held.
  size_t size() const { return map_.size(); }

 private:
  // Keys view the blocks' own bytes, which never move while the map holds the text.
  std::unordered_map<std::string_view, SharedText> map_;
};

}  // namespace tulvitv::api

template <>
struct std::hash<tulvitv::api::SharedText> {
  size_t operator()(const tulvitv::api::SharedText& t) const noexcept { return std::hash<std::string_view>()(t.view()); }
};
