#pragma once
// A small catalogue state for the catalogue tests: a few categories (one adult, one for kids,
// one plain) and helpers to make items and profile records.
#include <string>
#include <vector>

#include "app/catalog/catalog.hpp"
#include "store/store.hpp"

namespace tulvitv::testing {

inline api::Item item(int64_t id, std::string name, std::string cat, bool adult = false, int64_t added = 0) {
  api::Item it;
  it.id = id;
  it.name = std::move(name);
  it.category_id = std::move(cat);
  it.adult = adult;
  it.added = added;
  return it;
}

inline store::Fav fav(std::string kind, int64_t id) {
  store::Fav f;
  f.kind = std::move(kind);
  f.id = id;
  return f;
}

inline store::Recent recent(int64_t id) {
  store::Recent r;
  r.stream_id = id;
  return r;
}

inline store::Resume resume(std::string kind, int64_t id) {
  store::Resume r;
  r.kind = std::move(kind);
  r.id = id;
  return r;
}

// Live: "1" News, "2" Adult Night, "3" Kids Zone; films and series the same three.
inline std::vector<api::Category> three_cats() {
  return {{"1", "News"}, {"2", "Adult Night"}, {"3", "Kids Zone"}};
}

inline std::vector<int64_t> ids(const app::ItemList& l) {
  std::vector<int64_t> out;
  for (const auto& it : *l) out.push_back(it.id);
  return out;
}
inline std::vector<int64_t> ids(const std::vector<api::Item>& l) {
  std::vector<int64_t> out;
  for (const auto& it : l) out.push_back(it.id);
  return out;
}

}  // namespace tulvitv::testing
