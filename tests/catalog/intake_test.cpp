// Reply intake and the catalogue decisions beside it: the server address rule, the status gate,
// the pictures fetched ahead, and the order in which replies are stored.
#include <gtest/gtest.h>

#include <chrono>
#include <mutex>
#include <thread>

#include "app/app.hpp"
#include "app/catalog/intake.hpp"
#include "fixture.hpp"
#include "names/names.hpp"
#include "support/temp.hpp"
#include "app/kit/controls.hpp"

namespace tulvitv {
namespace {

using api::Kind;
using api::Resp;
using testing::item;

TEST(NormaliseServer, Cases) {
  struct Case {
    const char* in;
    const char* out;
  } cases[] = {
      {"  host:8080/get.php?username=a&password=b ", "http://host:8080"},
      {"HTTPS://x/player_api.php", "HTTPS://x"},
      {"https://x/player_api.php", "https://x"},
      {"http://x/panel_api.php/", "http://x/panel_api.php"},
      {"http://", "http:"},
      {"http://x/xmltv.php/get.php", "http://x/xmltv.php"},
      {"   \t ", ""},
      {"\u00a0host\u3000", "http://host"},
      {"Http://A B/Path///", "Http://A B/Path"},
      {"x/a?b/get.php", "http://x/a"},
      {"x/get.phpplayer_api.php", "http://x"},  // each script tested on what the last left
  };
  for (const auto& c : cases) EXPECT_EQ(app::normalise_server(c.in), c.out) << c.in;
}

TEST(Gate, Views) {
  app::Catalogs cs;
  EXPECT_EQ(app::gate_view(cs, Kind::Live), app::GateView::NotSignedIn);
  cs[Kind::Movie].loading = true;
  EXPECT_EQ(app::gate_view(cs, Kind::Movie), app::GateView::Loading);
  cs[Kind::Movie].loading = false;
  cs[Kind::Movie].error = "down";
  EXPECT_EQ(app::gate_view(cs, Kind::Movie), app::GateView::Failed);
  cs[Kind::Movie].error.reset();
  EXPECT_EQ(app::gate_view(cs, Kind::Movie), app::GateView::NoVod);
  // An empty live catalogue is ready; the live screens have their own empty states.
  cs[Kind::Live];
  EXPECT_EQ(app::gate_view(cs, Kind::Live), app::GateView::Ready);
  // Items win over a later failure and over loading.
  cs[Kind::Series].fill(testing::three_cats(), {item(1, "a", "1")});
  cs[Kind::Series].error = "down";
  cs[Kind::Series].loading = true;
  EXPECT_EQ(app::gate_view(cs, Kind::Series), app::GateView::Ready);
}

TEST(Ahead, LogoCategories) {
  EXPECT_TRUE(app::logos_ahead("USA News"));
  EXPECT_TRUE(app::logos_ahead("\u2022 Sports"));
  EXPECT_TRUE(app::logos_ahead("|| premium ||"));
  EXPECT_FALSE(app::logos_ahead("Sport"));
  EXPECT_FALSE(app::logos_ahead("News USA"));
  EXPECT_FALSE(app::logos_ahead("\u00c9sports"));  // a letter, not a symbol, comes first
  EXPECT_FALSE(app::logos_ahead(""));
  // Letters and numbers of other scripts end the decoration like Latin ones; symbols do not.
  struct Case {
    const char* name;
    bool ahead;
  } cases[] = {
      {"\u0395\u039b Sports", false},        // Greek
      {"\u0421\u0422\u0421 Sports", false},  // Cyrillic
      {"\u4f53\u80b2 Sports", false},        // Han
      {"\u0661 Sports", false},              // an Arabic-Indic digit
      {"\u2460 Premium", false},             // a circled number
      {"\u2605\U0001F3C6 Sports", true},     // a star and an emoji
      {"\u00d7 USA \u00f7", true},          // the multiplication sign
  };
  for (const auto& c : cases) EXPECT_EQ(app::logos_ahead(c.name), c.ahead) << c.name;
}

TEST(Ahead, FilmsProviderThenNewest) {
  app::Catalog c;
  std::vector<api::Item> items;
  for (int i = 0; i < 50; ++i) {
    auto it = item(i, "f", "1", false, i % 5);
    it.icon = "http://p/" + std::to_string(i);
    items.push_back(it);
  }
  auto adult = item(99, "x", "1", true, 100);
  adult.icon = "http://p/adult";
  auto in_adult_cat = item(98, "y", "2", false, 100);
  in_adult_cat.icon = "http://p/adultcat";
  items.push_back(adult);
  items.push_back(in_adult_cat);
  c.fill(testing::three_cats(), items);
  auto a = app::pictures_ahead(c, Kind::Movie);
  EXPECT_EQ(a.fit, piccache::Fit::Portrait);
  ASSERT_EQ(a.addresses.size(), 100u);
  EXPECT_EQ(a.addresses[0], "http://p/0");
  EXPECT_EQ(a.addresses[49], "http://p/49");
  // Newest first, provider order among equals: added 4 first, i.e. 4, 9, 14, …
  EXPECT_EQ(a.addresses[50], "http://p/4");
  EXPECT_EQ(a.addresses[51], "http://p/9");
  for (const auto& s : a.addresses) EXPECT_EQ(s.find("adult"), std::string::npos);
}

TEST(Ahead, FilmsCappedAt240) {
  app::Catalog c;
  std::vector<api::Item> items;
  for (int i = 0; i < 500; ++i) items.push_back(item(i, "f", "1", false, i));
  c.fill({}, items);
  EXPECT_EQ(app::pictures_ahead(c, Kind::Series).addresses.size(), 240u);
}

TEST(Ahead, LiveLogosOfMarkedCategories) {
  app::Catalog c;
  auto a = item(1, "a", "s"), b = item(2, "b", "n"), d = item(3, "d", "s", true);
  a.icon = "A";
  b.icon = "B";
  d.icon = "D";
  c.fill({{"s", "\u2022 Sports"}, {"n", "News"}}, {a, b, d});
  auto got = app::pictures_ahead(c, Kind::Live);
  EXPECT_EQ(got.fit, piccache::Fit::Landscape);
  EXPECT_EQ(got.addresses, (std::vector<std::string>{"A", "D"}));  // no adult test for logos
  app::Catalog none;
  none.fill({{"n", "News"}}, {b});
  EXPECT_TRUE(app::pictures_ahead(none, Kind::Live).addresses.empty());
}

TEST(Intake, StoresAndLookups) {
  app::CatalogState st;
  st.listings_pending = 1;
  app::take_listing(st, {{api::Programme{}}, 7});
  app::take_listing(st, {{}, 7});  // the later list wins, even when empty
  EXPECT_EQ(st.listings_pending, 0u);
  EXPECT_TRUE(st.listings.at(7).empty());

  app::take_details(st, {std::unexpected("gone"), Kind::Movie, 5});
  app::take_details(st, {api::Details{}, Kind::Movie, 5});
  EXPECT_TRUE(st.details.at({Kind::Movie, 5}).has_value());

  EXPECT_FALSE(app::take_guide(st, {std::unexpected("x")}));
  EXPECT_TRUE(st.shared_guide_due);
  EXPECT_FALSE(st.guide);
  EXPECT_TRUE(app::take_guide(st, {api::share_lists({{"c", {}}})}));
  EXPECT_TRUE(st.guide->contains("c"));

  auto r = app::to_req(app::ListingAsk{{"s", "u", "p"}, 9, 50});
  auto* l = std::get_if<api::Req::Listing>(&r.v);
  ASSERT_TRUE(l);
  EXPECT_EQ(l->stream_id, 9);
  EXPECT_EQ(l->limit, 50);
}

// The lists a worker hands over: a tidied name, an adult channel, one in the kids group, catch-up,
// an id twice (the first one counts), and the newest channel in the adult group.
std::vector<api::Item> worker_channels() {
  auto bbc = item(1, "UK: BBC ONE HD", "1", false, 10);
  bbc.archive_days = 3;
  bbc.icon = "http://logo/1";
  std::vector<api::Item> v{bbc, item(2, "Night", "2", false, 99), item(3, "Cartoons", "3", false, 20),
                           item(4, "Flagged", "1", true, 30), item(1, "Again", "1", false, 40)};
  names::tidy(v);
  return v;
}

void expect_same(const app::Catalog& got, const app::Catalog& want, const std::string& what) {
  EXPECT_EQ(got.categories, want.categories) << what;
  EXPECT_EQ(got.items.vec(), want.items.vec()) << what;
  EXPECT_EQ(got.by_id, want.by_id) << what;
  EXPECT_EQ(got.adult_cats, want.adult_cats) << what;
  EXPECT_EQ(got.kids_cats, want.kids_cats) << what;
  EXPECT_EQ(got.newest, want.newest) << what;
  EXPECT_EQ(got.catchup, want.catchup) << what;
  EXPECT_EQ(got.error, want.error) << what;
  EXPECT_EQ(got.loading, want.loading) << what;
}

// A reply made ready on the worker is stored as the bare reply would be, for names made ready
// in the form shown or in the other one (the choice changed while it travelled), and hands over
// the pictures and logo tables the App would otherwise work out itself.
TEST(Intake, RepliesMadeReadyStoreWhatBareRepliesStore) {
  struct Case {
    Kind kind;
    bool made_tidy;
    bool shown_tidy;
  } cases[] = {{Kind::Live, true, true},   {Kind::Live, false, false}, {Kind::Live, true, false},
               {Kind::Live, false, true},  {Kind::Movie, true, true}};
  for (const auto& c : cases) {
    const std::string what = std::string(api::kind_name(c.kind)) + (c.made_tidy ? " made tidy" : " made plain") +
                             (c.shown_tidy ? ", shown tidy" : ", shown plain");
    app::CatalogState bare, ready;
    for (auto* st : {&bare, &ready}) {
      // An earlier catalogue with a failure text, replaced whole by the reply.
      st->catalogs[c.kind].fill(testing::three_cats(), {item(9, "old", "1")});
      st->catalogs[c.kind].error = "earlier failure";
      st->catalogs[c.kind].loading = true;
    }
    app::take_catalog(bare, {api::CatalogLists{testing::three_cats(), worker_channels()}, c.kind}, c.shown_tidy);
    Resp::Catalog r{api::CatalogLists{testing::three_cats(), worker_channels()}, c.kind};
    app::ready_catalog(r, c.made_tidy);
    app::CatalogExtras extras = app::take_catalog(ready, std::move(r), c.shown_tidy);
    const app::Catalog& got = ready.catalogs[c.kind];
    expect_same(got, bare.catalogs[c.kind], what);
    if (c.kind == Kind::Live && c.made_tidy != c.shown_tidy) {
      EXPECT_FALSE(extras.ahead) << what;  // worked out again by the App, from the stored lists
      EXPECT_FALSE(extras.icon_maps) << what;
      continue;
    }
    ASSERT_TRUE(extras.ahead) << what;
    const app::Ahead want = app::pictures_ahead(got, c.kind);
    EXPECT_EQ(extras.ahead->addresses, want.addresses) << what;
    EXPECT_EQ(extras.ahead->fit, want.fit) << what;
    ASSERT_EQ(extras.icon_maps.has_value(), c.kind == Kind::Live) << what;
    if (!extras.icon_maps) continue;
    const app::MatcherNames names = app::matcher_names(got);
    const logos::ChannelMaps maps = logos::channel_maps(names.channels, names.aliases);
    EXPECT_EQ(extras.icon_maps->channels, maps.channels) << what;
    EXPECT_EQ(extras.icon_maps->aliases, maps.aliases) << what;
    EXPECT_EQ(extras.icon_maps->aliases.empty(), !c.shown_tidy) << what;
  }
  // A failure made nothing ready and keeps the lists.
  app::CatalogState st;
  st.catalogs[Kind::Live].fill(testing::three_cats(), {item(9, "old", "1")});
  Resp::Catalog failed{std::unexpected(std::string("down")), Kind::Live};
  app::ready_catalog(failed, true);
  EXPECT_FALSE(failed.ready.has_value());
  EXPECT_FALSE(app::take_catalog(st, std::move(failed), true).ahead);
  EXPECT_EQ(st.catalogs[Kind::Live].items.size(), 1u);
  EXPECT_EQ(st.catalogs[Kind::Live].error, "down");
}

TEST(Intake, PruneRecents) {
  app::Catalog live;
  live.fill(testing::three_cats(), {item(1, "a", "1"), item(2, "b", "2"), item(3, "c", "1", true)});
  std::vector<store::Recent> rec{testing::recent(1), testing::recent(2), testing::recent(3),
                                 testing::recent(4)};
  EXPECT_TRUE(app::prune_recents(live, rec));
  ASSERT_EQ(rec.size(), 2u);
  EXPECT_EQ(rec[0].stream_id, 1);
  EXPECT_EQ(rec[1].stream_id, 4);  // unknown channels stay
  EXPECT_FALSE(app::prune_recents(live, rec));
}

TEST(Intake, LastChannelWantedOnlyWhenNothingStandsInTheWay) {
  store::Store s;
  s.start_last_channel = true;
  s.tour_seen = true;
  s.recent = {testing::recent(1)};
  EXPECT_TRUE(app::last_channel_wanted(s, {}));
  s.player = "app";
  EXPECT_TRUE(app::last_channel_wanted(s, {}));
  // Each fact that stands in the way on its own.
  using F = app::LastChannelFacts;
  for (F f : {F{.demo = true}, F{.check = true}, F{.scripted = true}, F{.watching = true}, F{.queued = true},
              F{.login = true}})
    EXPECT_FALSE(app::last_channel_wanted(s, f));
  // And each setting of the profile.
  auto off = [&](auto change) {
    store::Store t = s;
    change(t);
    return !app::last_channel_wanted(t, {});
  };
  EXPECT_TRUE(off([](store::Store& t) { t.start_last_channel = false; }));
  EXPECT_TRUE(off([](store::Store& t) { t.tour_seen = false; }));
  EXPECT_TRUE(off([](store::Store& t) { t.recent.clear(); }));
  EXPECT_TRUE(off([](store::Store& t) { t.player = "vlc"; }));
}

// The App's intake fed through a real reply channel.
struct Poll : ::testing::Test {
  testing::TempDir dir;
  testing::EnvGuard guard{platform::Env()
                              .set("KESTO_DATA", (dir / "data.json").string())
                              .set("HOME", dir.path().string())
                              .set("XDG_RUNTIME_DIR", dir.path().string())};
  app::App a;
  app::Gui gui;
  api::Sender<Resp> tx;
  api::Account acct{"http://127.0.0.1:1", "u", "p"};

  void SetUp() override {
    auto [t, r] = api::channel<Resp>();
    tx = t;
    a.replies = r;
    a.shell.plus = 0;
  }
  static Resp cat(Kind k, std::vector<api::Item> items) {
    return {Resp::Catalog{api::CatalogLists{testing::three_cats(), std::move(items)}, k}};
  }
  static Resp failed(Kind k, std::string e) { return {Resp::Catalog{std::unexpected(std::move(e)), k}}; }
};

TEST_F(Poll, SnapshotThenFreshSettleInOneFrame) {
  a.catalog.catalogs[Kind::Movie].loading = true;
  tx.send(cat(Kind::Movie, {item(1, "old", "1")}));
  a.poll(gui);
  EXPECT_FALSE(a.catalog.catalogs[Kind::Movie].loading);
  EXPECT_EQ(testing::ids(a.catalog.catalogs[Kind::Movie].items), (std::vector<int64_t>{1}));
  tx.send(cat(Kind::Movie, {item(2, "new", "1")}));
  tx.send(cat(Kind::Movie, {item(3, "newer", "1")}));
  a.poll(gui);
  EXPECT_EQ(testing::ids(a.catalog.catalogs[Kind::Movie].items), (std::vector<int64_t>{3}));
}

TEST_F(Poll, FailedLiveAfterGoodKeepsChannelsAndRecents) {
  a.store.recent = {testing::recent(2)};
  tx.send(failed(Kind::Live, "down"));
  a.poll(gui);
  EXPECT_EQ(*a.catalog.catalogs[Kind::Live].error, "down");
  EXPECT_EQ(a.store.recent.size(), 1u);  // no pruning on a failed reply
  tx.send(cat(Kind::Live, {item(1, "a", "1"), item(2, "b", "2")}));
  a.poll(gui);
  EXPECT_FALSE(a.catalog.catalogs[Kind::Live].error);
  EXPECT_TRUE(a.store.recent.empty());  // channel 2 is in the adult category
  tx.send(failed(Kind::Live, "down again"));
  a.poll(gui);
  EXPECT_EQ(a.catalog.catalogs[Kind::Live].items.size(), 2u);
  EXPECT_EQ(*a.catalog.catalogs[Kind::Live].error, "down again");
  EXPECT_EQ(app::gate_view(a.catalog.catalogs, Kind::Live), app::GateView::Ready);
}

TEST_F(Poll, SignInErrorsOnAndOffTheSignInScreen) {
  a.shell.screen = app::Screen::Login;
  a.signin.login_pending = acct;
  tx.send({Resp::Login{std::unexpected("Wrong password"), acct}});
  a.poll(gui);
  EXPECT_EQ(a.signin.login_error, "Wrong password");
  EXPECT_FALSE(a.signin.login_pending);
  EXPECT_FALSE(a.signin.toast_slot);

  a.shell.screen = app::Screen::Home;
  a.store.account = acct;
  tx.send({Resp::Login{std::unexpected("Timeout"), acct}});
  a.poll(gui);
  ASSERT_TRUE(a.signin.toast_slot);
  EXPECT_EQ(a.signin.toast_slot->first, "Sign-in check failed: Timeout");

  // A reply for another account is dropped.
  a.signin.toast_slot.reset();
  tx.send({Resp::Login{std::unexpected("x"), api::Account{"other", "u", "p"}}});
  a.poll(gui);
  EXPECT_FALSE(a.signin.toast_slot);
}

TEST_F(Poll, SignInFromTheFormEndsOnHome) {
  a.shell.screen = app::Screen::Login;
  a.signin.login_pending = acct;
  tx.send({Resp::Login{api::UserInfo{}, acct}});
  a.poll(gui);
  EXPECT_EQ(a.shell.screen, app::Screen::Home);
  EXPECT_EQ(a.store.account, acct);
  EXPECT_TRUE(a.signin.user_info);
  EXPECT_TRUE(a.first_run.firstrun);
  EXPECT_TRUE(a.catalog.catalogs[Kind::Live].loading);  // no pool in tests: the requests went nowhere
}

TEST_F(Poll, SharedGuideRepliesAreKeptAndReappliedAfterGuideAndLiveReplies) {
  auto one = item(1, "One", "1");
  one.epg_id = "one.tv";
  tx.send(cat(Kind::Live, {one, item(2, "Two", "1")}));
  tx.send({Resp::Guide{std::unexpected("no guide")}});
  a.poll(gui);
  EXPECT_TRUE(a.catalog.shared_guide_due);  // a failed guide reply unblocks the lookup

  api::Programme p{"shared", "", 100, 200};
  tx.send({Resp::SharedGuide{api::share_lists({{"One", {p}}, {"Two", {p}}})}});
  a.poll(gui);
  EXPECT_EQ(a.catalog.catalogs[Kind::Live].item(1)->epg_id, "shared:One");
  EXPECT_EQ(a.catalog.catalogs[Kind::Live].item(2)->epg_id, "shared:Two");
  ASSERT_FALSE(a.progs(2).empty());
  EXPECT_EQ(a.progs(2).front().title, "shared");

  // A provider guide with programmes for One: the channel keeps its shared key until a new
  // Live catalogue brings the provider key back, whose list then wins.
  tx.send({Resp::Guide{api::share_lists({{"one.tv", {{"provider", "", 100, 200}}}})}});
  a.poll(gui);
  EXPECT_EQ(a.catalog.catalogs[Kind::Live].item(1)->epg_id, "shared:One");
  EXPECT_EQ(a.progs(2).front().title, "shared");  // survives the guide refresh
  tx.send(cat(Kind::Live, {one, item(2, "Two", "1")}));
  a.poll(gui);
  EXPECT_EQ(a.catalog.catalogs[Kind::Live].item(1)->epg_id, "one.tv");
  EXPECT_EQ(a.progs(1).front().title, "provider");
  EXPECT_EQ(a.catalog.catalogs[Kind::Live].item(2)->epg_id, "shared:Two");
}

// Waits (at most 15 s) for a background job of the App to leave its result.
template <class T>
bool job_done(const app::kit::Job<T>& job) {
  for (int i = 0; i < 3000; ++i) {
    {
      std::lock_guard lk(job->m);
      if (job->result) return true;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return false;
}

// The App makes the lookup's channel list on a thread of its own and sends it with the first
// frame after it is ready; the lookup's time is noted at once, so the next frame starts none.
TEST_F(Poll, SharedGuideLookupIsMadeAsideThenSent) {
  auto one = item(1, "One", "1");
  one.epg_id = "one.tv";
  a.catalog.catalogs[Kind::Live].fill(testing::three_cats(), {one, item(2, "Two", "9"), item(3, "Three", "3")});
  a.catalog.guide = std::make_shared<const app::GuideMap>(app::share_lists({{"one.tv", {api::Programme{}}}}));
  a.catalog.shared_guide_due = true;
  a.want_shared_guide();
  EXPECT_TRUE(a.catalog.shared_lookup_at);
  ASSERT_TRUE(a.intake.shared_lookup_job);
  // The records change meanwhile: the list is the one of the lookup's time.
  a.catalog.catalogs[Kind::Live].items.edit()[1].name = "Renamed";
  ASSERT_TRUE(job_done(a.intake.shared_lookup_job));
  a.want_shared_guide();  // not due again
  a.poll(gui);
  EXPECT_FALSE(a.intake.shared_lookup_job);
  ASSERT_EQ(a.catalog.outbox.size(), 1u);
  EXPECT_EQ(std::get<app::SharedGuideAsk>(a.catalog.outbox[0]).pairs,
            (std::vector<std::pair<std::string, std::string>>{{"Two", ""}, {"Three", "Kids Zone"}}));

  // Every channel with provider programmes: nothing is sent.
  a.catalog.outbox.clear();
  a.catalog.catalogs[Kind::Live].fill(testing::three_cats(), {one});
  a.catalog.shared_lookup_at.reset();
  a.want_shared_guide();
  ASSERT_TRUE(job_done(a.intake.shared_lookup_job));
  a.poll(gui);
  EXPECT_TRUE(a.catalog.outbox.empty());
  EXPECT_TRUE(a.catalog.shared_lookup_at);
}

TEST_F(Poll, LoadAllAsksForTheGuideAndRearmsTheLookup) {
  auto [rtx, rrx] = api::channel<api::Req>();
  a.requests = rtx;
  a.store.account = acct;
  a.catalog.shared_reply = app::share_lists({{"x", {}}});
  a.catalog.shared_guide_due = true;
  a.catalog.shared_lookup_at = 5;
  a.load_all();
  EXPECT_TRUE(a.catalog.shared_reply.empty());
  EXPECT_FALSE(a.catalog.shared_guide_due);
  EXPECT_FALSE(a.catalog.shared_lookup_at);
  std::vector<api::Req> sent;
  while (auto r = rrx.try_recv()) sent.push_back(std::move(*r));
  // The three catalogues, then the guide; the sign-in check is the caller's.
  ASSERT_EQ(sent.size(), 4u);
  EXPECT_TRUE(std::holds_alternative<api::Req::Catalog>(sent.front().v));
  ASSERT_TRUE(std::holds_alternative<api::Req::Guide>(sent.back().v));
  EXPECT_EQ(std::get<api::Req::Guide>(sent.back().v).account, acct);
}

TEST_F(Poll, QuietEventsFailureStaysSilent) {
  a.catalog.events_pending = true;
  a.catalog.events_quiet = true;
  tx.send({Resp::Events{std::unexpected("no schedule")}});
  a.poll(gui);
  EXPECT_FALSE(a.catalog.events_pending);
  EXPECT_FALSE(a.catalog.events_quiet);
  EXPECT_FALSE(a.signin.toast_slot);
}

}  // namespace
}  // namespace tulvitv

namespace tulvitv {
namespace {

TEST(Logo, InitialsOfOddNames) {
  struct Case {
    const char* name;
    const char* want;
  } cases[] = {
      {"  bbc  one\u00a0hd ", "BO"},
      {"\u00dfport", "SS"},
      {"", ""},
      {"   ", ""},
      {"\u00e9t\u00e9 tv", "\u00c9T"},
      {"x", "X"},
      {"Eurosport", "E"},                                  // one word: one character
      {"stra\u00dfe tv", "ST"},
      {"\u00dfport plus", "SSP"},                           // one character may become several
      {"\U0001F4FA news 24", "\U0001F4FAN"},                // an emoji is a first character too
      {"tv\u3000two", "TT"},                                // ideographic space splits words
  };
  for (const auto& c : cases) EXPECT_EQ(app::initials(c.name), c.want) << c.name;
}

}  // namespace
}  // namespace tulvitv

namespace tulvitv {
namespace {

TEST(Logo, MatcherNamesUseTheProviderName) {
  app::Catalog live;
  auto tidied = item(1, "BBC One", "1");
  tidied.provider_name = "UK: BBC ONE HD";
  auto plain = item(2, "Night", "2", true);
  auto orphan = item(3, "Lost", "9");
  live.fill(testing::three_cats(), {tidied, plain, orphan});
  auto n = app::matcher_names(live);
  using P = std::pair<std::string, std::string>;
  EXPECT_EQ(n.channels, (std::vector<P>{{"UK: BBC ONE HD", "News"}, {"Night", "Adult Night"}, {"Lost", ""}}));
  EXPECT_EQ(n.aliases, (std::vector<P>{{"BBC One", "UK: BBC ONE HD"}}));
}

}  // namespace
}  // namespace tulvitv
