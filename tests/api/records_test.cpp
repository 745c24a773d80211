// Provider records and addresses.
#include <gtest/gtest.h>

#include <limits>

#include "api/types.hpp"

using namespace tulvitv::api;

// Letters, digits and the four signs - . _ ~ stay; each other byte becomes a percent sign and two
// uppercase hex digits. A blank is therefore %20 rather than a plus, and the two bytes of é give
// %C3%A9. The last row passes its length because a plain literal would end at its leading NUL.
TEST(Enc, KeepsUnreservedAndEncodesEverythingElse) {
  struct Case {
    std::string in, out;
  } cases[] = {
      {"", ""},
      {"AZaz09-._~", "AZaz09-._~"},
      {"a b", "a%20b"},
      {"a+b", "a%2Bb"},
      {"me@x/y", "me%40x%2Fy"},
      {"p&w=rd?#", "p%26w%3Drd%3F%23"},
      {"\xC3\xA9", "%C3%A9"},
      {std::string("\0\xFF", 2), "%00%FF"},
  };
  for (const auto& c : cases) EXPECT_EQ(enc(c.in), c.out) << c.in;
}

TEST(AccountAddresses, ApiAddress) {
  // Blanks around the address go first, which exposes the slash at its end for removal. Without
  // that order the slash before the last blank would stay and the path would start with two.
  Account a{"  http://host.test:8080/ ", "john doe", "p&ss=w+rd"};
  EXPECT_EQ(a.base(), "http://host.test:8080");
  EXPECT_EQ(a.api(), "http://host.test:8080/player_api.php?username=john%20doe&password=p%26ss%3Dw%2Brd");
  EXPECT_EQ(a.api("get_live_streams"),
            "http://host.test:8080/player_api.php?username=john%20doe&password=p%26ss%3Dw%2Brd"
            "&action=get_live_streams");
  // The action and pair names go in unchanged; only values are encoded.
  EXPECT_EQ(Account({"http://h", "u", "p"}).api("get_short_epg", {{"stream_id", "42"}, {"limit", "a b"}}),
            "http://h/player_api.php?username=u&password=p&action=get_short_epg&stream_id=42&limit=a%20b");
  // Every trailing slash goes; blanks are not trimmed again after them.
  EXPECT_EQ(Account({"http://h// ", "u", "p"}).base(), "http://h");
  EXPECT_EQ(Account({"http://h /", "u", "p"}).base(), "http://h ");
}

TEST(AccountAddresses, StreamAddresses) {
  // The name holds a blank and the password a slash, so a credential put in raw would show: p/w
  // would split into two path segments instead of p%2Fw.
  Account a{"http://h:1/", "u s", "p/w"};
  struct Case {
    std::string got, want;
  } cases[] = {
      {a.live_url(42, "ts"), "http://h:1/live/u%20s/p%2Fw/42.ts"},
      {a.live_url(42, ""), "http://h:1/live/u%20s/p%2Fw/42."},
      {a.live_url(-3, "m3u8"), "http://h:1/live/u%20s/p%2Fw/-3.m3u8"},
      {a.movie_url(7, "mkv"), "http://h:1/movie/u%20s/p%2Fw/7.mkv"},
      {a.movie_url(7, ""), "http://h:1/movie/u%20s/p%2Fw/7.mp4"},
      {a.episode_url(9000000000, ""), "http://h:1/series/u%20s/p%2Fw/9000000000.mp4"},
      {a.episode_url(9, "avi"), "http://h:1/series/u%20s/p%2Fw/9.avi"},
      {a.timeshift_url(42, "2024-03-01:20-00", 90), "http://h:1/timeshift/u%20s/p%2Fw/90/2024-03-01:20-00/42.ts"},
      {a.xmltv_url(), "http://h:1/xmltv.php?username=u%20s&password=p%2Fw"},
  };
  // An empty extension leaves a bare dot on live addresses but turns into mp4 for movies and
  // episodes. The id 9000000000 does not fit in 32 bits.
  for (const auto& c : cases) EXPECT_EQ(c.got, c.want);
}

TEST(Kinds, NamesAndLabels) {
  EXPECT_EQ(kind_label(Kind::Live), "Channel");
  EXPECT_EQ(kind_label(Kind::Movie), "Movie");
  EXPECT_EQ(kind_label(Kind::Series), "Series");
  // The two functions must stay inverses, so a new kind needs its name in both.
  for (Kind k : {Kind::Live, Kind::Movie, Kind::Series}) EXPECT_EQ(kind_from_name(kind_name(k)), k);
}

TEST(Secs32, HoldsItsRangeAndSaturatesOutside) {
  constexpr int64_t last = 4'294'967'295;  // 2106-02-07 06:28:15 UTC
  struct Case {
    int64_t in, held;
  } cases[] = {
      {0, 0},
      {1'709'325'000, 1'709'325'000},
      {last, last},
      {last + 1, last},  // not 0: a time past the range never wraps to 1970
      {int64_t{1} << 32 | 5, last},
      {std::numeric_limits<int64_t>::max(), last},
      {-1, 0},  // not the last second
      {std::numeric_limits<int64_t>::min(), 0},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(int64_t{Secs32(c.in)}, c.held) << c.in;
    // A time is held exactly when it comes back unchanged: 2^32 + 5 would be 5 if cut to its low
    // 32 bits, but it saturates, so holds() must refuse it.
    EXPECT_EQ(Secs32::holds(c.in), c.in == c.held) << c.in;
  }
  // Arithmetic on a held time is done in 64 bits.
  Programme p{"", "", last, last};
  // In unsigned 32-bit arithmetic this sum would be 0, and the difference below would be
  // 4294967295 instead of -1.
  EXPECT_EQ(p.stop + 1, last + 1);
  EXPECT_EQ(p.start - last - 1, -1);
}
