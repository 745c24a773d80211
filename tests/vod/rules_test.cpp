// The film and series screens' and the details window's plain decisions.
#include <gtest/gtest.h>

#include <fmt/format.h>

#include "app/vod/rules.hpp"

using namespace tulvitv;
namespace vod = tulvitv::app::vod;

namespace {

// Fills just the name and release text; the id and other fields keep their defaults, so tests that
// look titles up by id set it themselves.
api::Item named(std::string name, std::string released = "") {
  api::Item it;
  it.name = std::move(name);
  it.released = std::move(released);
  return it;
}

// Position and duration are both milliseconds and sit side by side as plain integers, so the
// compiler won't notice if a call swaps them. Episode id and season aren't parameters: tests that
// need them assign them to the result.
store::Resume resume(std::string kind, int64_t id, std::string key, int64_t pos, int64_t dur) {
  store::Resume r;
  r.kind = std::move(kind);
  r.id = id;
  r.key = std::move(key);
  r.position_ms = pos;
  r.duration_ms = dur;
  return r;
}

// The extension is fixed to "mkv" and ends up in the play address that EpisodeRequestsAndWants
// expects, so changing it here breaks that test.
api::Episode ep(int64_t id, int64_t num, std::string title = "", std::string duration = "") {
  api::Episode e;
  e.id = id;
  e.episode_num = num;
  e.title = std::move(title);
  e.duration = std::move(duration);
  e.ext = "mkv";
  return e;
}

}  // namespace

// Hidden rows are keyed by kind and category id together. With "Movie:3" and "Series:1" hidden,
// the film rail loses Family (id 3) but keeps Action (id 1), because that entry belongs to the
// series rail. The special rows come first, which puts Action at index 4 and XXX Late at index 5
// for the adult checks.
TEST(VodRail, SpecialRowsHiddenAndKidsCategories) {
  const std::vector<api::Category> cats{{"1", "Action"}, {"2", "XXX Late"}, {"3", "Family"}};
  auto none = [](std::string_view) { return false; };
  auto rows = vod::rail_rows(api::Kind::Movie, cats, {"Movie:3", "Series:1"}, false, none);
  std::vector<std::string> labels;
  for (const auto& r : rows) labels.push_back(r.label);
  EXPECT_EQ(labels, (std::vector<std::string>{"All Movies", "\xE2\x97\xB7 Watch Later", "\xE2\x96\xB6 Continue Watching",
                                              "Recently Added", "Action", "XXX Late"}));
  EXPECT_TRUE(rows[5].adult);
  EXPECT_FALSE(rows[4].adult);
  // Kids: "__all" only of the special rows, and the refused categories go.
  auto refuse2 = [](std::string_view id) { return id == "2"; };
  // Nothing is hidden this time, so Family returns. What disappears is due to the Kids flag and
  // the predicate: the three special rows after "All Series", and category 2.
  rows = vod::rail_rows(api::Kind::Series, cats, {}, true, refuse2);
  labels.clear();
  for (const auto& r : rows) labels.push_back(r.label);
  EXPECT_EQ(labels, (std::vector<std::string>{"All Series", "Action", "Family"}));
  // A stored adult choice reads as "__all" in Kids mode; "__new" stays.
  EXPECT_EQ(vod::chosen_row(std::string("2"), true, refuse2), "__all");
  // The predicate refuses whatever it is asked, so "__new" surviving shows that a special key does
  // not fall to the category refusal.
  EXPECT_EQ(vod::chosen_row(std::string("__new"), true, [](std::string_view) { return true; }), "__new");
  // Outside Kids mode the refusal has no effect: category 2 stays chosen although refuse2 would
  // turn it down. An absent choice falls back to "__all".
  EXPECT_EQ(vod::chosen_row(std::string("2"), false, refuse2), "2");
  EXPECT_EQ(vod::chosen_row(std::nullopt, false, refuse2), "__all");
  // Drop-down labels: the lock only while locked; no current entry while searching.
  const std::vector<vod::RailRow> two{{"__all", "All Movies", false}, {"9", "Adult", true}};
  // The second argument means unlocked: false puts the lock sign before the adult row, true leaves
  // the plain label.
  EXPECT_EQ(vod::category_labels(two, false)[1], "\xF0\x9F\x94\x92 Adult");
  EXPECT_EQ(vod::category_labels(two, true)[1], "Adult");
  EXPECT_EQ(vod::current_row(two, "9", false), 1u);
  EXPECT_EQ(vod::current_row(two, "9", true), std::nullopt);
  // A stored id with no row gives no index rather than row 0, so the drop-down doesn't claim a
  // category that isn't the chosen one.
  EXPECT_EQ(vod::current_row(two, "gone", false), std::nullopt);
}

// Narrow needs both conditions. 899 × 800 fails because it is wider than tall, 950 × 1200 because
// it is not below 900. The third argument selects Sideways, on a shape that would otherwise be
// Wide. The rail's own step is at a width of exactly 1000, which already gets the wider value.
TEST(VodLayout, NarrowOnlyWhenTallAndBelow900) {
  EXPECT_EQ(vod::layout(899, 1000, false), vod::Layout::Narrow);
  EXPECT_EQ(vod::layout(899, 800, false), vod::Layout::Wide);
  EXPECT_EQ(vod::layout(950, 1200, false), vod::Layout::Wide);
  EXPECT_EQ(vod::layout(900, 500, true), vod::Layout::Sideways);
  EXPECT_EQ(vod::rail_width(1000), 220);
  EXPECT_EQ(vod::rail_width(999), 180);
}

// The count takes thousands separators, and a search changes both the noun and the ending, with
// the search text in curly quotes.
TEST(VodTexts, HeaderAndEmptyLists) {
  EXPECT_EQ(vod::header_text(20, ""), "20 titles");
  EXPECT_EQ(vod::header_text(12345, "night"), "12,345 results for \xE2\x80\x9Cnight\xE2\x80\x9D");
  struct Case {
    api::Kind kind;
    std::string_view chosen, search;
    bool tv;
    std::string_view text;
  };
  // In the first case a search text decides the message even though a list is chosen as well. The
  // "__fav" cases come in pairs that differ in the tv flag: the hint names the details window on
  // TV and a right-click elsewhere. An ordinary category id such as "7" falls through to the
  // general sentence.
  const Case cases[] = {
      {api::Kind::Movie, "__all", "zz", false, "Nothing found for \xE2\x80\x9Czz\xE2\x80\x9D. Try a shorter word."},
      {api::Kind::Series, "__cw", "", false, "Series you start watching show up here."},
      {api::Kind::Movie, "__fav", "", true, "Nothing in Watch Later yet. Open a movie and choose Add to Watch Later."},
      {api::Kind::Movie, "__fav", "", false, "Nothing in Watch Later yet. Right-click a poster to add it."},
      {api::Kind::Series, "__fav", "", true, "No favorite series yet. Open a title and choose Add to Favorites."},
      {api::Kind::Series, "__fav", "", false, "No favorite series yet. Right-click a poster to add it."},
      {api::Kind::Movie, "7", "", false, "No movies in this category."},
  };
  for (const Case& c : cases) EXPECT_EQ(vod::empty_text(c.kind, c.chosen, c.search, c.tv), c.text) << c.chosen;
}

// The result has a fixed shape: "#" at index 0, then A to Z at 1 to 26, whether or not a title
// exists for the letter. A target is the index of the first matching title in the list. Leading
// spaces and case are ignored, so "  apple" serves A. The literal for Éclair is split in two
// because the "c" would otherwise be read as part of the hex escape.
TEST(VodJump, LetterSlots) {
  const std::vector<api::Item> list{named("  apple"), named("Banana"), named("\xC3\x89" "clair"), named("42"),
                                    named("")};
  const auto e = vod::letter_slots(list);
  ASSERT_EQ(e.size(), 27u);
  EXPECT_EQ(e[0].label, "#");
  // Titles 2, 3 and 4 all belong here, and the slot keeps the first of them. An accented capital
  // is not reduced to its base letter, which is why E does not get Éclair.
  EXPECT_EQ(e[0].target, 2u);  // Éclair, 42 and the empty name all go to "#"
  EXPECT_EQ(e[1].label, "A");
  EXPECT_EQ(e[1].target, 0u);
  EXPECT_EQ(e[2].target, 1u);
  EXPECT_EQ(e[3].label, "C");
  EXPECT_EQ(e[3].target, std::nullopt);  // no title: shown dim, cannot be used
  EXPECT_EQ(e[26].label, "Z");
}

// The list is expected newest first, and an entry opens when the year has dropped far enough from
// the last one. 2023 and 2022 lie 1 and 2 below 2024 and are passed over; 2021 lies 3 below and
// opens an entry. 2019 is again just 2 below 2021, so 1999 is next. Targets are list indexes,
// hence 0, 3 and 5.
TEST(VodJump, YearSlots) {
  std::vector<api::Item> list;
  for (const char* r : {"2024-05-01", "2023", "2022", "2021-01-01", "2019", "1999"}) list.push_back(named("x", r));
  auto e = vod::year_slots(list);
  ASSERT_EQ(e.size(), 3u);
  EXPECT_EQ(e[0].label, "2024");
  EXPECT_EQ(e[0].target, 0u);
  EXPECT_EQ(e[1].label, "2021");
  EXPECT_EQ(e[1].target, 3u);
  EXPECT_EQ(e[2].label, "1999");
  EXPECT_EQ(e[2].target, 5u);
  // An unreadable first year opens the only entry.
  list.insert(list.begin(), named("y", "TBA 2030"));
  // The first title's year text becomes the reference for those after it. "TBA " is no number, so
  // no later year can be measured against it, and even 2024 adds nothing.
  e = vod::year_slots(list);
  ASSERT_EQ(e.size(), 1u);
  EXPECT_EQ(e[0].label, "TBA ");
  // Titles without four bytes before a character start are passed over; at most 25 entries.
  std::vector<api::Item> many{named("a", "19"), named("b", "a\xC3\xA9\xC3\xA9")};
  // The loop adds 50 years, 2100 down to 1904, spaced 4 apart and so wide enough to open an entry
  // each; the cap alone stops at 25. The two titles before them yield no label: "19" is too short,
  // and the fourth byte of "aéé" falls in the middle of its second é. The first target is
  // therefore 2.
  for (int y = 2100; y > 1900; y -= 4) many.push_back(named("c", std::to_string(y)));
  e = vod::year_slots(many);
  EXPECT_EQ(e.size(), 25u);
  EXPECT_EQ(e[0].target, 2u);
  // The first argument picks the kind of jump list: 0 gives none and 2 gives the letter slots,
  // which number 27 whatever the titles are.
  EXPECT_TRUE(vod::jump_entries(0, many).empty());
  EXPECT_EQ(vod::jump_entries(2, many).size(), 27u);
}

// Trace of the first case: 1000 less the rail of 28 and a further 12 leaves 960. Adding one gap of
// 20 lets n cells and their n − 1 gaps be divided as n equal steps, so 980 / 170 gives 5 columns
// and 980 / 5 − 20 gives cells of 176. The row height is then 336, and 101 titles need 21 rows,
// the last holding one title.
TEST(VodGrid, GeometryAndVisibleRows) {
  auto g = vod::grid_geometry(1000, 1, true, vod::Layout::Wide, 101);
  EXPECT_EQ(g.rail_w, 28);
  EXPECT_EQ(g.grid_w, 960);
  EXPECT_EQ(g.columns, 5u);  // ⌊980 / 170⌋
  EXPECT_EQ(g.cell_w, 176);  // ⌊980 / 5 − 20⌋
  EXPECT_EQ(g.row_h, 1.5f * 176 + 72);
  EXPECT_EQ(g.rows, 21u);
  // In the list form a cell spans the whole grid: 500 − 44 − 12 = 444. The pitch is the row's
  // height plus its gap.
  g = vod::grid_geometry(500, 3, true, vod::Layout::Narrow, 3);
  EXPECT_EQ(g.rail_w, 44);
  EXPECT_TRUE(g.list);
  EXPECT_EQ(g.cell_w, 444);
  EXPECT_EQ(g.pitch, 96 + 24);
  // Without a jump rail nothing is taken off the width, so the full 400 plus one gap is divided.
  // Seven titles in 3 columns make 3 rows, the bound for the visibility checks below.
  g = vod::grid_geometry(400, 0, false, vod::Layout::Sideways, 7);
  EXPECT_EQ(g.columns, 3u);  // ⌊420 / 116⌋
  // The view covers 1.5 to 2.5 pitches and so touches rows 1 and 2. The second value is one past
  // the last row, as for a half-open loop.
  const auto [first, last] = vod::visible_rows(g, g.pitch * 1.5f, g.pitch);
  EXPECT_EQ(first, 1u);
  EXPECT_EQ(last, 3u);
  // A row below the view is brought in by its bottom edge: row 2's bottom, less the view's height.
  // A row above the view, as in the next check, is brought in by its top edge.
  EXPECT_EQ(vod::keep_row(g, 0, g.pitch, 2), 2 * g.pitch + g.row_h - g.pitch);
  EXPECT_EQ(vod::keep_row(g, 2 * g.pitch, g.pitch, 0), 0);
}

// The arguments start with position, count and columns, followed by the Up, Down and list-layout
// flags. The result either names a control to leave the grid for or holds a new position.
TEST(VodKeys, TvUpAndDown) {
  using Up = vod::TvKeys::Up;
  // Five columns: Up from 0–2 goes to the search field, from 3–4 to the sort control.
  for (size_t p : {0u, 1u, 2u}) EXPECT_EQ(vod::tv_keys(p, 12, 5, true, false, false, true).up, Up::Search) << p;
  for (size_t p : {3u, 4u}) EXPECT_EQ(vod::tv_keys(p, 12, 5, true, false, false, true).up, Up::Sort) << p;
  // With one column, position 0 is the leftmost and would lead to the search field in a grid; the
  // list layout overrides that.
  EXPECT_EQ(vod::tv_keys(0, 12, 1, true, false, true, true).up, Up::Sort);  // the list layout
  EXPECT_EQ(vod::tv_keys(0, 12, 5, true, false, false, false).up, Up::None);
  // Position 7 is row 1, column 2, so Up stays in the grid and lands on 2.
  EXPECT_EQ(vod::tv_keys(7, 12, 5, true, false, false, true).position, 2u);
  // Down: to the same column, or the last title; not from the last row; before Up.
  EXPECT_EQ(vod::tv_keys(4, 7, 5, true, true, false, true).position, 6u);
  // Title 6 of 7 is already in the last row. The unset position means no move, which differs from
  // a move to 0.
  EXPECT_EQ(vod::tv_keys(6, 7, 5, false, true, false, true).position, std::nullopt);
}

// The fourth argument says whether the cursor is already visible. While it isn't, an arrow reveals
// it at 3 without stepping, yet still reports a move; the second press goes to 4.
TEST(VodKeys, DesktopFirstArrowShowsTheCursor) {
  vod::DeskKeys right{.right = true};
  auto s = vod::desk_keys(3, 10, 5, false, right, false);
  EXPECT_TRUE(s.cursor);
  EXPECT_TRUE(s.moved);
  EXPECT_EQ(s.position, 3u);
  s = vod::desk_keys(3, 10, 5, true, right, false);
  EXPECT_EQ(s.position, 4u);
  // Moves clamp at the ends instead of being dropped: Down from 7 would be 12 and becomes 9, Up
  // from 3 would be negative and becomes 0, even though that changes the column.
  EXPECT_EQ(vod::desk_keys(9, 10, 5, true, right, false).position, 9u);
  EXPECT_EQ(vod::desk_keys(0, 10, 5, true, {.left = true}, false).position, 0u);
  EXPECT_EQ(vod::desk_keys(7, 10, 5, true, {.down = true}, false).position, 9u);
  EXPECT_EQ(vod::desk_keys(3, 10, 5, true, {.up = true}, false).position, 0u);
  // Enter opens the title under the cursor as it stood, only without a focused widget.
  s = vod::desk_keys(3, 10, 5, true, {.right = true, .enter = true}, false);
  // Right and Enter arrive in the same call, and the title opened is 3, not the 4 that Right leads
  // to.
  EXPECT_EQ(s.open, 3u);
  EXPECT_EQ(vod::desk_keys(3, 10, 5, true, {.enter = true}, true).open, std::nullopt);
  EXPECT_EQ(vod::desk_keys(3, 10, 5, false, {.enter = true}, false).open, std::nullopt);
}

TEST(VodPosters, MenusAndProgress) {
  auto labels = [](const auto& m) {
    std::vector<std::string> out;
    for (const auto& [l, p] : m) out.push_back(l);
    return out;
  };
  // 425,000 ms is 425 s, or 7:05. The 3,729,000 ms further down is 1 h 2 min 9 s; with hours
  // present the minutes are padded to two digits. The resumes are named variables because the menu
  // takes their address.
  const auto r1 = resume("Movie", 5, "movie_5", 425'000, 0);
  EXPECT_EQ(labels(vod::poster_menu(api::Kind::Movie, true, &r1, true, false)),
            (std::vector<std::string>{"Continue at 7:05", "Remove from Watch Later", "Remove from Continue Watching"}));
  const auto r2 = resume("Movie", 5, "movie_5", 3'729'000, 0);
  EXPECT_EQ(vod::poster_menu(api::Kind::Movie, true, &r2, false, false)[0].first, "Continue at 1:02:09");
  EXPECT_EQ(labels(vod::poster_menu(api::Kind::Movie, false, nullptr, true, true)),
            (std::vector<std::string>{"Add to Watch Later"}));  // Kids: never "Remove from"
  EXPECT_EQ(labels(vod::poster_menu(api::Kind::Series, true, nullptr, false, false)),
            (std::vector<std::string>{"Shuffle", "Add to Favorites"}));
  EXPECT_EQ(vod::poster_menu(api::Kind::Movie, true, nullptr, false, false)[0].second, vod::Poster::FromStart);

  // The entries cover three outcomes: 99 % counts as finished and shows no bar, 50 % gives 0.5,
  // and an unknown duration gives a bar at 0. That last one differs from having no entry at all,
  // as for film 6.
  const std::vector<store::Resume> rs{resume("Series", 9, "ep_9_3", 99'000, 100'000),
                                      resume("Series", 8, "ep_8_1", 50'000, 100'000),
                                      resume("Movie", 5, "movie_5", 30'000, 0)};
  EXPECT_EQ(vod::title_progress(rs, api::Kind::Series, 9), std::nullopt);  // finished
  EXPECT_FLOAT_EQ(*vod::title_progress(rs, api::Kind::Series, 8), 0.5f);
  EXPECT_FLOAT_EQ(*vod::title_progress(rs, api::Kind::Movie, 5), 0.0f);  // no duration
  EXPECT_EQ(vod::title_progress(rs, api::Kind::Movie, 6), std::nullopt);
  // Removing the last of the list on show moves focus to the one before (TV only).
  EXPECT_EQ(vod::refocus_after(vod::Poster::ForgetProgress, "__cw", 1, 2, true), 0u);
  EXPECT_EQ(vod::refocus_after(vod::Poster::ToggleList, "__fav", 4, 5, true), 3u);
  EXPECT_EQ(vod::refocus_after(vod::Poster::ForgetProgress, "__cw", 1, 2, false), std::nullopt);
  // Forgetting progress doesn't take the title out of "__all", so the focused poster is still
  // there. In the next check the list had a single title, and nothing is left to focus.
  EXPECT_EQ(vod::refocus_after(vod::Poster::ForgetProgress, "__all", 1, 2, true), std::nullopt);
  EXPECT_EQ(vod::refocus_after(vod::Poster::ForgetProgress, "__cw", 0, 1, true), std::nullopt);
}

TEST(VodPosters, SeenPicturesAreForgottenOnlyAboveTheLimit) {
  // The second argument of note is the number of the drawing pass. Pass 1 + i / 2 notes two
  // addresses at a time, so 600 addresses fill passes 1 to 300.
  vod::PosterSeen seen;
  // 600 addresses over 300 passes release nothing.
  for (int i = 0; i < 600; ++i) EXPECT_TRUE(seen.note(fmt::format("http://p/{}", i), 1 + i / 2).empty());
  // The counter follows distinct passes, not addresses.
  EXPECT_EQ(seen.count, 300u);
  // The 601st: everything drawn in the last 120 counted passes stays.
  const auto gone = seen.note("http://p/new", 301);
  EXPECT_EQ(seen.count, 301u);
  // Passes 1 … 180 hold addresses 0 … 359; those with value + 120 < 301 (value ≤ 180) go.
  EXPECT_EQ(gone.size(), 360u);
  // 601 addresses less the 360 released. The boundary is strict: address 360 was noted in pass
  // 181, and 181 + 120 is not below 301, so it stays; address 359 from pass 180 goes.
  EXPECT_EQ(seen.last_seen.size(), 241u);
  EXPECT_TRUE(seen.last_seen.contains("http://p/360"));
  EXPECT_FALSE(seen.last_seen.contains("http://p/359"));
  // The same pass counts once.
  seen.note("http://p/new", 301);
  EXPECT_EQ(seen.count, 301u);
}

TEST(VodShapes, HeroCropAndDurations) {
  // The window's height decides the hero's height in the two middle cases; at 1080 the result is
  // 210, and a narrow, very tall window still gets 150.
  EXPECT_FLOAT_EQ(vod::hero_height(1000 + 48, 1080), 210);
  EXPECT_NEAR(vod::hero_height(1000 + 48, 720), 173.6f, 1e-3);
  EXPECT_NEAR(vod::hero_height(1000 + 48, 500), 112.0f, 1e-3);
  EXPECT_FLOAT_EQ(vod::hero_height(400, 2000), 150);
  // The box is 4.19 times as wide as tall and the picture 1.78, so the full width shows and 0.424
  // of the height. Of the 0.576 cut away, three tenths come off the top (0.1728) and the rest off
  // the bottom.
  auto c = vod::backdrop_crop(1920, 1080, 1048, 250);
  EXPECT_FLOAT_EQ(c.u0, 0);
  EXPECT_FLOAT_EQ(c.u1, 1);
  EXPECT_NEAR(c.v0, 0.1728f, 1e-4);
  EXPECT_NEAR(c.v1, 0.5969f, 1e-4);
  // At 6 to 1 the picture is wider than the box, so the sides are trimmed instead, equally: 0.1507
  // on each.
  c = vod::backdrop_crop(3000, 500, 1048, 250);
  EXPECT_NEAR(c.u0, 0.1507f, 1e-4);
  EXPECT_NEAR(c.u1, 0.8493f, 1e-4);
  EXPECT_FLOAT_EQ(c.v0, 0);
  EXPECT_FLOAT_EQ(c.v1, 1);
  // Whole hours drop the minutes. A length under one minute and an unreadable text come back
  // unchanged rather than as "0 min".
  const std::pair<const char*, const char*> cases[] = {{"95 min", "1 h 35 min"}, {"01:30:00", "1 h 30 min"},
                                                       {"02:00:00", "2 h"},      {"00:45:00", "45 min"},
                                                       {"00:00:40", "00:00:40"}, {"abc", "abc"}};
  for (const auto& [in, out] : cases) EXPECT_EQ(vod::human_duration(in), out) << in;
}

TEST(VodPlay, FilmRequests) {
  // The server address ends in a slash here and has none in EpisodeRequestsAndWants; both must
  // give a play address with a single slash at the join.
  const api::Account acc{"http://127.0.0.1:1/", "u", "p"};
  api::Item film;
  film.id = 77;
  film.name = "Night Run";
  film.ext = "mp4";
  std::vector<store::Resume> rs{resume("Movie", 77, "movie_77", 59'999, 0)};
  auto r = vod::movie_request(acc, film, nullptr, rs, true);
  ASSERT_TRUE(r);
  // Milliseconds are cut down, not rounded: 59,999 ms starts at 59 s, so playback never begins
  // after the saved point.
  EXPECT_EQ(r->start_secs, 59);
  EXPECT_EQ(r->url, "http://127.0.0.1:1/movie/u/p/77.mp4");
  EXPECT_EQ(r->title, "Night Run");
  EXPECT_FALSE(r->recent);
  EXPECT_EQ(r->resume->key, "movie_77");
  EXPECT_EQ(r->resume->kind, "Movie");
  EXPECT_EQ(r->resume->duration_ms, 0);
  EXPECT_EQ(r->resume->image, "");
  rs[0].position_ms = 3'600'000;
  EXPECT_EQ(vod::movie_request(acc, film, nullptr, rs, true)->start_secs, 3600);
  // The last argument asks to resume. Start 0 results when it is false despite a saved position,
  // and also when it is true with no entry for the film.
  EXPECT_EQ(vod::movie_request(acc, film, nullptr, rs, false)->start_secs, 0);
  EXPECT_EQ(vod::movie_request(acc, film, nullptr, {}, true)->start_secs, 0);
  // The details' extension and cover win; their duration is read.
  api::Details d;
  d.ext = "mkv";
  d.cover = "http://pic/cover.jpg";
  d.duration = "01:30:00";
  r = vod::movie_request(acc, film, &d, rs, false);
  EXPECT_EQ(r->url, "http://127.0.0.1:1/movie/u/p/77.mkv");
  EXPECT_EQ(r->resume->image, "http://pic/cover.jpg");
  EXPECT_EQ(r->resume->duration_ms, 5'400'000);
  // The film's own icon comes before the details' cover, which was used above because the icon was
  // still empty.
  film.icon = "http://pic/own.jpg";
  EXPECT_EQ(vod::movie_request(acc, film, &d, rs, false)->resume->image, "http://pic/own.jpg");
  // Without an account no address can be built, so there is no request at all.
  EXPECT_FALSE(vod::movie_request(std::nullopt, film, &d, rs, true));
}

// ---------------------------------------------------------------- details window

TEST(VodDetails, Labels) {
  // One millisecond either side of the hour switches the format from minutes and seconds to hours.
  EXPECT_EQ(vod::continue_label(3'599'999), "Continue at 59:59");
  EXPECT_EQ(vod::continue_label(3'600'000), "Continue at 1:00:00");
  EXPECT_EQ(vod::minutes_left(1'800'000, 5'400'000), "60 min left");
  // A position past the stated duration is held at zero instead of giving a negative time.
  EXPECT_EQ(vod::minutes_left(9'000'000, 5'400'000), "0 min left");
  EXPECT_FALSE(vod::shows_rating("0"));
  // The rating is judged as text, not as a number: "0" is hidden while "0.0" is shown.
  EXPECT_TRUE(vod::shows_rating("0.0"));
  EXPECT_FALSE(vod::shows_rating(""));
  EXPECT_EQ(vod::facts_line("19", "", ""), "19");
  // The release text is cut to its first four characters, and the separator stands between parts
  // that have text; the empty ones above and below leave none behind.
  EXPECT_EQ(vod::facts_line("2019-05-01", "01:30:00", "Drama"), "2019  \xC2\xB7  1 h 30 min  \xC2\xB7  Drama");
  // The first four characters, not bytes.
  EXPECT_EQ(vod::facts_line("\xC3\xA9t\xC3\xA9 2020", "", "Drama"), "\xC3\xA9t\xC3\xA9   \xC2\xB7  Drama");
  EXPECT_EQ(vod::facts_line("", "", ""), "");
  const auto geo = vod::details_geo(390, 800, false);
  EXPECT_TRUE(geo.portrait);
  EXPECT_TRUE(geo.narrow);
  // The window takes the screen's width less 48 (390 − 48), up to 1000. With the third argument
  // set the margin is 64 and that cap doesn't apply: 1280 − 64 = 1216.
  EXPECT_EQ(geo.width, 342);
  EXPECT_EQ(geo.button_h, 32);
  EXPECT_EQ(vod::details_geo(1920, 1080, false).width, 1000);
  EXPECT_EQ(vod::details_geo(1280, 720, true).width, 1216);
}

TEST(VodDetails, TrailerAddresses) {
  EXPECT_FALSE(vod::has_trailer(""));
  // The word "null" sent as text counts as no trailer, just like an empty field.
  EXPECT_FALSE(vod::has_trailer("null"));
  EXPECT_TRUE(vod::has_trailer("abc"));
  // Complete web addresses pass through untouched, query and fragment included; other accepted
  // text is taken as a video id and escaped onto WATCH_PAGE.
  EXPECT_EQ(vod::trailer_url("https://example.test/t?x=1#y"), "https://example.test/t?x=1#y");
  EXPECT_EQ(vod::trailer_url("http://example.test/t"), "http://example.test/t");
  EXPECT_EQ(vod::trailer_url("abc"), std::string(vod::WATCH_PAGE) + "abc");
  // A video id can add no parameter or fragment.
  EXPECT_EQ(vod::trailer_url("a&b#c"), std::string(vod::WATCH_PAGE) + "a%26b%23c");
  // Texts that look like an address but are none are not opened.
  EXPECT_EQ(vod::trailer_url("httpfoo"), std::nullopt);
  EXPECT_EQ(vod::trailer_url("https://a b"), std::nullopt);
  EXPECT_EQ(vod::trailer_url(""), std::nullopt);
}

TEST(VodDetails, SeriesPrimaryButton) {
  const std::vector<std::pair<int64_t, std::vector<api::Episode>>> seasons{
      {1, {ep(11, 1), ep(12, 2), ep(13, 3), ep(14, 4)}}, {2, {ep(21, 1)}}};
  // Flattening turns the seasons into one list of season and episode pairs in order. The number in
  // Primary is an index into this list, not an episode number.
  const vod::Flat flat = vod::flatten(seasons);
  ASSERT_EQ(flat.size(), 5u);
  EXPECT_EQ(flat[4].first, 2);
  EXPECT_EQ(vod::series_primary(flat, nullptr), (vod::Primary{"Play S1 E1", 0}));
  auto r = resume("Series", 7, "ep_7_13", 50'000, 100'000);
  r.episode_id = 13;
  r.season = 1;
  EXPECT_EQ(vod::series_primary(flat, &r), (vod::Primary{"Continue S1 E3", 2}));
  // 96 % counts as watched, so the button moves on to the following entry, index 3.
  r.position_ms = 96'000;
  EXPECT_EQ(vod::series_primary(flat, &r), (vod::Primary{"Next S1 E4", 3}));
  // Episode 21 is the last in the flat list and still counts as watched, so there is no next one
  // and the button returns to index 0. The season field still says 1, which shows that the episode
  // is found by its id.
  r.episode_id = 21;
  EXPECT_EQ(vod::series_primary(flat, &r), (vod::Primary{"Watch Again", 0}));
  r.episode_id = 99;  // no longer listed
  EXPECT_EQ(vod::series_primary(flat, &r), (vod::Primary{"Play S1 E1", 0}));
  r.episode_id = 12;
  r.duration_ms = 0;  // no duration: in progress
  EXPECT_EQ(vod::series_primary(flat, &r), (vod::Primary{"Continue S1 E2", 1}));
  // All seasons empty: no primary button.
  EXPECT_EQ(vod::series_primary(vod::flatten({{1, {}}, {2, {}}}), nullptr), std::nullopt);
  // The watched rule: the last 10 s, or above 95 %.
  auto w = resume("Series", 7, "k", 92'000, 100'000);
  // 92 % is below the share limit, but 8 s remain, so the time rule applies. At 89,000 there are
  // 11 s left and neither rule holds.
  EXPECT_EQ(vod::episode_state(&w).kind, vod::EpisodeState::Kind::Watched);
  w.position_ms = 89'000;
  EXPECT_EQ(vod::episode_state(&w).kind, vod::EpisodeState::Kind::InProgress);
  EXPECT_FLOAT_EQ(vod::episode_state(&w).fraction, 0.89f);
  // Without a duration neither rule can be tested and no share computed: the episode stays in
  // progress with fraction 0.
  w.duration_ms = 0;
  EXPECT_EQ(vod::episode_state(&w).kind, vod::EpisodeState::Kind::InProgress);
  EXPECT_EQ(vod::episode_state(&w).fraction, 0);
  EXPECT_EQ(vod::episode_hover(vod::episode_state(nullptr)), "Play this episode");
}

TEST(VodDetails, SeasonChoice) {
  const std::vector<std::pair<int64_t, std::vector<api::Episode>>> seasons{{3, {ep(31, 1)}}, {5, {ep(51, 1)}}};
  // INT64_MIN stands for no choice made yet. The order is a listed choice, then the season of the
  // latest resume if it is listed, then the first season.
  EXPECT_EQ(vod::season_choice(INT64_MIN, seasons, nullptr), 3);
  EXPECT_EQ(vod::season_choice(5, seasons, nullptr), 5);
  auto r = resume("Series", 7, "ep_7_51", 1, 2);
  r.season = 5;
  EXPECT_EQ(vod::season_choice(INT64_MIN, seasons, &r), 5);
  EXPECT_EQ(vod::season_choice(4, seasons, &r), 5);  // a season no longer listed picks again
  r.season = 9;
  // Season 9 of the resume isn't listed, so the first season is taken instead of one that can't be
  // shown.
  EXPECT_EQ(vod::season_choice(INT64_MIN, seasons, &r), 3);
  EXPECT_EQ(vod::season_choice(3, {}, &r), std::nullopt);
}

TEST(VodDetails, EpisodeRequestsAndWants) {
  const api::Account acc{"http://127.0.0.1:1", "u", "p"};
  api::Item series;
  series.id = 7;
  series.name = "The Office Next Door";
  series.icon = "http://pic/s.jpg";
  const api::Episode e = ep(104, 4, "", "00:44:00");
  std::vector<store::Resume> rs{resume("Series", 7, "ep_7_104", 61'500, 0)};
  // The last argument means from the start, the reverse of movie_request, where true asks to
  // resume.
  auto r = vod::episode_request(acc, series, 1, e, rs, false);
  ASSERT_TRUE(r);
  EXPECT_EQ(r->url, "http://127.0.0.1:1/series/u/p/104.mkv");
  // An untitled episode keeps the empty title: the play title ends with the separator.
  EXPECT_EQ(r->title, "The Office Next Door \xC2\xB7 S1 E4 \xC2\xB7 ");
  EXPECT_EQ(vod::episode_text(e), "Episode 4");
  EXPECT_EQ(r->start_secs, 61);  // a duration of 0 resumes at its position
  EXPECT_EQ(r->resume->key, "ep_7_104");
  EXPECT_EQ(r->resume->kind, "Series");
  EXPECT_EQ(r->resume->image, "http://pic/s.jpg");
  // The 44 minutes come from the episode's own duration text; the stored entry's 0 is not carried
  // over.
  EXPECT_EQ(r->resume->duration_ms, 2'640'000);
  EXPECT_EQ(r->resume->episode_id, 104);
  EXPECT_EQ(r->resume->season, 1);
  EXPECT_EQ(r->resume->episode_num, 4);
  EXPECT_EQ(vod::episode_request(acc, series, 1, e, rs, true)->start_secs, 0);
  // 61,500 of 62,000 ms leaves half a second, so the episode counts as watched and resuming would
  // end it at once.
  rs[0].duration_ms = 62'000;  // watched: from the start
  EXPECT_EQ(vod::episode_request(acc, series, 1, e, rs, false)->start_secs, 0);
  EXPECT_FALSE(vod::episode_request(std::nullopt, series, 1, e, rs, false));

  // A download's title stops at the episode number, unlike the play title. Content holds the
  // series id and stream the episode id.
  const auto w = localrec::Want::episode_of(7, series.name, 1, e, true);
  EXPECT_EQ(w.title, "The Office Next Door \xC2\xB7 S1 E4");
  EXPECT_EQ(w.source, "episode");
  EXPECT_EQ(w.content, 7);
  EXPECT_EQ(w.season, 1);
  EXPECT_EQ(w.episode, 4);
  EXPECT_EQ(w.stream, 104);
  EXPECT_TRUE(w.adult);
  // A season without episodes keeps its place with an empty list, so the result lines up with the
  // seasons passed in.
  const auto lists = vod::season_wants(7, series.name, false, {{1, {e, ep(105, 5)}}, {2, {}}});
  ASSERT_EQ(lists.size(), 2u);
  EXPECT_EQ(lists[0].second.size(), 2u);
  EXPECT_TRUE(lists[1].second.empty());
}

TEST(VodDetails, Buttons) {
  auto labels = [](const vod::ButtonFacts& f) {
    std::vector<std::string> out;
    for (const auto& b : vod::details_buttons(f)) out.push_back(b.label);
    return out;
  };
  vod::ButtonFacts f;
  f.loaded = true;
  f.trailer = "null";
  EXPECT_EQ(labels(f), (std::vector<std::string>{"Play", "Add to Watch Later", "Download"}));
  // The facts hold a pointer to this entry, so it must outlive the calls that read them.
  auto r = resume("Movie", 5, "movie_5", 1'800'000, 0);
  f.film_resume = &r;
  f.trailer = "abc";
  f.favourite = true;
  f.portrait = true;
  EXPECT_EQ(labels(f), (std::vector<std::string>{"Continue at 30:00", "Play from the Beginning",
                                                 "Remove from Watch Later", "Trailer", "Download", "Close"}));
  // Failed or pending details: the list button stays, no trailer or download.
  f = {};
  f.kind = api::Kind::Series;
  // The reset also clears the loaded flag, and without it neither the play nor the download button
  // appears.
  EXPECT_EQ(labels(f), (std::vector<std::string>{"Add to Favorites"}));
  f.loaded = true;
  // Shuffle and the episode download appear alongside a primary button here; the index 2 refers to
  // the flattened episode list.
  f.primary = vod::Primary{"Continue S1 E3", 2};
  const auto bs = vod::details_buttons(f);
  EXPECT_EQ(labels(f), (std::vector<std::string>{"Continue S1 E3", "Shuffle", "Add to Favorites", "Download Episodes"}));
  EXPECT_EQ(bs[0].effect, vod::DetailsButton::Effect::PlayPrimary);
  EXPECT_TRUE(bs[0].primary);
  EXPECT_EQ(bs[2].icon, 5);
  EXPECT_EQ(bs[1].hover, "Plays random episodes one after another, and keeps this series under Shuffle Channels in Library");
}
