// The event records' small operations: score line, progress, wide picture, whole-word test.
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>

#include "events/event.hpp"

namespace tulvitv::events {
namespace {

constexpr int64_t kMin = std::numeric_limits<int64_t>::min();
constexpr int64_t kMax = std::numeric_limits<int64_t>::max();

Event ev(const char* state, int64_t start, int64_t end, std::vector<std::string> score = {}) {
  Event e;
  e.state = state;
  e.start = start;
  e.end = end;
  e.score = std::move(score);
  return e;
}

TEST(ScoreLine, OnlyWhileOnNowAndWithTwoEntries) {
  struct Case {
    Event e;
    int64_t now;
    std::optional<std::string> want;
  } cases[] = {
      {ev("in", 2'000, 0, {"2", "1"}), 1'000, "2 \u2013 1"},        // "in" wins over a future start
      {ev("pre", 1'000, 0, {"2", "1"}), 1'500, "2 \u2013 1"},       // started, end unknown
      {ev("pre", 1'000, 2'000, {"2", "1"}), 1'999, "2 \u2013 1"},
      {ev("post", 1'000, 2'000, {"2", "1"}), 2'000, std::nullopt},  // ended and not "in"
      {ev("pre", 1'000, 0, {"2", "1"}), 999, std::nullopt},         // not started
      {ev("in", 1'000, 0, {"2"}), 1'500, std::nullopt},
      {ev("in", 1'000, 0, {"2", "1", "0"}), 1'500, std::nullopt},
      {ev("pre", kMin, kMax, {"0", "0"}), 0, "0 \u2013 0"},
  };
  for (const auto& c : cases) EXPECT_EQ(c.e.score_line(c.now), c.want) << c.e.state << " " << c.now;
}

TEST(Fraction, GivenProgressElseElapsedShare) {
  Event given = ev("in", 1'000, 4'600);
  given.has_progress = true;
  given.progress = 0.4f;
  EXPECT_FLOAT_EQ(given.fraction(0), 0.4f);
  EXPECT_FLOAT_EQ(given.fraction(kMax), 0.4f);

  struct Case {
    int64_t start, end, now;
    float want;
  } cases[] = {
      {1'000, 1'001, 1'001, 1.0f},  // a span under 2 s divides by 1
      {1'000, 4'600, 2'800, 0.5f},
      {1'000, 4'600, 999, 0.0f},
      {1'000, 0, 999, 0.0f},  // unknown end: 0 before the start, 1 from it on
      {1'000, 0, 1'000, 0.0f},
      {1'000, 0, 1'001, 1.0f},
      {1'000, 4'600, 9'000, 1.0f},
      // Times of any size neither overflow nor leave 0 … 1.
      {kMin, kMax, 0, 0.5f},
      {kMax, kMin, kMin, 0.0f},
      {kMin, 0, kMax, 1.0f},
      {kMax, 0, kMin, 0.0f},
  };
  for (const auto& c : cases)
    EXPECT_FLOAT_EQ(ev("in", c.start, c.end).fraction(c.now), c.want) << c.start << ".." << c.end << " @" << c.now;
}

TEST(WideArt, QueryCutAndTemplateAdded) {
  const std::string tail = "?templateId=" + std::string(kWideArtTemplate);
  struct Case {
    const char* art;
    std::optional<std::string> want;
  } cases[] = {
      {"https://img.example/a/b.png?w=400&h=300", "https://img.example/a/b.png" + tail},
      {"https://img.example/a/b.png", "https://img.example/a/b.png" + tail},
      {"", std::nullopt},
      {"?w=400", std::nullopt},
  };
  for (const auto& c : cases) {
    Event e;
    e.art = c.art;
    EXPECT_EQ(e.wide_art(), c.want) << c.art;
  }
}

TEST(HasWord, WholeWordsIgnoringCase) {
  struct Case {
    const char* text;
    const char* word;
    bool want;
  } cases[] = {
      {"Northport Otters", "otters", true},
      {"Northport Otters", "OTTERS", true},
      {"Otters2", "otters", false},             // a digit follows
      {"xotters otters", "otters", true},       // the second occurrence
      {"Otters-Herons", "otters", true},        // a hyphen is no letter
      {"Otters", "", false},
      {"", "", false},
      {"zab ab ab", "ab ab", false},            // resumes after a refused occurrence, not inside
      {"zab ab ab ab", "ab ab", true},          // the next whole occurrence still counts
      {"Derby: MALM\u00d6 FF at Home", "Malm\u00f6 FF", true},
      {"\u00c9COLE", "\u00e9cole", true},
      {"ecole", "\u00e9cole", false},           // accents are not folded here
  };
  for (const auto& c : cases) EXPECT_EQ(has_word(c.text, c.word), c.want) << c.text << " / " << c.word;
}

}  // namespace
}  // namespace tulvitv::events
