#include "app/search/index.hpp"

#include "app/catalog/catalog.hpp"

#include "store/store.hpp"
#include "text.hpp"

namespace tulvitv::app::search {

Index::Index(std::span<const api::Item> items) {
  lower_at_.reserve(items.size() + 1);
  joined_at_.reserve(items.size() + 1);
  ends_at_.reserve(items.size() + 1);
  lower_at_.push_back(0);
  joined_at_.push_back(0);
  ends_at_.push_back(0);
  cut_.reserve(items.size());
  // Both buffers are sized once: lower-casing rarely lengthens a name, and a name has no more
  // letters than bytes.
  size_t bytes = 0;
  for (const auto& it : items) bytes += head(it.name).text.size();
  lower_.reserve(bytes + bytes / 16);
  joined_.reserve(bytes);
  for (const auto& it : items) {
    const Head h = head(it.name);
    cut_.push_back(h.cut);
    const size_t from = lower_.size();
    lower_ += normalised(h.text);
    const std::string_view low = std::string_view(lower_).substr(from);
    // Words are the maximal runs of letters and digits; the joined form keeps only those.
    const size_t base = joined_.size();
    bool in_word = false;
    for (size_t i = 0; i < low.size();) {
      // Plain ASCII, nearly every byte of most names, is read without the Unicode tables.
      const auto b = static_cast<unsigned char>(low[i]);
      char32_t c;
      bool alnum;
      if (b < 0x80) {
        c = b;
        alnum = (b >= 'a' && b <= 'z') || (b >= '0' && b <= '9') || (b >= 'A' && b <= 'Z');
        ++i;
      } else {
        c = text::next_cp(low, i);
        alnum = store::is_alnum(c);
      }
      if (alnum) joined_.push_back(c);
      else if (in_word) ends_.push_back(static_cast<uint32_t>(joined_.size() - base));
      in_word = alnum;
    }
    if (in_word) ends_.push_back(static_cast<uint32_t>(joined_.size() - base));
    lower_at_.push_back(static_cast<uint32_t>(lower_.size()));
    joined_at_.push_back(static_cast<uint32_t>(joined_.size()));
    ends_at_.push_back(static_cast<uint32_t>(ends_.size()));
  }
  ends_.shrink_to_fit();
}

}  // namespace tulvitv::app::search

namespace tulvitv::app {

const search::Index& Catalog::search_index() const {
  // Rebuilt when a caller has changed the item list in place since the index was made.
  if (!search_index_ || search_index_->size() != items.size())
    search_index_ = std::make_shared<const search::Index>(items.vec());
  return *search_index_;
}

}  // namespace tulvitv::app
