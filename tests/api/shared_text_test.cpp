// The guide's shared texts: value semantics, interning, lifetime past the guide, and copies
// taken on several threads at once. The sanitizer build runs this area, so a copy that pointed
// into freed memory fails there.
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "api/savedguide.hpp"
#include "api/shared_text.hpp"
#include "api/types.hpp"
#include "api/xmltv.hpp"

using namespace tulvitv::api;

TEST(SharedText, HoldsAnyTextAsAValue) {
  struct Case {
    std::string text;
  } cases[] = {
      {""},
      {"News"},
      {"\xC3\x84\xC3\xA4ni \xE2\x80\x93 \xE3\x83\x8B\xE3\x83\xA5\xE3\x83\xBC\xE3\x82\xB9"},  // "Ääni – ニュース"
      {std::string("a\0b", 3)},                                                          // a NUL inside
      {std::string(70'000, 'x')},
  };
  for (const auto& c : cases) {
    SharedText t(c.text);
    EXPECT_EQ(t.size(), c.text.size());
    EXPECT_EQ(t.empty(), c.text.empty());
    EXPECT_EQ(std::string_view(t), c.text);
    EXPECT_EQ(t.str(), c.text);
    EXPECT_EQ(t, c.text);
    EXPECT_EQ(t.c_str()[t.size()], '\0');  // ends in a NUL, for C interfaces
    EXPECT_EQ(t.use_count(), c.text.empty() ? 0u : 1u);
    SharedText copy = t;
    EXPECT_TRUE(copy.same_block(t));
    EXPECT_EQ(copy, t);
  }
  SharedText empty;
  EXPECT_STREQ(empty.c_str(), "");
  EXPECT_EQ(empty, SharedText(""));
  EXPECT_TRUE(SharedText("").same_block(empty));  // the empty text holds no block
}

TEST(SharedText, ComparesByTextWhateverTheBlock) {
  SharedText a("Film"), b("Film"), c("Filn");
  EXPECT_FALSE(a.same_block(b));
  EXPECT_EQ(a, b);
  EXPECT_NE(a, c);
  EXPECT_LT(a, c);
  EXPECT_LT(SharedText(), a);
  EXPECT_EQ(a, "Film");
  EXPECT_EQ("Film", a);
  EXPECT_EQ(a, std::string("Film"));
  EXPECT_EQ(a, std::string_view("Film"));
  EXPECT_EQ(std::hash<SharedText>()(a), std::hash<std::string_view>()("Film"));

  Programme p{"Film", "About it", 10, 20}, q{SharedText("Film"), "About it", 10, 20};
  EXPECT_EQ(p, q);
  q.description = "";
  EXPECT_NE(p, q);
}

TEST(SharedText, AssignmentKeepsCountsRight) {
  SharedText a("one"), b("two");
  SharedText keep = a;
  a = b;  // "one" lives on in `keep`
  EXPECT_EQ(keep.use_count(), 1u);
  EXPECT_EQ(b.use_count(), 2u);
  a = a;  // self-assignment keeps the text
  EXPECT_EQ(a, "two");
  SharedText moved = std::move(a);
  EXPECT_TRUE(a.empty());  // NOLINT: a moved-from text is empty
  EXPECT_EQ(b.use_count(), 2u);
  moved.clear();
  EXPECT_EQ(b.use_count(), 1u);
}

TEST(TextInterner, EqualTextsShareOneBlock) {
  TextInterner in;
  SharedText a = in.intern("News & Weather");
  SharedText b = in.intern(std::string("News & Weather"));
  SharedText c = in.intern("Sport");
  EXPECT_TRUE(a.same_block(b));
  EXPECT_FALSE(a.same_block(c));
  EXPECT_TRUE(in.intern("").empty());
  EXPECT_EQ(in.size(), 2u);
  EXPECT_EQ(a.use_count(), 3u);  // a, b and the interner
}

TEST(TextInterner, AGuideReadSharesEveryRepeatedTitle) {
  std::string doc = "<tv>";
  for (int ch = 0; ch < 3; ++ch)
    for (int h = 0; h < 4; ++h)
      doc += "<programme start=\"2024010" + std::to_string(1 + h) + "000000 +0000\" stop=\"2024010" +
             std::to_string(1 + h) + "010000 +0000\" channel=\"c" + std::to_string(ch) +
             "\"><title> News &amp; Weather " + std::to_string(h % 2) + " </title></programme>";
  doc += "</tv>";
  GuideMap g = guide_from({doc});
  ASSERT_EQ(g.size(), 3u);
  const SharedText& first = g.at("c0").at(0).title;
  EXPECT_EQ(first, "News & Weather 0");  // trimmed and unescaped before it is shared
  for (const auto& [channel, list] : g) {
    ASSERT_EQ(list.size(), 4u) << channel;
    for (size_t k = 0; k < list.size(); ++k)
      EXPECT_TRUE(list[k].title.same_block(g.at("c0").at(k % 2).title)) << channel << " " << k;
  }
  EXPECT_EQ(first.use_count(), 6u);  // six programmes, and the interner is gone
}

TEST(SharedText, ACopyOutlivesItsGuide) {
  std::optional<Programme> kept;
  {
    GuideMap g = guide_from({"<tv><programme start=\"20240101000000 +0000\" stop=\"20240101010000 +0000\" "
                             "channel=\"c\"><title>Late \xC3\xA9" "dition</title></programme></tv>"});
    SharedLists shared = share_lists(std::move(g));
    kept = shared.at("c").front();  // as a reminder or a search result takes it
  }
  ASSERT_TRUE(kept);
  EXPECT_EQ(kept->title, "Late \xC3\xA9" "dition");
  EXPECT_EQ(kept->title.use_count(), 1u);
}

TEST(SharedText, CopiesOnManyThreadsLeaveTheCountsRight) {
  TextInterner in;
  auto list = std::make_shared<std::vector<Programme>>();
  for (int k = 0; k < 64; ++k) list->push_back(Programme{in.intern(k % 2 ? "Odd" : "Even"), in.intern("Same"), k, k + 1});
  SharedText even = in.intern("Even"), same = in.intern("Same");
  const uint32_t even_before = even.use_count(), same_before = same.use_count();
  std::shared_ptr<const std::vector<Programme>> shared = list;
  list.reset();

  std::atomic<bool> go{false};
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t)
    threads.emplace_back([&, t] {
      while (!go) std::this_thread::yield();
      for (int round = 0; round < 2'000; ++round) {
        std::vector<Programme> copy(*shared);  // the UI thread's snapshot of a list
        Programme one = copy[static_cast<size_t>((round + t) % 64)];
        copy.clear();
        if (one.title != "Odd" && one.title != "Even") std::abort();
      }
    });
  go = true;
  for (auto& th : threads) th.join();
  EXPECT_EQ(even.use_count(), even_before);
  EXPECT_EQ(same.use_count(), same_before);
  shared.reset();
  EXPECT_EQ(same.use_count(), same_before - 64);
}

// Short texts kept inside the 8 bytes themselves: the boundaries of the inline form (0, 6 and 7
// bytes), copies and moves, equality, order and hash against the same text in a block, and the
// NUL a C interface reads after the last byte.
TEST(SharedText, CompactKeepsShortTextsInline) {
  struct Case {
    std::string text;
    bool held_inline;
  } cases[] = {
      {"", false},
      {"1", true},
      {"abcdef", true},                      // 6 bytes: the most that fits
      {std::string("a\0b\0c\0", 6), true},   // NULs inside count as bytes
      {"\xE2\x97\x89 HD", true},             // "◉ HD"
      {"abcdefg", false},                    // 7 bytes: a block
      {"http://logo.example/1.png", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.text));
    SharedText t = SharedText::compact(c.text);
    EXPECT_EQ(t.is_inline(), c.held_inline);
    EXPECT_EQ(t.use_count(), c.text.size() > SharedText::kInline ? 1u : 0u);
    EXPECT_EQ(t.size(), c.text.size());
    EXPECT_EQ(t.empty(), c.text.empty());
    EXPECT_EQ(t.view(), c.text);
    EXPECT_EQ(std::string(t), c.text);
    EXPECT_EQ(t.c_str()[t.size()], '\0');

    const SharedText block(c.text);
    EXPECT_EQ(t, block);
    EXPECT_EQ(t <=> block, std::strong_ordering::equal);
    EXPECT_EQ(std::hash<SharedText>()(t), std::hash<SharedText>()(block));

    SharedText copy = t;
    EXPECT_TRUE(copy.same_block(t));
    EXPECT_EQ(copy.view(), c.text);
    SharedText moved = std::move(copy);
    EXPECT_TRUE(copy.empty());  // NOLINT: a moved-from text is empty
    EXPECT_EQ(moved, t);
    EXPECT_EQ(moved.c_str()[moved.size()], '\0');
  }
}

TEST(SharedText, InlineAndBlockTextsCompareAndAssignAsText) {
  const SharedText ab = SharedText::compact("ab"), abc = SharedText::compact("abc"), abd("abd"),
                   long_a("abcdefgh"), b = SharedText::compact("b");
  EXPECT_LT(ab, abc);
  EXPECT_LT(abc, abd);      // inline against a block
  EXPECT_LT(abc, long_a);   // a prefix orders first
  EXPECT_LT(long_a, b);     // and bytes decide, not the form
  EXPECT_NE(abc, abd);
  EXPECT_EQ(abc, "abc");
  EXPECT_EQ("abc", abc);
  EXPECT_EQ(abc + "!", "abc!");
  EXPECT_EQ(fmt::format("[{:>5}]", abc), "[  abc]");

  // Assigning across forms releases the block that was held and keeps the text that was given.
  SharedText x = long_a;
  EXPECT_EQ(long_a.use_count(), 2u);
  x = abc;
  EXPECT_EQ(long_a.use_count(), 1u);
  EXPECT_EQ(x, "abc");
  x = long_a;
  EXPECT_EQ(x, "abcdefgh");
  EXPECT_EQ(long_a.use_count(), 2u);
}

TEST(TextInterner, CompactKeepsShortTextsInlineAndInternsTheRest) {
  TextInterner in;
  SharedText a = in.compact("123456"), b = in.compact("1234567"), c = in.compact(std::string("1234567"));
  EXPECT_TRUE(a.is_inline());
  EXPECT_TRUE(b.same_block(c));
  EXPECT_EQ(b.use_count(), 3u);  // b, c and the interner
  EXPECT_EQ(in.size(), 1u);      // inline texts are not held
  EXPECT_TRUE(in.compact("").empty());
}
