// The catalogue's indexes and the list memo.
#include <gtest/gtest.h>

#include <climits>
#include <map>

#include "app/catalog/catalog.hpp"
#include "fixture.hpp"

namespace tulvitv {
namespace {

using app::Catalog;
using app::ListMemo;
using testing::item;

TEST(CatalogFill, NewestIsTheLastOfTheGreatestStampAmongItemsThatAreNotAdult) {
  struct Case {
    const char* what;
    std::vector<api::Item> items;
    std::optional<std::string> newest;
  };
  std::vector<Case> cases = {
      {"ties go to the later item",
       {item(1, "a", "1", false, 5), item(2, "b", "1", false, 9), item(3, "c", "1", false, 9), item(4, "d", "1", false, 1)},
       "c"},
      {"an adult-flagged item is never newest",
       {item(1, "a", "1", false, 5), item(2, "x", "1", true, 99)},
       "a"},
      {"an item in an adult category is never newest",
       {item(1, "a", "1", false, 5), item(2, "x", "2", false, 99)},
       "a"},
      {"all adult: none", {item(1, "x", "2", false, 5), item(2, "y", "1", true, 6)}, std::nullopt},
      {"no items: none", {}, std::nullopt},
  };
  for (auto& c : cases) {
    Catalog cat;
    cat.fill(testing::three_cats(), c.items);
    EXPECT_EQ(cat.newest, c.newest) << c.what;
  }
}

TEST(CatalogFill, IndexesDescribeTheNewLists) {
  Catalog cat;
  cat.error = "old failure";
  cat.loading = true;
  std::vector<api::Category> cats = {{"1", "News"}, {"2", "XXX Kids"}, {"3", "Kids Zone"}, {"4", "Adult Night"}};
  auto a = item(7, "first", "1");
  a.archive_days = 3;
  auto b = item(7, "second", "1");
  auto c = item(8, "third", "3");
  c.archive_days = 1;
  cat.fill(cats, {a, b, c});
  // A category both adult and for kids by name is adult only.
  EXPECT_EQ(cat.adult_cats, (app::TextSet{"2", "4"}));
  EXPECT_EQ(cat.kids_cats, (app::TextSet{"3"}));
  EXPECT_EQ(cat.catchup, 2u);
  ASSERT_NE(cat.item(7), nullptr);
  EXPECT_EQ(cat.item(7)->name, "first");  // a repeated id keeps its first occurrence
  EXPECT_EQ(cat.items.size(), 3u);        // and the repeat stays in the list
  EXPECT_EQ(cat.item(99), nullptr);
  EXPECT_FALSE(cat.error);
  EXPECT_TRUE(cat.loading);  // the reply intake clears it, not the fill

  // A second fill drops every index of the first.
  cat.fill({{"9", "Sport"}}, {item(1, "one", "9", false, 4)});
  EXPECT_TRUE(cat.adult_cats.empty());
  EXPECT_TRUE(cat.kids_cats.empty());
  EXPECT_EQ(cat.item(7), nullptr);
  EXPECT_EQ(cat.catchup, 0u);
  EXPECT_EQ(cat.newest, "one");
}

// The id index answers as a map of first occurrences would, over ids in no order: negative,
// extreme, and repeated far apart.
TEST(CatalogFill, EveryIdFindsItsFirstPlaceAndNoOtherIdIsFound) {
  std::vector<api::Item> items;
  std::map<int64_t, size_t> first;
  for (int64_t i = 0; i < 5000; ++i) {
    int64_t id = (i * 7919) % 3001 - 1500;  // every id about twice, in scrambled order
    if (i == 17) id = INT64_MIN;
    if (i == 4242) id = INT64_MAX;
    items.push_back(item(id, "c" + std::to_string(i), "1"));
    first.try_emplace(id, items.size() - 1);
  }
  Catalog cat;
  cat.fill(testing::three_cats(), items);
  EXPECT_EQ(cat.by_id.size(), first.size());
  for (const auto& [id, at] : first) {
    ASSERT_EQ(cat.position(id), at) << id;
    EXPECT_EQ(cat.item(id), &cat.items[at]) << id;
  }
  for (int64_t id : {int64_t{-1501}, int64_t{1501}, INT64_MIN + 1, INT64_MAX - 1})
    EXPECT_EQ(cat.item(id), nullptr) << id;
  EXPECT_EQ(Catalog().position(0), std::nullopt);
}

TEST(CatalogFill, ItemAdultIsTheFlagOrTheCategory) {
  Catalog cat;
  cat.fill(testing::three_cats(), {});
  EXPECT_FALSE(cat.item_adult(item(1, "a", "1")));
  EXPECT_TRUE(cat.item_adult(item(1, "a", "1", true)));
  EXPECT_TRUE(cat.item_adult(item(1, "a", "2")));
}

app::ItemList list_of(int64_t id) {
  return std::make_shared<const app::ItemView>(std::vector<api::Item>{item(id, "x", "1")});
}

// A thread reading a share never sees the records change: while it holds one, an edit goes to a
// copy of the catalogue's own, and a list made before keeps the records as they were. Without
// one, edits are in place and lists made before see them.
TEST(Records, EditsNeverReachAShareAnotherThreadHolds) {
  Catalog c;
  c.fill({{"1", "News"}}, {item(1, "a", "1"), item(2, "b", "1")});
  auto list = app::list_at(c, {0, 1});
  c.items.edit()[0].epg_id = "in.place";
  EXPECT_EQ((*list)[0].epg_id, "in.place");

  auto thread = c.items.thread_share();
  EXPECT_EQ(thread.get(), &c.items.vec());
  auto& edited = c.items.edit();
  edited[0].epg_id = "copied";
  EXPECT_NE(&c.items.vec(), thread.get());
  EXPECT_EQ((*thread)[0].epg_id, "in.place");
  EXPECT_EQ((*list)[0].epg_id, "in.place");
  EXPECT_EQ(c.items[0].epg_id, "copied");
  EXPECT_EQ(c.item(2)->name, "b");  // the indexes still fit: same records, same places

  // Once the thread let go, edits are in place again.
  thread.reset();
  const auto* before = &c.items.vec();
  c.items.edit()[1].epg_id = "again";
  EXPECT_EQ(&c.items.vec(), before);

  // Taking the records while a thread reads them copies them.
  auto reader = c.items.thread_share();
  std::vector<api::Item> taken = c.items.take();
  EXPECT_EQ(taken.size(), 2u);
  EXPECT_EQ(reader->size(), 2u);
  EXPECT_EQ((*reader)[1].epg_id, "again");
}

// Records of a big catalogue are freed on a thread of their own; a list still holding them
// keeps reading them until it lets go.
TEST(Records, BigCataloguesOutliveTheirCatalogueInTheirLists) {
  std::vector<api::Item> many;
  for (int k = 0; k < static_cast<int>(app::Records::kFreeAside) + 1; ++k) many.push_back(item(k, "channel", "1"));
  Catalog c;
  c.fill({{"1", "News"}}, std::move(many));
  auto list = app::list_at(c, {0, static_cast<uint32_t>(app::Records::kFreeAside)});
  c = Catalog{};
  EXPECT_EQ((*list)[1].id, static_cast<int64_t>(app::Records::kFreeAside));
}

TEST(ListMemo, HoldsSixtyFiveListsThenStartsAgain) {
  ListMemo m;
  for (int i = 0; i < 64; ++i) m.put("k" + std::to_string(i), list_of(i));
  EXPECT_EQ(m.size(), 64u);
  m.put("k64", list_of(64));  // 64 held: simply added
  EXPECT_EQ(m.size(), 65u);
  m.put("k0", list_of(100));  // 65 held: cleared first, even for a key already present
  EXPECT_EQ(m.size(), 1u);
  EXPECT_EQ(m.get("k1"), nullptr);
  ASSERT_NE(m.get("k0"), nullptr);
  EXPECT_EQ(m.get("k0")->front().id, 100);
  m.put("k1", list_of(1));
  EXPECT_EQ(m.size(), 2u);
}

TEST(ListMemo, ReplacingAKeyLeavesEarlierReadersTheirList) {
  ListMemo m;
  m.put("k", list_of(1));
  app::ItemList held = m.get("k");
  EXPECT_EQ(held, m.get("k"));  // one shared list, not a copy
  m.put("k", list_of(2));
  EXPECT_EQ(held->front().id, 1);
  EXPECT_EQ(m.get("k")->front().id, 2);
  EXPECT_EQ(m.size(), 1u);
}

TEST(MemoKey, DifferentInputsNeverShareAKey) {
  // A "|" inside a text must not let two different splits meet.
  auto a = app::MemoKey("live").text("a|b").text("c").take();
  auto b = app::MemoKey("live").text("a").text("b|c").take();
  EXPECT_NE(a, b);
  EXPECT_NE(app::MemoKey("v").ids({1, 2}).ids({}).take(), app::MemoKey("v").ids({1}).ids({2}).take());
  EXPECT_NE(app::MemoKey("v").texts(std::set<std::string>{"a,b"}).take(),
            app::MemoKey("v").texts(std::set<std::string>{"a", "b"}).take());
}

}  // namespace
}  // namespace tulvitv
