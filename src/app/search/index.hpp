#pragma once
// A catalogue's names prepared for search: the head of each (`head`, at most `kHeadBytes`)
// trimmed and fully lower-cased, and split into words, once per catalogue rather than once per
// query. The texts of all names lie back to back in two buffers; an entry is a pair of offsets,
// so 300,000 names cost a few allocations, and what a name adds is bounded by its head whatever
// its length (the joined form takes four bytes a letter).
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "api/types.hpp"
#include "app/search/rules.hpp"

namespace tulvitv::app::search {

class Index {
 public:
  Index() = default;
  // Prepares the names of `items`, entry i for item i.
  explicit Index(std::span<const api::Item> items);

  size_t size() const { return lower_at_.empty() ? 0 : lower_at_.size() - 1; }
  // The normalised head of entry i's name: trimmed, fully lower-cased.
  std::string_view lower(size_t i) const { return std::string_view(lower_).substr(lower_at_[i], lower_at_[i + 1] - lower_at_[i]); }
  // The words of entry i.
  Words words(size_t i) const {
    return {std::u32string_view(joined_.data() + joined_at_[i], joined_at_[i + 1] - joined_at_[i]),
            std::span<const uint32_t>(ends_).subspan(ends_at_[i], ends_at_[i + 1] - ends_at_[i])};
  }
  // Whether entry i's head left part of its name out.
  bool cut(size_t i) const { return cut_[i]; }
  NameRef name(size_t i) const { return {lower(i), words(i), cut(i)}; }

 private:
  std::string lower_;
  std::vector<uint32_t> lower_at_;
  std::vector<char32_t> joined_;
  std::vector<uint32_t> joined_at_;
  std::vector<uint32_t> ends_;  // word ends, relative to the entry's joined form
  std::vector<uint32_t> ends_at_;
  std::vector<bool> cut_;
};

}  // namespace tulvitv::app::search
