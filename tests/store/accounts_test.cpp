#include <gtest/gtest.h>

#include "store/store.hpp"
#include "support/temp.hpp"

using tulvitv::api::Account;
using namespace tulvitv::store;

namespace {

// Fills all ten per-provider keys with values that tell one provider's lists from another's.
void fill_lists(Store& s, int64_t tag) {
  s.favorites = {Fav{"Live", tag, "Fav", "", "", 1, 0, ""}, Fav{"Movie", tag + 1, "Film", "", "", 0, 0, ""}};
  s.recent = {Recent{tag, "Ch", "", 1, 0, 1000 * tag, {tag}}};
  s.resumes = {Resume{"movie_" + std::to_string(tag), "Movie", tag, "Film", "", "mkv", 40000, 0, tag,
                      0, 0, 0, ""}};
  s.hidden = {"Live:" + std::to_string(tag)};
  s.reminders = {Reminder{tag, "Ch", "Show", 100 + tag, 200 + tag}};
  s.multiscreen = {tag, tag + 1};
  s.shuffles = {Shuffle{tag, "Series", ""}};
  s.live_group = "group" + std::to_string(tag);
  s.live_channel = tag;
  s.live_view = "view" + std::to_string(tag);
}

// The ten per-provider keys of the working set, as a record, for comparing.
Provider working(const Store& s) {
  Provider p;
  p.favorites = s.favorites;
  p.recent = s.recent;
  p.resumes = s.resumes;
  p.hidden = s.hidden;
  p.reminders = s.reminders;
  p.multiscreen = s.multiscreen;
  p.shuffles = s.shuffles;
  p.live_group = s.live_group;
  p.live_channel = s.live_channel;
  p.live_view = s.live_view;
  return p;
}

bool parked_empty(const Provider& p) {
  Provider empty;
  empty.name = p.name;
  empty.account = p.account;
  return p == empty;
}

}  // namespace

TEST(ProviderNames, DefaultName) {
  struct Case {
    const char* server;
    const char* name;
  } cases[] = {
      {"  HTTP://WWW.Example.COM:8080/player_api.php?x=1 ", "example.com"},
      {"tv.example.net", "tv.example.net"},
      {"tv.example.net/", "tv.example.net"},
      {"tv.example.net#top", "tv.example.net"},
      {"http://tv.example.net?u=1", "tv.example.net"},
      {"www.", "Provider"},
      {"http://", "Provider"},
      {"https://www.", "Provider"},
      {"", "Provider"},
      {"   ", "Provider"},
      {"http://anna:secret@tv.example.net", "anna"},  // user information is not removed
      {"ftp://a://b", "a"},                             // only the first "://" counts
      {"ÄPPLE.example", "Äpple.example"},               // only ASCII letters are lower-cased
  };
  for (const auto& c : cases)
    EXPECT_EQ(default_name(Account{c.server, "u", "p"}), c.name) << c.server;
}

TEST(ProviderNames, SameLogin) {
  Account a{"http://tv.example.com:8080", "anna", "one"};
  struct Case {
    Account b;
    bool same;
  } cases[] = {
      {{"http://tv.example.com:8080", "anna", "other"}, true},  // password plays no part
      {{"  HTTP://TV.Example.com:8080/// ", "anna", ""}, true},
      {{"http://tv.example.com:8080", "Anna", "one"}, false},  // user names are exact
      {{"http://tv.example.com:9090", "anna", "one"}, false},
      {{"https://tv.example.com:8080", "anna", "one"}, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(same_login(a, c.b), c.same) << c.b.server << " " << c.b.username;
    EXPECT_EQ(same_login(c.b, a), c.same);
  }
}

TEST(ProviderNames, UniqueNamesOnSignIn) {
  Store s;
  s.sign_in({"http://tv.example.com", "anna", "1"});
  s.sign_in({"http://tv.example.com", "ben", "2"});
  s.sign_in({"http://tv.example.com:81", "anna", "3"});  // another port: another login
  s.sign_in({"http://tv.example.com:82", "anna", "4"});
  s.sign_in({"http://tv.example.com:83", "", "5"});
  s.sign_in({"http://tv.example.com:81", "ben", "6"});
  s.sign_in({"http://tv.example.com:82", "Anna", "7"});  // user names are exact, names case-blind
  std::vector<std::string> names;
  for (const auto& p : s.providers) names.push_back(p.name);
  // The user name first; the port only where the same user name is on the host already.
  EXPECT_EQ(names, (std::vector<std::string>{"tv.example.com", "tv.example.com (ben)", "tv.example.com (anna)",
                                             "tv.example.com:82 (anna)", "tv.example.com ()",
                                             "tv.example.com:81 (ben)", "tv.example.com (Anna) 2"}));
  // Two accounts on one server with a port show their user names.
  Store t;
  t.sign_in({"http://tv.example.com:8080", "anna", "1"});
  t.sign_in({"http://tv.example.com:8080", "ben", "2"});
  EXPECT_EQ(t.providers[1].name, "tv.example.com (ben)");
  // A name that is not the server's own gets no port: it would name the wrong server.
  EXPECT_EQ(s.unique_name("tv.example.com", Account{"http://x.example:9", "ben", ""}, std::nullopt),
            "tv.example.com (ben) 2");
}

TEST(ProviderNames, ServerPort) {
  for (const auto& [server, port] : std::vector<std::pair<std::string, std::string>>{
           {"http://127.0.0.1:8080", "8080"},
           {" HTTP://tv.example:81/player_api.php?x=1:2 ", "81"},
           {"http://anna:secret@tv.example", ""},
           {"http://anna:secret@tv.example:99", "99"},
           {"tv.example", ""},
           {"http://tv.example:", ""},
           {"http://tv.example:80a", ""}})
    EXPECT_EQ(server_port(Account{server, "u", "p"}), port) << server;
}

TEST(ProviderNames, UniqueNameComparesAsciiCaseBlindAndTrims) {
  Store s;
  s.providers = {Provider{.name = "Home"}, Provider{.name = "HOME (u)"}};
  Account a{"x.example", "u", ""};
  EXPECT_EQ(s.unique_name("  home ", a, std::nullopt), "home (u) 2");
  EXPECT_EQ(s.unique_name("home", a, size_t{0}), "home");  // its own record is skipped
  EXPECT_EQ(s.unique_name("home", a, size_t{1}), "home (u)");
  EXPECT_EQ(s.unique_name("Work", a, std::nullopt), "Work");
  EXPECT_EQ(s.unique_name(" ", a, std::nullopt), "x.example");
}

TEST(ProviderNames, Rename) {
  Store s;
  s.sign_in({"http://a.example", "anna", "1"});
  s.sign_in({"http://b.example", "ben", "2"});
  s.rename_provider(0, "A.EXAMPLE");  // its own record is skipped: stored as typed
  EXPECT_EQ(s.providers[0].name, "A.EXAMPLE");
  s.rename_provider(1, "a.example");  // another's name in other case: gets this record's user
  EXPECT_EQ(s.providers[1].name, "a.example (ben)");
  s.rename_provider(1, "  ");  // blank: the server's default name, made unique
  EXPECT_EQ(s.providers[1].name, "b.example");
  Store before = s;
  s.rename_provider(2, "x");
  EXPECT_EQ(s, before);
}

TEST(PartnerServers, MoxuServer) {
  struct Case {
    const char* server;
    bool partner;
  } cases[] = {
      {"moxu.tv", true},
      {"vexo.tv", true},
      {"  HTTPS://user:pw@Live.TV.MOXU.TV:8443/path?q#f ", true},
      {"http://a@b@sub.vexo.tv", true},  // the last "@" counts
      {"http://notmoxu.tv", false},      // no dot before the domain
      {"http://example.com/moxu.tv", false},
      {"http://example.com?moxu.tv", false},
      {"http://moxu.tv.example.com", false},
      {"", false},
      {"not an address", false},
  };
  for (const auto& c : cases) EXPECT_EQ(moxu_server(c.server), c.partner) << c.server;
}

TEST(PartnerServers, MoxuAccountFollowsGuideBase) {
  Account plain{"http://tv.example.com", "u", "p"};
  Account partner{"http://moxu.tv", "u", "p"};
  {
    tulvitv::testing::EnvGuard env(tulvitv::platform::Env{}.set("KESTO_GUIDE_BASE", ""));
    EXPECT_TRUE(moxu_account(plain));
  }
  {
    tulvitv::testing::EnvGuard env(tulvitv::platform::Env{}.set("KESTO_GUIDE_BASE", "\xff"));
    EXPECT_FALSE(moxu_account(plain));  // not valid Unicode: counts as unset
  }
  tulvitv::testing::EnvGuard env(tulvitv::platform::Env{});
  EXPECT_FALSE(moxu_account(plain));
  EXPECT_TRUE(moxu_account(partner));
}

TEST(ParkedLists, SwitchingAwayAndBackRestoresEveryList) {
  Store s;
  Account a{"http://a.example", "anna", "1"}, b{"http://b.example", "ben", "2"};
  s.sign_in(a);
  fill_lists(s, 10);
  Provider a_lists = working(s);

  s.sign_in(b);
  EXPECT_EQ(s.account, b);
  EXPECT_EQ(working(s), Provider{});  // the new provider starts with empty lists
  EXPECT_EQ(s.providers[0].favorites, a_lists.favorites);
  EXPECT_EQ(s.providers[0].live_channel, 10);
  fill_lists(s, 20);
  Provider b_lists = working(s);

  s.sign_in(a);
  EXPECT_EQ(working(s), a_lists);
  EXPECT_TRUE(parked_empty(s.providers[0]));
  EXPECT_EQ(s.providers[1].live_view, b_lists.live_view);

  s.sign_in(b);
  EXPECT_EQ(working(s), b_lists);
  EXPECT_EQ(s.current_provider(), 1u);
}

TEST(ParkedLists, SignInAgainKeepsListsAndTakesNewLogin) {
  Store s;
  s.sign_in({"http://a.example", "anna", "old"});
  s.rename_provider(0, "Mine");
  fill_lists(s, 5);
  Provider lists = working(s);
  Account again{"  HTTP://A.example/ ", "anna", "new"};
  s.sign_in(again);
  ASSERT_EQ(s.providers.size(), 1u);
  EXPECT_EQ(working(s), lists);
  EXPECT_EQ(s.providers[0].name, "Mine");
  EXPECT_EQ(s.providers[0].account, again);  // all three texts replaced
  EXPECT_TRUE(parked_empty(s.providers[0]));
}

TEST(ParkedLists, SignOutParksAndSignInRestores) {
  Store s;
  Account a{"http://a.example", "anna", "pw"};
  s.sign_in(a);
  fill_lists(s, 3);
  Provider lists = working(s);
  s.sign_out();
  EXPECT_FALSE(s.account);
  EXPECT_EQ(working(s), Provider{});
  EXPECT_EQ(s.providers[0].account, (Account{"http://a.example", "anna", ""}));
  EXPECT_EQ(s.providers[0].favorites, lists.favorites);
  EXPECT_FALSE(s.current_provider());
  s.sign_in(a);
  EXPECT_EQ(working(s), lists);
}

TEST(ParkedLists, SignInWhileSignedOutGivesWorkingListsToNewProvider) {
  Store s;
  fill_lists(s, 7);
  Provider lists = working(s);
  s.sign_in({"http://a.example", "anna", "pw"});
  EXPECT_EQ(working(s), lists);
}

TEST(ParkedLists, RemoveProvider) {
  Account a{"http://a.example", "anna", "1"}, b{"http://b.example", "ben", "2"};
  Store s;
  s.sign_in(a);
  fill_lists(s, 1);
  s.sign_in(b);
  fill_lists(s, 2);
  Provider b_lists = working(s);

  Store other = s;
  other.remove_provider(0);  // not current: working set and account untouched
  EXPECT_EQ(other.account, b);
  EXPECT_EQ(working(other), b_lists);
  ASSERT_EQ(other.providers.size(), 1u);
  EXPECT_EQ(other.providers[0].account, b);

  Store current = s;
  current.remove_provider(1);  // the current one: its lists go, nobody is signed in
  EXPECT_FALSE(current.account);
  EXPECT_EQ(working(current), Provider{});
  ASSERT_EQ(current.providers.size(), 1u);
  EXPECT_EQ(current.providers[0].live_channel, 1);  // A's parked lists stay

  Store past = s;
  past.remove_provider(2);
  EXPECT_EQ(past, s);
}

TEST(ParkedLists, RemoveWithoutMatchingRecordLeavesWorkingSet) {
  Store s;
  s.providers = {Provider{.name = "x", .account = {"http://x.example", "x", ""}}};
  s.account = Account{"http://y.example", "y", ""};
  fill_lists(s, 4);
  Provider lists = working(s);
  s.remove_provider(0);
  EXPECT_TRUE(s.providers.empty());
  EXPECT_EQ(working(s), lists);
  EXPECT_TRUE(s.account);
}

TEST(AdoptAccount, DropsVideoFavouritesEverywhere) {
  Store s;
  s.old_names_done = true;
  Fav keep{"Live", 1, "a", "", "", 0, 0, ""};
  Fav vod{"Movie", 2, "b", "", "", 0, 0, "v9"};
  s.favorites = {vod, keep, vod};
  Provider p;
  p.favorites = {keep, vod};
  s.providers = {p};
  s.adopt_account();
  EXPECT_EQ(s.favorites, std::vector<Fav>{keep});
  EXPECT_EQ(s.providers[0].favorites, std::vector<Fav>{keep});
}

TEST(AdoptAccount, RenamesOldPartnerNamesOnce) {
  struct Case {
    const char* server;
    const char* user;
    const char* name;
    const char* after;
  } cases[] = {
      {"http://moxu.tv", "a", "MOXU", "moxu.tv"},
      {"http://moxu.tv", "b", "MOXU (b)", "moxu.tv (b)"},
      {"http://moxu.tv", "c", "MOXU (c) 12", "moxu.tv (c)"},
      {"http://vexo.tv", "d", "VEXO (d) 3", "vexo.tv"},
      {"http://live.vexo.tv", "e", "MOXU", "live.vexo.tv"},  // either brand on either partner
      {"http://moxu.tv", "f", "Moxu", "Moxu"},               // letter case counts
      {"http://moxu.tv", "g", "MOXU (x)", "MOXU (x)"},       // another user name
      {"http://moxu.tv", "h", "MOXU (h) ", "MOXU (h) "},     // space without digits
      {"http://moxu.tv", "i", "MOXU (i) 1a", "MOXU (i) 1a"},
      {"http://moxu.tv", "j", "MOXUS", "MOXUS"},
      {"http://example.com", "k", "MOXU", "MOXU"},  // not a partner server
  };
  Store s;
  for (const auto& c : cases)
    s.providers.push_back(Provider{.name = c.name, .account = {c.server, c.user, ""}});
  s.old_names_done = false;
  s.adopt_account();
  EXPECT_TRUE(s.old_names_done);
  for (size_t i = 0; i < std::size(cases); ++i)
    EXPECT_EQ(s.providers[i].name, cases[i].after) << cases[i].name;

  // A second run, even with the marker cleared again, finds nothing of the old scheme.
  Store once = s;
  s.adopt_account();
  EXPECT_EQ(s, once);
  s.old_names_done = false;
  s.adopt_account();
  EXPECT_EQ(s, once);
}

TEST(AdoptAccount, NoRenamingOnceDone) {
  Store s;
  s.providers = {Provider{.name = "MOXU", .account = {"http://moxu.tv", "a", ""}}};
  s.old_names_done = true;
  s.adopt_account();
  EXPECT_EQ(s.providers[0].name, "MOXU");
}

TEST(AdoptAccount, AccountWithoutRecordGainsOne) {
  Store s;
  s.providers = {Provider{.name = "tv.example.com", .account = {"http://tv.example.com", "x", ""}}};
  s.account = Account{"http://tv.example.com/", "ann", "pw"};
  fill_lists(s, 9);
  Provider lists = working(s);
  s.adopt_account();
  ASSERT_EQ(s.providers.size(), 2u);
  EXPECT_EQ(s.providers[1].name, "tv.example.com (ann)");
  EXPECT_EQ(s.providers[1].account, *s.account);
  EXPECT_TRUE(parked_empty(s.providers[1]));
  EXPECT_EQ(working(s), lists);
  EXPECT_EQ(s.current_provider(), 1u);
  s.adopt_account();
  EXPECT_EQ(s.providers.size(), 2u);
}

TEST(AdoptAccount, RunsWhenTheProfileIsLoaded) {
  tulvitv::testing::TempDir dir;
  auto file = dir / "data.json";
  tulvitv::testing::EnvGuard env(tulvitv::platform::Env{}.set("KESTO_DATA", file.string()));
  tulvitv::testing::spit(file, R"({"account":{"server":"http://tv.example.com","username":"u","password":"p"},
    "providers":[{"name":"MOXU","account":["http://moxu.tv","m",""],
                  "favorites":[{"kind":"Movie","id":1,"vod_id":"x"},{"kind":"Live","id":2}]}]})");
  Store s = Store::load();
  EXPECT_TRUE(s.old_names_done);
  ASSERT_EQ(s.providers.size(), 2u);
  EXPECT_EQ(s.providers[0].name, "moxu.tv");
  ASSERT_EQ(s.providers[0].favorites.size(), 1u);
  EXPECT_EQ(s.providers[0].favorites[0].id, 2);
  EXPECT_EQ(s.providers[1].name, "tv.example.com");

  // A damaged document is replaced by the defaults, and the clean-up still runs on them.
  tulvitv::testing::spit(file, "{\"theme\":");
  Store damaged = Store::load();
  EXPECT_EQ(damaged, Store::default_());
}
