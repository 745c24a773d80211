// The dispatcher's Kids check and its own effects, and the parental gate's verdict.
#include <gtest/gtest.h>

#include "app/action.hpp"
#include "fixture.hpp"

namespace tulvitv {
namespace {

using api::Kind;
using app::Action;
using testing::item;

// The id goes into both the address and the recent record. The Kids check needs such a record: the
// bare address in KidsModeRefusals, which has none, is refused.
app::PlayReq live_req(int64_t id) {
  app::PlayReq r;
  r.url = "http://127.0.0.1/live/" + std::to_string(id);
  r.recent = testing::recent(id);
  return r;
}

// The address is the same for every id, so a verdict can only come from the resume record. For
// "episode" the id is that of the series: 7 is found among the series, in the kids category.
app::PlayReq vod_req(std::string kind, int64_t id) {
  app::PlayReq r;
  r.url = "http://127.0.0.1/v";
  r.resume = testing::resume(std::move(kind), id);
  return r;
}

// GoogleTest builds a new fixture for each test, so Kids mode, the open group and the outbox never
// carry over from one test to the next.
struct Dispatch : ::testing::Test {
  app::CatalogState st;
  store::Store s;
  api::Account acct{"http://127.0.0.1:1", "u", "p"};

  void SetUp() override {
    // No item carries the adult flag, so verdicts rest on the category alone: 30 and 31 are in the
    // kids category "3", 10 and 20 are not.
    st.catalogs[Kind::Live].fill(testing::three_cats(), {item(10, "news", "1"), item(20, "night", "2"),
                                                         item(30, "toons", "3"), item(31, "toons 2", "3")});
    // Ids differ between the kinds, so a lookup in the wrong catalogue finds nothing instead of
    // passing by chance.
    st.catalogs[Kind::Movie].fill(testing::three_cats(), {item(5, "film", "3"), item(6, "grown", "1")});
    st.catalogs[Kind::Series].fill(testing::three_cats(), {item(7, "show", "3"), item(8, "drama", "1")});
  }
};

TEST_F(Dispatch, KidsModeRefusals) {
  s.kids = true;
  struct Case {
    const char* what;
    Action a;
    bool refused;
  };
  // "__all" and "__new" pass by name, while "__fav" and "__cw" are refused like a category outside
  // Kids. A queue is judged entry by entry: in 30, 20, 31 only 20 fails, and that refuses the
  // whole queue; an empty one has nothing to refuse.
  std::vector<Case> cases = {
      {"all channels always", {Action::OpenGroup{"__all"}}, false},
      {"favourites group is tested", {Action::OpenGroup{"__fav"}}, true},
      {"kids category", {Action::OpenGroup{"3"}}, false},
      {"category not allowed for kids", {Action::OpenGroup{"1"}}, true},
      {"adult category", {Action::OpenGroup{"2"}}, true},
      {"all films", {Action::ChooseCategory{Kind::Movie, "__all"}}, false},
      {"new films", {Action::ChooseCategory{Kind::Movie, "__new"}}, false},
      {"continue watching is tested", {Action::ChooseCategory{Kind::Movie, "__cw"}}, true},
      {"kids series category", {Action::ChooseCategory{Kind::Series, "3"}}, false},
      {"kids channel", {Action::Play{live_req(30)}}, false},
      {"channel not for kids", {Action::Play{live_req(10)}}, true},
      {"kids film", {Action::Play{vod_req("Movie", 5)}}, false},
      {"film not for kids", {Action::Play{vod_req("Movie", 6)}}, true},
      {"episode of a kids series", {Action::Play{vod_req("episode", 7)}}, false},
      {"a bare address", {Action::Play{app::PlayReq{"http://127.0.0.1/x", "x", {}, {}, 0}}}, true},
      {"empty queue", {Action::PlayQueue{}}, false},
      {"queue of kids channels", {Action::PlayQueue{{live_req(30), live_req(31)}}}, false},
      {"one adult channel refuses the queue", {Action::PlayQueue{{live_req(30), live_req(20), live_req(31)}}}, true},
      {"details of a kids film", {Action::OpenDetails{Kind::Movie, 5}}, false},
      {"details of an unknown film", {Action::OpenDetails{Kind::Movie, 999}}, true},
      {"shuffle a kids series", {Action::StartShuffle{7}}, false},
      {"shuffle a series not for kids", {Action::StartShuffle{8}}, true},
      {"leaving Kids", {Action::LeaveKids{}}, false},
  };
  for (const auto& c : cases) EXPECT_EQ(app::kids_refuses(st, s, c.a), c.refused) << c.what;

  // A refusal changes nothing.
  st.live_group = "3";
  // The first entry is allowed and the second is not, so a check of the first alone would let this
  // through.
  auto d = app::dispatch(st, s, {Action::PlayQueue{{live_req(30), live_req(20)}}}, acct, nullptr);
  EXPECT_TRUE(d.refused);
  EXPECT_EQ(d.followup, app::Followup::None);
  d = app::dispatch(st, s, {Action::OpenGroup{"1"}}, acct, nullptr);
  EXPECT_TRUE(d.refused);
  EXPECT_EQ(st.live_group, "3");
}

TEST_F(Dispatch, OutsideKidsEverythingRunsHere) {
  // Kids mode is off by default here, so even an adult group, an unknown film and a request
  // without any record pass.
  for (Action a : {Action{Action::OpenGroup{"2"}}, Action{Action::Play{app::PlayReq{}}},
                   Action{Action::OpenDetails{Kind::Movie, 999}}, Action{Action::PlayQueue{{live_req(20)}}}})
    EXPECT_FALSE(app::kids_refuses(st, s, a));
}

TEST_F(Dispatch, Effects) {
  // A channel is selected first so that its clearing by the group change can be seen.
  st.live_channel = 10;
  auto d = app::dispatch(st, s, {Action::OpenGroup{"3"}}, acct, nullptr);
  EXPECT_FALSE(d.refused);
  EXPECT_EQ(st.live_group, "3");
  EXPECT_FALSE(st.live_channel);

  app::dispatch(st, s, {Action::ChooseCategory{Kind::Movie, "1"}}, acct, nullptr);
  app::dispatch(st, s, {Action::ChooseCategory{Kind::Movie, "__new"}}, acct, nullptr);
  // Each kind keeps one choice, so "__new" replaces "1"; comparing the whole map also shows that
  // no other kind gained an entry.
  EXPECT_EQ(st.vod_category, (std::map<Kind, std::string>{{Kind::Movie, "__new"}}));

  d = app::dispatch(st, s, {Action::OpenDetails{Kind::Series, 7}}, acct, nullptr);
  EXPECT_EQ(d.followup, app::Followup::Details);
  EXPECT_EQ(st.details_for, std::make_pair(Kind::Series, int64_t{7}));
  // Dispatch only queues the request here. The size must hold before the next line reads the first
  // element.
  ASSERT_EQ(st.outbox.size(), 1u);
  EXPECT_EQ(std::get<app::DetailsAsk>(st.outbox[0]).id, 7);
  app::dispatch(st, s, {Action::OpenDetails{Kind::Series, 7}}, acct, nullptr);
  EXPECT_EQ(st.outbox.size(), 1u);  // cached or in flight: not asked again

  EXPECT_EQ(app::dispatch(st, s, {Action::Play{live_req(10)}}, acct, nullptr).followup, app::Followup::Play);
  EXPECT_EQ(app::dispatch(st, s, {Action::PlayQueue{}}, acct, nullptr).followup, app::Followup::PlayQueue);
  EXPECT_EQ(app::dispatch(st, s, {Action::StartShuffle{7}}, acct, nullptr).followup, app::Followup::Shuffle);
  // Kids mode is turned on only now, because the Play of channel 10 above would be refused under
  // it.
  s.kids = true;
  EXPECT_EQ(app::dispatch(st, s, {Action::LeaveKids{}}, acct, nullptr).followup, app::Followup::LeaveKids);
}

}  // namespace
}  // namespace tulvitv
