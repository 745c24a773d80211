#pragma once
// The guide as it is kept for the run: channel key → that channel's programmes, read-only once
// made and shared between the UI, a matching run and any other holder of a snapshot.
//
// A guide of 200,000 channels held as a hash map of separately allocated lists cost ~125 bytes a
// channel beyond its programmes (a node, a key buffer, a control block, a list buffer). Here the
// programmes of one reply lie in a few large blocks, the keys back to back in one text, and the
// index is an array of 16-byte entries in hash order with a small bucket array over it: ~20 bytes
// plus the key's length a channel.
//
// A table is a base layer plus an optional small overlay whose lists may lie in the blocks of
// other tables (the shared guide's reply laid over the provider guide): the overlay keeps those
// tables' layers alive, so that no programme is copied to lay one guide over another.
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "api/types.hpp"

namespace tulvitv::api {

// One channel's programmes. Valid as long as some copy of the table that gave it is alive.
using ProgSpan = std::span<const Programme>;

class GuideTable {
 public:
  struct Layer;  // defined in the source file
  // Key → programmes as lists by value, as a guide is read.
  using Lists = std::unordered_map<std::string, std::vector<Programme>>;

  GuideTable() = default;

  // Moves every list of `lists` into the table. The source's lists are freed one by one as the
  // blocks fill, so the two forms are never whole at once.
  static GuideTable from(Lists lists);

  // Channels (keys), an overlay's keys counted once.
  size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }
  bool contains(std::string_view key) const { return get(key).has_value(); }
  // The channel's programmes, possibly empty; nothing when the key is absent.
  std::optional<ProgSpan> get(std::string_view key) const;
  // The channel's programmes; empty when the key is absent or its list is empty.
  ProgSpan find(std::string_view key) const;
  // The channel's programmes; throws std::out_of_range when the key is absent.
  ProgSpan at(std::string_view key) const;

  // A new table: this one with `add` laid over it (a later pair of the same key wins). Every
  // list of `add` must lie in `source` (or be empty): the new table keeps `source`'s blocks
  // alive. Costs the size of `add` plus this table's overlay, never the size of the base.
  GuideTable with(std::vector<std::pair<std::string, ProgSpan>> add, const GuideTable& source) const;

  // Walks the channels (in hash order), an overlay's list in place of the base's.
  class const_iterator {
   public:
    using value_type = std::pair<std::string_view, ProgSpan>;
    using reference = value_type;
    using pointer = void;
    using difference_type = std::ptrdiff_t;
    using iterator_category = std::input_iterator_tag;
    value_type operator*() const;
    const_iterator& operator++();
    const_iterator operator++(int) {
      auto old = *this;
      ++*this;
      return old;
    }
    bool operator==(const const_iterator& o) const { return b_ == o.b_ && o_ == o.o_; }

   private:
    friend class GuideTable;
    bool at_over() const;  // the current channel is the overlay's
    const Layer* base_ = nullptr;
    const Layer* over_ = nullptr;
    size_t b_ = 0, o_ = 0;
  };
  const_iterator begin() const;
  const_iterator end() const;

  // Same keys with equal lists.
  bool operator==(const GuideTable& o) const;

 private:
  std::shared_ptr<const Layer> base_;
  std::shared_ptr<const Layer> over_;  // null when nothing is laid over the base
  size_t size_ = 0;
};

}  // namespace tulvitv::api
