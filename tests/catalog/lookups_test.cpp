// Guide, listing, details and shared-guide lookups, and the sports helpers.
#include <gtest/gtest.h>

#include "app/catalog/lookups.hpp"
#include "fixture.hpp"
#include "support/temp.hpp"

namespace tulvitv {
namespace {

using api::Kind;
using api::Programme;
using testing::item;

constexpr int64_t H = 3600;

Programme prog(std::string title, int64_t start, int64_t stop, std::string desc = "") {
  return {std::move(title), std::move(desc), start, stop};
}

struct Lookups : ::testing::Test {
  app::CatalogState st;
  store::Store s;
  api::Account acct{"http://127.0.0.1:1", "u", "p"};

  void SetUp() override {
    auto a = item(1, "One", "1");
    a.epg_id = "one.tv";
    auto b = item(2, "Two", "1");
    b.epg_id = "two.tv";
    st.catalogs[Kind::Live].fill({{"1", "News"}}, {a, b, item(3, "Three", "1")});
    st.guide = std::make_shared<const app::GuideMap>(app::share_lists({
        {"one.tv", {prog("ten", 10 * H, 11 * H), prog("half past", 11 * H + 1800, 12 * H)}},
        {"two.tv", {}},
        {"", {prog("orphan", 0, 1)}}}));
  }
};

TEST_F(Lookups, ProgsPrefersTheGuideThenTheListing) {
  ASSERT_EQ(app::progs(st, 1).size(), 2u);
  EXPECT_EQ(app::progs(st, 1).front().title, "ten");
  EXPECT_TRUE(app::progs(st, 2).empty());  // empty guide entry, no listing
  EXPECT_FALSE(app::progs_known(st, 2));
  st.listings[2] = {};
  EXPECT_TRUE(app::progs(st, 2).empty());
  EXPECT_TRUE(app::progs_known(st, 2));  // an empty listing is an answer
  st.listings[1] = {prog("own", 0, 1)};
  EXPECT_EQ(app::progs(st, 1).front().title, "ten");
  // A channel the catalogue does not know is looked up under the empty guide id.
  ASSERT_EQ(app::progs(st, 99).size(), 1u);
  EXPECT_EQ(app::progs(st, 99).front().title, "orphan");
}

TEST_F(Lookups, NowAndNext) {
  struct Case {
    int64_t at;
    const char* now;
    const char* next;
  };
  for (const auto& c : std::vector<Case>{{9 * H, nullptr, "ten"},
                                         {10 * H, "ten", "half past"},
                                         {10 * H + 1800, "ten", "half past"},
                                         {11 * H + 600, nullptr, "half past"},
                                         {11 * H + 1800, "half past", nullptr},
                                         {12 * H, nullptr, nullptr}}) {
    auto nn = app::now_next(st, 1, c.at);
    if (c.now) {
      ASSERT_NE(nn.now, nullptr) << c.at;
      EXPECT_EQ(nn.now->title, c.now) << c.at;
    } else {
      EXPECT_EQ(nn.now, nullptr) << c.at;
    }
    if (c.next) {
      ASSERT_NE(nn.next, nullptr) << c.at;
      EXPECT_EQ(nn.next->title, c.next) << c.at;
    } else {
      EXPECT_EQ(nn.next, nullptr) << c.at;
    }
  }
  auto none = app::now_next(st, 2, 10 * H);
  EXPECT_EQ(none.now, nullptr);
  EXPECT_EQ(none.next, nullptr);
}

TEST_F(Lookups, DescriptionsBorrowFromTheListing) {
  EXPECT_EQ(app::desc_for(st, 1, prog("x", 5, 6, "own")), "own");
  EXPECT_EQ(app::desc_for(st, 1, prog("x", 5, 6)), "");
  st.listings[1] = {prog("a", 4, 5, "other slot"), prog("b", 5, 6, "from listing"), prog("c", 5, 6, "second")};
  EXPECT_EQ(app::desc_for(st, 1, prog("x", 5, 6)), "from listing");
  EXPECT_EQ(app::desc_for(st, 1, prog("x", 7, 8)), "");
}

TEST(Followed, TeamsThenWholeWordsOfTheTitle) {
  std::set<std::string> teams = {"LA Galaxy"};
  EXPECT_TRUE(app::followed(teams, {"Seattle", "la galaxy"}, "anything"));
  EXPECT_FALSE(app::followed(teams, {"Seattle"}, "LA Galaxy vs Seattle"));  // the title is not read
  EXPECT_TRUE(app::followed(teams, {}, "Tonight: LA Galaxy vs Seattle"));
  EXPECT_FALSE(app::followed(teams, {}, "LA Galaxy2 highlights"));
  EXPECT_FALSE(app::followed({}, {}, "LA Galaxy"));
  // Without team names the title is read case-blind beyond ASCII.
  EXPECT_TRUE(app::followed({"Malm\u00f6 FF"}, {}, "Derby: MALM\u00d6 FF at Home"));
}

TEST_F(Lookups, ListingsAtMostTwentyFourInFlightOncePerChannel) {
  for (int64_t id = 100; id < 124; ++id) app::want_epg(st, id, acct);
  EXPECT_EQ(st.listings_pending, 24u);
  EXPECT_EQ(st.outbox.size(), 24u);
  EXPECT_EQ(std::get<app::ListingAsk>(st.outbox[0]), (app::ListingAsk{acct, 100, 200}));
  app::want_epg(st, 124, acct);  // the 25th: held back and not marked
  EXPECT_EQ(st.outbox.size(), 24u);
  EXPECT_FALSE(st.listings_asked.contains(124));
  --st.listings_pending;  // a reply came back
  app::want_epg(st, 124, acct);
  app::want_epg(st, 124, acct);  // asked once only
  EXPECT_EQ(st.outbox.size(), 25u);
  EXPECT_EQ(st.listings_pending, 24u);
  // Without an account the channel is marked but nothing is sent or counted.
  --st.listings_pending;
  app::want_epg(st, 200, std::nullopt);
  EXPECT_TRUE(st.listings_asked.contains(200));
  EXPECT_EQ(st.listings_pending, 23u);
  app::reset_listings(st);
  EXPECT_TRUE(st.listings_asked.empty());
  EXPECT_EQ(st.listings_pending, 0u);
}

TEST_F(Lookups, DetailsAreAskedOncePerEntry) {
  app::want_details(st, Kind::Movie, 5, acct, nullptr);
  app::want_details(st, Kind::Movie, 5, acct, nullptr);
  ASSERT_EQ(st.outbox.size(), 1u);
  EXPECT_EQ(std::get<app::DetailsAsk>(st.outbox[0]), (app::DetailsAsk{acct, Kind::Movie, 5}));
  auto in_flight = st.details.at({Kind::Movie, 5});
  ASSERT_FALSE(in_flight);
  EXPECT_EQ(in_flight.error(), "");
  st.details.insert_or_assign(std::make_pair(Kind::Movie, int64_t{5}),
                              std::expected<api::Details, std::string>(std::unexpected("Not found")));
  app::want_details(st, Kind::Movie, 5, acct, nullptr);  // a failure is not asked again
  EXPECT_EQ(st.outbox.size(), 1u);
  app::want_details(st, Kind::Series, 5, std::nullopt, nullptr);
  EXPECT_FALSE(st.details.contains({Kind::Series, 5}));

  app::DemoDetails demo = [](Kind, int64_t id) {
    api::Details d;
    d.plot = "made up " + std::to_string(id);
    return d;
  };
  app::want_details(st, Kind::Series, 8, std::nullopt, &demo);
  EXPECT_EQ(st.details.at({Kind::Series, 8})->plot, "made up 8");
  EXPECT_EQ(st.outbox.size(), 1u);
}

TEST_F(Lookups, SharedGuideWaitsForTheGuideAndThreeHours) {
  const int64_t t0 = 1'700'000'000;
  app::want_shared_guide(st, s, t0, true);  // no guide reply yet
  EXPECT_TRUE(st.outbox.empty());
  EXPECT_FALSE(st.shared_lookup_at);

  st.shared_guide_due = true;
  app::want_shared_guide(st, s, t0, false);  // demo without KESTO_SHARED_GUIDE
  EXPECT_TRUE(st.outbox.empty());

  auto& items = st.catalogs[Kind::Live].items.edit();
  items[2].provider_name = "UK: THREE";
  items[2].epg_id = "three.tv";
  items.push_back(item(4, "Four", "9"));
  items.back().epg_id = "shared:four";
  st.catalogs[Kind::Live].fill({{"1", "News"}}, items);
  store::Provider plain, partner;
  plain.account = {"http://127.0.0.1:2", "a", "b"};
  s.providers = {plain};
  app::want_shared_guide(st, s, t0, true);
  ASSERT_EQ(st.outbox.size(), 1u);
  auto ask = std::get<app::SharedGuideAsk>(st.outbox[0]);
  // Two has an empty guide entry, Three none, Four a shared-guide id (always asked again). The
  // key is the provider's own name where the shown one was tidied from it; an unknown category
  // gives no group.
  EXPECT_EQ(ask.pairs, (std::vector<std::pair<std::string, std::string>>{
                           {"Two", "News"}, {"UK: THREE", "News"}, {"Four", ""}}));
  EXPECT_FALSE(ask.account);
  EXPECT_EQ(st.shared_lookup_at, t0);

  app::want_shared_guide(st, s, t0 + app::kSharedGuideEvery - 1, true);
  EXPECT_EQ(st.outbox.size(), 1u);
  app::want_shared_guide(st, s, t0 + app::kSharedGuideEvery, true);
  EXPECT_EQ(st.outbox.size(), 2u);
  // A clock set back before the last lookup makes it due at once.
  app::want_shared_guide(st, s, t0 - 5, true);
  EXPECT_EQ(st.outbox.size(), 3u);
  EXPECT_EQ(st.shared_lookup_at, t0 - 5);
}

TEST_F(Lookups, SharedGuideCarriesTheFirstPartnerAccount) {
  st.shared_guide_due = true;
  store::Provider plain, partner;
  plain.account = {"http://127.0.0.1:2", "a", "b"};
  partner.account = {"http://line.moxu.tv", "m", "n"};
  ASSERT_TRUE(store::moxu_account(partner.account));
  s.providers = {plain, partner};
  {
    testing::EnvGuard env(platform::Env(platform::env()).unset("KESTO_GUIDE_BASE"));
    app::want_shared_guide(st, s, 1000, true);
  }
  ASSERT_EQ(st.outbox.size(), 1u);
  EXPECT_EQ(std::get<app::SharedGuideAsk>(st.outbox[0]).account, partner.account);

  // The test hook for the partner guide service makes every account qualify: the first wins.
  testing::EnvGuard env(platform::Env(platform::env()).set("KESTO_GUIDE_BASE", "http://127.0.0.1:9/epg"));
  st.shared_lookup_at.reset();
  app::want_shared_guide(st, s, 2000, true);
  ASSERT_EQ(st.outbox.size(), 2u);
  EXPECT_EQ(std::get<app::SharedGuideAsk>(st.outbox[1]).account, plain.account);
}

// The reply's programmes go under "shared:" keys of the channels that lack provider data.
struct Apply : Lookups {
  void SetUp() override {
    Lookups::SetUp();
    auto& live = st.catalogs[Kind::Live];
    std::vector<api::Item> items = live.items;
    items[2].epg_id = "three.tv";  // not in the guide
    items.push_back(item(4, "Three", "1"));  // a second channel of the same name
    items.back().epg_id = "three-hd.tv";
    live.fill({{"1", "News"}}, items);
    st.shared_reply = app::share_lists({{"One", {prog("shared one", 0, H)}},
                                        {"Two", {prog("shared two", 0, H)}},
                                        {"Three", {prog("shared three", 0, H)}}});
    st.list_memo.put("k", std::make_shared<const app::ItemView>());
  }
  const api::SharedText& key(int64_t id) { return st.catalogs[Kind::Live].item(id)->epg_id; }
};

TEST_F(Apply, ChannelsWithoutProviderDataTakeTheSharedList) {
  auto before = st.guide;
  EXPECT_TRUE(app::apply_shared_guide(st));
  EXPECT_EQ(key(1), "one.tv");  // provider data wins
  EXPECT_EQ(app::progs(st, 1).front().title, "ten");
  EXPECT_EQ(key(2), "shared:Two");  // an empty provider list counts as none
  EXPECT_EQ(app::progs(st, 2).front().title, "shared two");
  EXPECT_EQ(key(3), "shared:Three");
  EXPECT_EQ(key(4), "shared:Three");
  EXPECT_EQ(app::progs(st, 4).data(), app::progs(st, 3).data());
  EXPECT_EQ(st.list_memo.size(), 0u);
  // The handle taken before still sees the old map.
  EXPECT_NE(st.guide, before);
  EXPECT_FALSE(before->contains("shared:Two"));
  EXPECT_EQ(before->size(), 3u);
  // The programmes are shared with the reply, not copied.
  EXPECT_EQ(app::progs(st, 2).data(), st.shared_reply.at("Two").data());

  // The same reply applied again changes nothing: same map, memo kept.
  auto applied = st.guide;
  st.list_memo.put("k", std::make_shared<const app::ItemView>());
  EXPECT_FALSE(app::apply_shared_guide(st));
  EXPECT_EQ(st.guide, applied);
  EXPECT_EQ(st.list_memo.size(), 1u);

  // Applied again (a later reply), a channel keeps its shared key and takes the new list.
  st.shared_reply = app::share_lists({{"Two", {prog("newer", 0, H)}}});
  EXPECT_TRUE(app::apply_shared_guide(st));
  EXPECT_EQ(app::progs(st, 2).front().title, "newer");
  EXPECT_EQ(app::progs(st, 3).front().title, "shared three");
}

// A list handed out lives as long as the guide snapshot that gave it (a matching job's), though
// the guide is replaced and the reply it came from is gone.
TEST_F(Apply, ListsOfASnapshotOutliveTheGuideAndTheReply) {
  ASSERT_TRUE(app::apply_shared_guide(st));
  auto snapshot = st.guide;
  const auto shared = app::progs(st, 2);
  const auto provider = app::progs(st, 1);
  const api::SharedText title = shared.front().title;
  const auto uses = title.use_count();
  // A new provider guide, then a new reply laid over it.
  st.guide = std::make_shared<const app::GuideMap>(app::share_lists({{"one.tv", {prog("new day", 0, H)}}}));
  st.shared_reply = app::share_lists({{"Two", {prog("newer", 0, H)}}});
  ASSERT_TRUE(app::apply_shared_guide(st));
  st.shared_reply = {};
  EXPECT_EQ(app::progs(st, 1).front().title, "new day");
  EXPECT_EQ(app::progs(st, 2).front().title, "newer");
  EXPECT_EQ(title.use_count(), uses);
  EXPECT_EQ(shared.front().title, "shared two");
  EXPECT_EQ(provider[1].title, "half past");
  EXPECT_EQ(snapshot->find("shared:Two").data(), shared.data());
  snapshot.reset();
  EXPECT_EQ(title.use_count(), uses - 1);  // the snapshot was the last holder of the reply
}

TEST_F(Apply, NothingToApplyChangesNothing) {
  auto before = st.guide;
  st.shared_reply = app::share_lists({{"Unknown channel", {prog("x", 0, H)}}});
  EXPECT_FALSE(app::apply_shared_guide(st));
  st.shared_reply = {};
  EXPECT_FALSE(app::apply_shared_guide(st));
  EXPECT_EQ(st.guide, before);
  EXPECT_EQ(st.list_memo.size(), 1u);
  EXPECT_EQ(key(2), "two.tv");
  // Without a Live catalogue nothing happens either.
  st.shared_reply = app::share_lists({{"Two", {prog("x", 0, H)}}});
  st.catalogs.erase(Kind::Live);
  EXPECT_FALSE(app::apply_shared_guide(st));
  EXPECT_EQ(st.guide, before);
}

TEST_F(Apply, WorksWithoutAGuideYet) {
  st.guide.reset();
  EXPECT_TRUE(app::apply_shared_guide(st));
  EXPECT_EQ(key(1), "shared:One");
  EXPECT_EQ(app::progs(st, 1).front().title, "shared one");
}

// A tidied channel is answered under the provider's name it was asked by, not its shown name.
TEST_F(Apply, TidiedChannelTakesTheReplyOfItsProviderName) {
  st.catalogs[Kind::Live].items.edit()[1].provider_name = "UK: TWO HD";
  st.shared_reply = app::share_lists({{"Two", {prog("by shown name", 0, H)}}});
  EXPECT_FALSE(app::apply_shared_guide(st));
  EXPECT_EQ(key(2), "two.tv");
  st.shared_reply = app::share_lists({{"UK: TWO HD", {prog("by provider name", 0, H)}}});
  EXPECT_TRUE(app::apply_shared_guide(st));
  EXPECT_EQ(key(2), "shared:UK: TWO HD");
  EXPECT_EQ(app::progs(st, 2).front().title, "by provider name");
}

TEST_F(Lookups, SharedGuideWithEveryChannelCoveredStillWaits) {
  st.shared_guide_due = true;
  st.catalogs[Kind::Live].fill({{"1", "News"}}, {st.catalogs[Kind::Live].items[0]});
  app::want_shared_guide(st, s, 1000, true);
  EXPECT_TRUE(st.outbox.empty());
  EXPECT_EQ(st.shared_lookup_at, 1000);
  st.catalogs[Kind::Live].fill({}, {});
  st.shared_lookup_at.reset();
  app::want_shared_guide(st, s, 2000, true);  // no channels: the clock is left alone
  EXPECT_FALSE(st.shared_lookup_at);
}

TEST_F(Lookups, EventsAndMatchingInputs) {
  auto t = std::chrono::steady_clock::now();
  app::request_events(st, true, std::nullopt, t);
  EXPECT_FALSE(st.events_pending);
  app::request_events(st, true, acct, t);
  EXPECT_TRUE(st.events_pending);
  EXPECT_TRUE(st.events_quiet);
  EXPECT_EQ(st.events_asked_at, t);
  EXPECT_EQ(st.outbox.size(), 1u);

  app::Catalog live;
  auto a = item(1, "BBC One", "1");
  a.provider_name = "UK| BBC ONE HD";
  auto b = item(2, "Same", "2");
  b.provider_name = "Same";
  live.fill({{"1", "News"}, {"2", "PPV Events"}, {"3", "Sports"}, {"4", "UFC ppv"}}, {a, b});
  EXPECT_EQ(app::extra_names(live), (std::map<int64_t, std::string>{{1, "UK| BBC ONE HD"}}));
  EXPECT_EQ(app::ppv_categories(live), (std::set<std::string>{"2", "4"}));
}

}  // namespace
}  // namespace tulvitv
