// The compact guide table: lookups by view, the overlay of another table's lists, and how long
// handed-out lists stay valid.
#include <gtest/gtest.h>
#include <fmt/format.h>

#include <algorithm>
#include <stdexcept>
#include <string>
#include <vector>

#include "api/guidetable.hpp"

namespace tulvitv::api {
namespace {

Programme prog(std::string title, int64_t start = 0) { return {std::move(title), "", start, start + 60}; }

std::vector<std::string> titles(ProgSpan list) {
  std::vector<std::string> out;
  for (const auto& p : list) out.push_back(p.title.str());
  return out;
}

// The keys a walk gives, sorted.
std::vector<std::string> keys(const GuideTable& t) {
  std::vector<std::string> out;
  for (const auto& [key, list] : t) out.emplace_back(key);
  std::ranges::sort(out);
  return out;
}

// Keys that share prefixes, the empty key, one longer than a string's inline room, an empty
// list, and enough channels for the programmes to fill more than one block.
TEST(GuideTable, EveryKeyFindsItsWholeList) {
  GuideTable::Lists lists{{"", {prog("orphan")}},
                          {"a", {prog("a1", 0), prog("a2", 60)}},
                          {"ab", {prog("ab1")}},
                          {"b", {}},
                          {std::string(40, 'k'), {prog("long")}}};
  for (int i = 0; i < 12'000; ++i)
    for (int k = 0; k < i % 7; ++k) lists[fmt::format("ch{}.tv", i)].push_back(prog(fmt::format("{}/{}", i, k), k * 60));
  const auto want = lists;
  const GuideTable t = GuideTable::from(std::move(lists));

  ASSERT_EQ(t.size(), want.size());
  for (const auto& [key, list] : want) {
    const auto got = t.get(key);
    ASSERT_TRUE(got) << key;
    ASSERT_TRUE(std::ranges::equal(*got, list)) << key;
  }
  EXPECT_TRUE(t.contains("b"));
  EXPECT_TRUE(t.find("b").empty());
  const std::string_view absent_keys[] = {"aa", "c", "A", "ch.tv", "ch12000.tv", std::string_view("a\0", 2)};
  for (std::string_view absent : absent_keys) {
    EXPECT_FALSE(t.contains(absent)) << absent;
    EXPECT_TRUE(t.find(absent).empty()) << absent;
    EXPECT_THROW((void)t.at(absent), std::out_of_range) << absent;
  }
  // The walk gives every key once.
  const auto walked = keys(t);
  EXPECT_EQ(walked.size(), want.size());
  EXPECT_EQ(std::ranges::adjacent_find(walked), walked.end());
}

TEST(GuideTable, EmptyTables) {
  const GuideTable none;
  const GuideTable from_nothing = GuideTable::from({});
  for (const GuideTable* t : {&none, &from_nothing}) {
    EXPECT_TRUE(t->empty());
    EXPECT_FALSE(t->contains(""));
    EXPECT_TRUE(t->find("x").empty());
    EXPECT_TRUE(t->begin() == t->end());
  }
  EXPECT_TRUE(none == from_nothing);
  // Nothing to lay over: the same table.
  const GuideTable same = from_nothing.with({}, none);
  EXPECT_TRUE(same.empty());
  // Laid over an empty table.
  const GuideTable reply = GuideTable::from({{"x", {prog("x")}}});
  const GuideTable over = none.with({{"shared:x", reply.find("x")}}, reply);
  EXPECT_EQ(over.size(), 1u);
  EXPECT_EQ(titles(over.find("shared:x")), std::vector<std::string>{"x"});
}

// The overlay's lists are the source's own (no copy), it hides a base list of the same key, and
// the table it was made from does not change.
TEST(GuideTable, OverlayLaysListsOverACopy) {
  const GuideTable base =
      GuideTable::from({{"p1", {prog("p1")}}, {"p2", {prog("p2")}}, {"shared:x", {prog("old x")}}});
  const GuideTable reply = GuideTable::from({{"x", {prog("x")}}, {"y", {prog("y")}}});
  const GuideTable next =
      base.with({{"shared:x", reply.find("x")}, {"shared:y", reply.find("y")}}, reply);

  EXPECT_EQ(base.size(), 3u);
  EXPECT_FALSE(base.contains("shared:y"));
  EXPECT_EQ(titles(base.find("shared:x")), std::vector<std::string>{"old x"});

  EXPECT_EQ(next.size(), 4u);  // the hidden key counts once
  EXPECT_EQ(next.find("shared:x").data(), reply.find("x").data());
  EXPECT_EQ(next.find("p2").data(), base.find("p2").data());
  EXPECT_EQ(keys(next), (std::vector<std::string>{"p1", "p2", "shared:x", "shared:y"}));
  std::vector<std::string> walked_titles;
  for (const auto& [key, list] : next) walked_titles.push_back(titles(list).at(0));
  std::ranges::sort(walked_titles);
  EXPECT_EQ(walked_titles, (std::vector<std::string>{"p1", "p2", "x", "y"}));

  // A second overlay replaces one list and keeps the first overlay's others.
  const GuideTable later = GuideTable::from({{"y", {prog("newer y")}}});
  const GuideTable again = next.with({{"shared:y", later.find("y")}}, later);
  EXPECT_EQ(again.size(), 4u);
  EXPECT_EQ(titles(again.find("shared:y")), std::vector<std::string>{"newer y"});
  EXPECT_EQ(again.find("shared:x").data(), reply.find("x").data());
  EXPECT_EQ(titles(next.find("shared:y")), std::vector<std::string>{"y"});
  EXPECT_FALSE(again == next);
  EXPECT_TRUE(again == GuideTable::from({{"p1", {prog("p1")}},
                                     {"p2", {prog("p2")}},
                                     {"shared:x", {prog("x")}},
                                     {"shared:y", {prog("newer y")}}}));
}

TEST(GuideTable, TheLastOfEqualKeysWins) {
  const GuideTable reply = GuideTable::from({{"x", {prog("x")}}, {"y", {prog("y")}}});
  const GuideTable t =
      GuideTable{}.with({{"k", reply.find("x")}, {"j", {}}, {"k", reply.find("y")}}, reply);
  EXPECT_EQ(t.size(), 2u);
  EXPECT_EQ(titles(t.find("k")), std::vector<std::string>{"y"});
  EXPECT_TRUE(t.contains("j"));
  EXPECT_TRUE(t.find("j").empty());
}

// A list stays valid while any table that gave it lives, though the tables it was made from are
// gone; an overlay that no longer uses a reply's lists lets that reply go. The title's count
// shows whether the programme in the reply's block is alive.
TEST(GuideTable, ListsLiveAsLongAsATableThatGaveThem) {
  const SharedText title("only here");
  GuideTable snapshot;
  ProgSpan handed_out;
  {
    const GuideTable reply = GuideTable::from({{"x", {Programme{title, "", 0, 60}}}, {"z", {prog("z")}}});
    const GuideTable guide = GuideTable::from({{"p", {prog("p")}}});
    snapshot = guide.with({{"shared:x", reply.find("x")}}, reply);
    handed_out = snapshot.find("shared:x");
  }
  EXPECT_EQ(title.use_count(), 2u);
  ASSERT_EQ(handed_out.size(), 1u);
  EXPECT_EQ(handed_out[0].title, "only here");

  const GuideTable newer = GuideTable::from({{"x", {prog("newer")}}});
  GuideTable replaced = snapshot.with({{"shared:x", newer.find("x")}}, newer);
  EXPECT_EQ(title.use_count(), 2u);  // the snapshot still holds the first reply
  snapshot = {};
  EXPECT_EQ(title.use_count(), 1u);  // the replacement kept nothing of it
  EXPECT_EQ(titles(replaced.find("shared:x")), std::vector<std::string>{"newer"});
  EXPECT_EQ(titles(replaced.find("p")), std::vector<std::string>{"p"});
}

}  // namespace
}  // namespace tulvitv::api
