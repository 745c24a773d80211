#pragma once
// A small immutable text shared by reference: the guide's titles and descriptions, and the texts
// of catalogue records.
//
// A guide holds millions of programmes whose titles repeat (news, repeats, a channel's daily
// schedule). Each text is one heap block — a reference count, the length, the bytes and a NUL —
// and a `SharedText` is one pointer to it (null for the empty text). Copies share the block; the
// count is atomic because guide lists are shared between the workers and the UI thread. A copy
// taken out of a list stays valid after the list and its guide are gone: nothing points into a
// pool that could be freed.
//
// A catalogue holds hundreds of thousands of records whose short texts (category ids, file
// extensions, years) would each cost a block bigger than the text. `compact` keeps a text of up
// to `kInline` bytes inside the 8 bytes themselves: the lowest byte is the tag (lowest bit set,
// the length above it) and the bytes and a NUL follow it. Blocks are at least 8-byte aligned, so
// their pointers never have that bit set. An inline text has no block: its `data()` points into
// the `SharedText` itself and lives as long as that object (as a short `std::string`'s does).
//
// While a guide or a catalogue is read, a `TextInterner` hands out one block per distinct text,
// so the texts that repeat are held once. The interner lives for one read only; the blocks live
// as long as any text refers to them.
#include <fmt/format.h>

#include <atomic>
#include <bit>
#include <compare>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <functional>
#include <iosfwd>
#include <string>
#include <string_view>
#include <unordered_map>

namespace tulvitv::api {

class SharedText {
 public:
  static constexpr size_t npos = std::string_view::npos;
  // The longest text `compact` keeps inline: 8 bytes less the tag and the NUL.
  static constexpr size_t kInline = 6;

  SharedText() noexcept = default;
  // Each of these makes a block of its own (empty makes none): intern repeated texts instead.
  SharedText(std::string_view s);                                     // NOLINT: implicit on purpose
  SharedText(const std::string& s) : SharedText(std::string_view(s)) {}  // NOLINT
  SharedText(const char* s) : SharedText(std::string_view(s)) {}      // NOLINT
  // The text inline when it fits (no heap), else in a block of its own.
  static SharedText compact(std::string_view s) {
    if (s.size() > kInline) return SharedText(s);
    SharedText t;
    if (!s.empty()) {
      // Little-endian: the word's lowest byte is its first in memory, so the tag comes first and
      // the text right after it; the unused bytes stay zero, so equal inline texts are equal words.
      char* p = reinterpret_cast<char*>(&t.w_);
      p[0] = static_cast<char>((s.size() << 1) | 1);
      std::memcpy(p + 1, s.data(), s.size());
    }
    return t;
  }

  SharedText(const SharedText& o) noexcept : w_(o.w_) { retain(); }
  SharedText(SharedText&& o) noexcept : w_(o.w_) { o.w_ = 0; }
  SharedText& operator=(const SharedText& o) noexcept {
    if (w_ != o.w_) {
      o.retain();
      release();
      w_ = o.w_;
    }
    return *this;
  }
  SharedText& operator=(SharedText&& o) noexcept {
    if (this != &o) {
      release();
      w_ = o.w_;
      o.w_ = 0;
    }
    return *this;
  }
  ~SharedText() { release(); }

  bool empty() const noexcept { return w_ == 0; }
  size_t size() const noexcept {
    if (is_inline()) return (w_ & 0xFF) >> 1;
    return w_ ? block()->size : 0;
  }
  size_t length() const noexcept { return size(); }
  const char* data() const noexcept {
    if (is_inline()) return reinterpret_cast<const char*>(&w_) + 1;
    return w_ ? bytes(block()) : "";
  }
  // NUL-terminated, "" when empty.
  const char* c_str() const noexcept { return data(); }
  std::string_view view() const noexcept { return std::string_view(data(), size()); }
  operator std::string_view() const noexcept { return view(); }  // NOLINT: readers take it as text
  // For readers that take a `std::string`; makes a copy of the text.
  operator std::string() const { return str(); }  // NOLINT
  std::string str() const { return std::string(view()); }
  const char* begin() const noexcept { return data(); }
  const char* end() const noexcept { return data() + size(); }
  char operator[](size_t k) const noexcept { return data()[k]; }
  char front() const noexcept { return data()[0]; }
  char back() const noexcept { return data()[size() - 1]; }
  void clear() noexcept { release(); w_ = 0; }

  // The read-only part of `std::string`'s interface, answered as it answers.
  std::string substr(size_t pos = 0, size_t n = npos) const { return std::string(view().substr(pos, n)); }
  size_t find(std::string_view s, size_t pos = 0) const noexcept { return view().find(s, pos); }
  size_t find(char c, size_t pos = 0) const noexcept { return view().find(c, pos); }
  size_t rfind(std::string_view s, size_t pos = npos) const noexcept { return view().rfind(s, pos); }
  size_t rfind(char c, size_t pos = npos) const noexcept { return view().rfind(c, pos); }
  size_t find_first_of(std::string_view s, size_t pos = 0) const noexcept { return view().find_first_of(s, pos); }
  size_t find_first_not_of(std::string_view s, size_t pos = 0) const noexcept {
    return view().find_first_not_of(s, pos);
  }
  size_t find_last_of(std::string_view s, size_t pos = npos) const noexcept { return view().find_last_of(s, pos); }
  size_t find_last_not_of(std::string_view s, size_t pos = npos) const noexcept {
    return view().find_last_not_of(s, pos);
  }
  bool starts_with(std::string_view s) const noexcept { return view().starts_with(s); }
  bool starts_with(char c) const noexcept { return view().starts_with(c); }
  bool ends_with(std::string_view s) const noexcept { return view().ends_with(s); }
  bool ends_with(char c) const noexcept { return view().ends_with(c); }
  bool contains(std::string_view s) const noexcept { return view().find(s) != npos; }
  bool contains(char c) const noexcept { return view().find(c) != npos; }
  int compare(std::string_view s) const noexcept { return view().compare(s); }

  // Whether both refer to the same block (both empty counts, and so do equal inline texts): what
  // interning guarantees for equal texts read in one pass.
  bool same_block(const SharedText& o) const noexcept { return w_ == o.w_; }
  // Whether the text is held inside this object rather than in a block.
  bool is_inline() const noexcept { return (w_ & 1) != 0; }
  // How many texts refer to this block (0 when empty or inline). For tests and measurements.
  uint32_t use_count() const noexcept { return is_block() ? block()->refs.load(std::memory_order_relaxed) : 0; }
  // Heap bytes of a block holding `n` bytes of text (the header, the bytes and the NUL).
  static size_t block_bytes(size_t n) noexcept { return sizeof(Block) + n + 1; }

  friend bool operator==(const SharedText& a, const SharedText& b) noexcept {
    return a.w_ == b.w_ || a.view() == b.view();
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
  static_assert(std::endian::native == std::endian::little, "the inline form puts its tag in the first byte");
  static_assert(sizeof(uintptr_t) == 8, "the inline form fills a 64-bit word");
  // The header of a block; `size` bytes of text and a NUL follow it in the same allocation.
  struct Block {
    std::atomic<uint32_t> refs;
    uint32_t size;  // bytes, without the NUL
  };
  bool is_block() const noexcept { return w_ != 0 && (w_ & 1) == 0; }
  Block* block() const noexcept { return reinterpret_cast<Block*>(w_); }
  static char* bytes(Block* b) noexcept { return reinterpret_cast<char*>(b + 1); }
  void retain() const noexcept {
    if (is_block()) block()->refs.fetch_add(1, std::memory_order_relaxed);
  }
  void release() noexcept {
    if (is_block() && block()->refs.fetch_sub(1, std::memory_order_acq_rel) == 1) destroy(block());
  }
  static void destroy(Block* b) noexcept;

  // 0: empty; lowest bit clear: a `Block*`; lowest bit set: an inline text (see above).
  uintptr_t w_ = 0;
};

inline std::string operator+(std::string a, const SharedText& b) { return a.append(b.view()); }
inline std::string operator+(const SharedText& a, std::string_view b) { return std::string(a.view()).append(b); }
inline std::string operator+(const SharedText& a, const std::string& b) { return std::string(a.view()).append(b); }
inline std::string operator+(const SharedText& a, const char* b) { return std::string(a.view()).append(b); }
inline std::string operator+(const SharedText& a, char b) { return std::string(a.view()) += b; }
inline std::string operator+(const SharedText& a, const SharedText& b) { return std::string(a.view()).append(b.view()); }
inline std::string operator+(const char* a, const SharedText& b) { return std::string(a).append(b.view()); }
inline std::string operator+(char a, const SharedText& b) { return std::string(1, a).append(b.view()); }

std::ostream& operator<<(std::ostream& out, const SharedText& t);

// JSON as a string, for readers that put a text into a document (nlohmann finds these by lookup).
template <typename Json>
void to_json(Json& j, const SharedText& t) {
  j = std::string(t.view());
}
template <typename Json>
void from_json(const Json& j, SharedText& t) {
  t = SharedText(j.template get<std::string>());
}

// One block per distinct text for the texts of one read. Not thread-safe: one per worker pass.
// Holds a reference to every text it handed out until it is dropped.
class TextInterner {
 public:
  // The shared text equal to `s`: the block handed out before for an equal text, else a new one.
  SharedText intern(std::string_view s);
  // As `intern`, but a text that fits inline is kept inline (and not held here).
  SharedText compact(std::string_view s) { return s.size() <= SharedText::kInline ? SharedText::compact(s) : intern(s); }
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

template <>
struct fmt::formatter<tulvitv::api::SharedText> : fmt::formatter<fmt::string_view> {
  template <typename Context>
  auto format(const tulvitv::api::SharedText& t, Context& ctx) const {
    return fmt::formatter<fmt::string_view>::format(fmt::string_view(t.data(), t.size()), ctx);
  }
};
