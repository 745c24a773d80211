#include "api/shared_text.hpp"

#include <cstdlib>
#include <cstring>
#include <limits>
#include <new>
#include <ostream>

namespace tulvitv::api {

SharedText::SharedText(std::string_view s) {
  if (s.empty()) return;
  // A text longer than the length field holds is cut; no reader produces one (the guide reader
  // stops at 512 MiB of text).
  if (s.size() > std::numeric_limits<uint32_t>::max()) s = s.substr(0, std::numeric_limits<uint32_t>::max());
  void* raw = std::malloc(block_bytes(s.size()));
  if (!raw) throw std::bad_alloc();
  Block* b = static_cast<Block*>(raw);
  new (&b->refs) std::atomic<uint32_t>(1);
  b->size = static_cast<uint32_t>(s.size());
  char* text = bytes(b);
  std::memcpy(text, s.data(), s.size());
  text[s.size()] = '\0';
  w_ = reinterpret_cast<uintptr_t>(b);
}

std::ostream& operator<<(std::ostream& out, const SharedText& t) { return out << t.view(); }

void SharedText::destroy(Block* b) noexcept {
  b->refs.~atomic();
  std::free(b);
}

SharedText TextInterner::intern(std::string_view s) {
  if (s.empty()) return {};
  if (auto it = map_.find(s); it != map_.end()) return it->second;
  SharedText t(s);
  map_.emplace(t.view(), t);
  return t;
}

}  // namespace tulvitv::api
