// The pairing file: its place beside the profile, the exact bytes, the strict reader, 0600, and
// the device name.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <functional>
#include <future>
#include <thread>

#include "remote/remote.hpp"
#include "store/store.hpp"
#include "support/temp.hpp"

namespace tulvitv::remote {
namespace {

using testing::EnvGuard;
using testing::TempDir;

const char* GOLDEN = R"({
  "on": true,
  "name": "Den \"TV\"",
  "phones": [
    {
      "name": "Anna's phone",
      "key": "00112233445566778899aabbccddeeff",
      "addr": ""
    }
  ],
  "tvs": [],
  "guard": {
    "at": 1800000000000,
    "lockouts": 2,
    "misses": 1,
    "locked_until": 1800000120000,
    "holds": 1,
    "runouts": 1,
    "held_until": null
  }
})";

Saved sample() {
  Saved s;
  s.on = true;
  s.name = "Den \"TV\"";
  s.phones = {{"Anna's phone", "00112233445566778899aabbccddeeff", ""}};
  s.guard = Guard{2, 1, 1800000120000, 1, 1, std::nullopt, 1800000000000};
  return s;
}

// `s` as read from a file that kept no readable guard.
Saved lost(Saved s) {
  s.guard = Guard{};
  s.guard.lost = true;
  return s;
}

TEST(PairingFile, SavesTheGoldenBytesWithMode0600AndReadsThemBack) {
  TempDir dir;
  const auto p = dir / "sub" / "data-remote.json";
  ASSERT_TRUE(sample().save_to(p));
  EXPECT_EQ(testing::slurp(p), GOLDEN);
  struct stat st {};
  ASSERT_EQ(::stat(p.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  EXPECT_FALSE(std::filesystem::exists(dir / "sub" / "data-remote.tmp"));
  EXPECT_EQ(Saved::load_from(p), sample());

  Saved full = sample();
  full.tvs = {{"Living room", "ffeeddccbbaa99887766554433221100", "192.168.1.20:47629"}, {"\xc3\xa9", "", ""}};
  ASSERT_TRUE(full.save_to(p));
  EXPECT_EQ(Saved::load_from(p), full);
  EXPECT_EQ(Saved::load_from(dir / "missing.json"), Saved{});
}

TEST(PairingFile, FailedSaveLeavesTheOldFileAndNothingElse) {
  TempDir dir;
  const auto p = dir / "data-remote.json";
  const auto tmp = dir / "data-remote.tmp";
  ASSERT_TRUE(sample().save_to(p));
  // The temporary name is taken by a folder: the write fails and the file stays as it was.
  std::filesystem::create_directory(tmp);
  Saved other;
  other.name = "other";
  EXPECT_FALSE(other.save_to(p));
  EXPECT_EQ(testing::slurp(p), GOLDEN);
  std::filesystem::remove(tmp);
  // The rename fails (a folder holds the file's name): the written temporary file goes too.
  const auto q = dir / "held" / "data-remote.json";
  std::filesystem::create_directories(q / "inside");
  EXPECT_FALSE(sample().save_to(q));
  EXPECT_FALSE(std::filesystem::exists(dir / "held" / "data-remote.tmp"));
  // A pipe left under the temporary name stalls nothing: it is taken away and the save goes on.
  ASSERT_EQ(::mkfifo(tmp.c_str(), 0600), 0);
  EXPECT_TRUE(other.save_to(p));
  EXPECT_EQ(Saved::load_from(p), other);
  EXPECT_FALSE(std::filesystem::exists(tmp));
}

TEST(PairingFile, StrictReader) {
  struct Case {
    std::string text;
    std::optional<Saved> want;
  };
  Saved on;
  on.on = true;
  Saved no_addr;
  no_addr.phones = {{"p", "k", ""}};
  Saved guarded = on;
  guarded.guard = Guard{3, 2, 1800000240000, 64, 5, 1800000060000, 1800000000000};
  const std::string pairs = R"("on": true, "phones": [{"name": "p", "key": "k"}])";
  Saved with_pairs = no_addr;
  with_pairs.on = true;
  on = lost(on);
  no_addr = lost(no_addr);
  const Case cases[] = {
      // The guard: read whole, or lost without taking the pairings with it.
      {R"({"on": true, "guard": {"at": 1800000000000, "lockouts": 3, "misses": 2, "locked_until": 1800000240000,
           "holds": 64, "runouts": 5, "held_until": 1800000060000}})", guarded},
      {R"({"on": true, "guard": {"at": 0, "lockouts": 0, "misses": 0, "holds": 0, "runouts": 0}})",
       [&] { Saved s = on; s.guard = Guard{}; return s; }()},
      {"{" + pairs + R"(, "guard": {"at": 1, "lockouts": 0, "misses": 3, "holds": 0, "runouts": 0}})", lost(with_pairs)},
      {"{" + pairs + R"(, "guard": {"at": 1, "lockouts": 65, "misses": 0, "holds": 0, "runouts": 0}})", lost(with_pairs)},
      {"{" + pairs + R"(, "guard": {"at": 1, "lockouts": -1, "misses": 0, "holds": 0, "runouts": 0}})", lost(with_pairs)},
      {"{" + pairs + R"(, "guard": {"lockouts": 0, "misses": 0, "holds": 0, "runouts": 0}})", lost(with_pairs)},
      {"{" + pairs + R"(, "guard": {"at": 1, "lockouts": "0", "misses": 0, "holds": 0, "runouts": 0}})", lost(with_pairs)},
      {"{" + pairs + R"(, "guard": {"at": 1, "lockouts": 1.5, "misses": 0, "holds": 0, "runouts": 0}})", lost(with_pairs)},
      {"{" + pairs + R"(, "guard": {"at": 1, "lockouts": 0, "misses": 0, "holds": 0, "runouts": 0, "held_until": "soon"}})",
       lost(with_pairs)},
      {"{" + pairs + R"(, "guard": [1, 2]})", lost(with_pairs)},
      {"{" + pairs + R"(, "guard": null})", lost(with_pairs)},
      {R"({"on": true})", on},
      {R"({"on": true, "extra": [1, {"x": 2}]})", on},
      {"  {\"on\": true}\r\n\t ", on},
      {R"({"phones": [{"name": "p", "key": "k"}]})", no_addr},
      {R"({"phones": [{"name": "p", "key": "k", "other": 1}]})", no_addr},
      {R"({"name": "a", "name": "b"})", std::nullopt},
      {R"({"phones": [{"name": "p", "name": "q"}]})", std::nullopt},
      {R"({"on": "true"})", std::nullopt},
      {R"({"on": 1})", std::nullopt},
      {R"({"name": null})", std::nullopt},
      {R"({"phones": {}})", std::nullopt},
      {R"({"tvs": ["x"]})", std::nullopt},
      {R"({"tvs": [{"addr": 5}]})", std::nullopt},
      {R"({"on": true} x)", std::nullopt},
      {R"({"on": true}{})", std::nullopt},
      {R"([])", std::nullopt},
      {"", std::nullopt},
      {"{\"name\": \"\xff\"}", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(Saved::parse(c.text), c.want) << c.text;
}

// A file from before the guard was kept (or one an older version rewrote) keeps its pairings; its
// guard is lost, and with Phone Remote on the user is told once what that means and what to do.
// A fresh profile, with no file at all, is no news and no lost guard: its first phone pairs.
TEST(PairingFile, AFileWithoutAGuardKeepsItsPairingsAndIsSaidWhenOn) {
  TempDir dir;
  const auto p = dir / "data-remote.json";
  (void)take_load_notice();
  for (bool on : {true, false}) {
    SCOPED_TRACE(on);
    testing::spit(p, std::string(R"({"on": )") + (on ? "true" : "false") +
                         R"(, "name": "Den", "phones": [{"name": "Pocket", "key": "k", "addr": ""}]})");
    const Saved got = Saved::load_from(p);
    EXPECT_EQ(got.phones, (std::vector<Pair>{{"Pocket", "k", ""}}));
    EXPECT_TRUE(got.guard.lost);
    EXPECT_TRUE(std::filesystem::exists(p)) << "a file that gave its pairings stays where it is";
    if (on) {
      EXPECT_EQ(take_load_notice(), std::string(GUARD_LOST_NOTICE));
    }
    EXPECT_FALSE(take_load_notice());
  }
  std::filesystem::remove(p);
  EXPECT_FALSE(Saved::load_from(p).guard.lost);
  EXPECT_FALSE(take_load_notice());
}

// The load of `p` on a thread of its own, given `limit`: nothing when it is still waiting then.
std::optional<Saved> load_within(const std::filesystem::path& p, std::chrono::milliseconds limit) {
  auto done = std::make_shared<std::promise<Saved>>();
  auto got = done->get_future();
  std::thread([done, p] { done->set_value(Saved::load_from(p)); }).detach();
  if (got.wait_for(limit) == std::future_status::ready) return got.get();
  // Stuck opening a pipe: a writer that comes and goes lets it end.
  int w = ::open(p.c_str(), O_WRONLY | O_NONBLOCK);
  if (w >= 0) ::close(w);
  got.wait();
  return std::nullopt;
}

// A file that is there but gives no record (damaged, a pipe, unreadable) is moved aside under the
// next free set-aside name, so that no save puts an empty record over it, the record starts empty
// (Phone Remote off), and the user is told once where it went. A pipe never stalls the start.
TEST(PairingFile, AFileThatGivesNoRecordIsSetAsideAndSaid) {
  TempDir dir;
  const auto p = dir / "data-remote.json";
  testing::spit(dir / "data-remote.json.bad", "earlier");
  struct Case {
    std::string what;
    std::function<void()> make;
    std::string kept;  // the bytes set aside ("" for a pipe)
  };
  const std::string dup = R"({"on": true, "on": true})";
  const std::string cut = std::string(GOLDEN).substr(0, 40);
  const Case cases[] = {
      {"duplicate key", [&] { testing::spit(p, dup); }, dup},
      {"cut short", [&] { testing::spit(p, cut); }, cut},
      {"a pipe", [&] { ASSERT_EQ(::mkfifo(p.c_str(), 0600), 0); }, ""},
  };
  int n = 2;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    c.make();
    const auto t0 = std::chrono::steady_clock::now();
    const auto got = load_within(p, std::chrono::seconds(5));
    ASSERT_TRUE(got) << "the load waited for a writer";
    EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::seconds(1));
    EXPECT_EQ(*got, lost(Saved{}));
    EXPECT_FALSE(std::filesystem::exists(std::filesystem::symlink_status(p)));
    const std::string aside = "data-remote.json.bad." + std::to_string(n++);
    ASSERT_TRUE(std::filesystem::exists(std::filesystem::symlink_status(dir / aside))) << aside;
    if (!c.kept.empty()) { EXPECT_EQ(testing::slurp(dir / aside), c.kept); }
    auto said = take_load_notice();
    ASSERT_TRUE(said);
    EXPECT_EQ(*said, "Phone Remote's pairing file couldn't be read, so it was set aside as " + aside +
                         ". Turn Phone Remote on and pair your phones again.");
    EXPECT_FALSE(take_load_notice()) << "said once";
  }
  EXPECT_EQ(testing::slurp(dir / "data-remote.json.bad"), "earlier");
  // The next save writes a fresh file; a missing file is no news.
  EXPECT_EQ(Saved::load_from(p), Saved{});
  EXPECT_FALSE(take_load_notice());
  ASSERT_TRUE(sample().save_to(p));
  EXPECT_EQ(Saved::load_from(p), sample());
}

// A file far larger than any pairing record (sparse: 10 GiB, and one byte over the bound) is never
// read: it is moved aside unread under the next free set-aside name, the record starts empty, and
// the notice for the user says where it went, once.
TEST(PairingFile, FarTooLargeIsSetAsideUnreadAndSaid) {
  TempDir dir;
  const auto p = dir / "data-remote.json";
  testing::spit(dir / "data-remote.json.bad", "earlier");
  for (auto [size, aside] : {std::pair{uint64_t(10) << 30, "data-remote.json.bad.2"},
                             std::pair{uint64_t(max_pairing_bytes) + 1, "data-remote.json.bad.3"}}) {
    { std::ofstream(p.string()); }
    std::filesystem::resize_file(p, size);
    EXPECT_EQ(Saved::load_from(p), lost(Saved{}));
    EXPECT_FALSE(std::filesystem::exists(p));
    ASSERT_TRUE(std::filesystem::exists(dir / aside)) << aside;
    EXPECT_EQ(std::filesystem::file_size(dir / aside), size);
    auto said = take_load_notice();
    ASSERT_TRUE(said);
    EXPECT_NE(said->find(std::string("set aside as ") + aside), std::string::npos) << *said;
    EXPECT_FALSE(take_load_notice()) << "said once";
  }
  EXPECT_EQ(testing::slurp(dir / "data-remote.json.bad"), "earlier");
  // A record of the bound's size is still read (and refused only for what it holds).
  testing::spit(p, std::string(max_pairing_bytes, ' '));
  EXPECT_EQ(Saved::load_from(p), lost(Saved{}));
  auto said = take_load_notice();
  ASSERT_TRUE(said);
  EXPECT_TRUE(said->starts_with("Phone Remote's pairing file couldn't be read")) << *said;
}

TEST(PairingFile, LivesBesideTheProfile) {
  TempDir dir;
  struct Case {
    std::optional<std::string> data;
    std::filesystem::path want;
  } cases[] = {
      {(dir / "profile.json").string(), dir / "profile-remote.json"},
      {(dir / "profile").string(), dir / "profile-remote.json"},
      {(dir / "a.b.json").string(), dir / "a.b-remote.json"},
      {std::nullopt, dir / "cfg" / "TulviTV" / "data-remote.json"},
  };
  for (const auto& c : cases) {
    platform::Env e;
    e.set("XDG_CONFIG_HOME", (dir / "cfg").string()).set("HOME", dir.path().string());
    if (c.data) e.set("KESTO_DATA", *c.data);
    EnvGuard g(e);
    EXPECT_EQ(file(), c.want);
  }
  // The demo's own value of KESTO_DATA wins over the environment's.
  platform::Env e;
  e.set("KESTO_DATA", (dir / "x.json").string());
  EnvGuard g(e);
  auto before = store::data_override();
  store::set_data_override(std::optional<std::string>((dir / "demo" / "data.json").string()));
  EXPECT_EQ(file(), dir / "demo" / "data-remote.json");
  store::set_data_override(before);
  EXPECT_EQ(file(), dir / "x-remote.json");
  // Saving through `file()` creates the folder.
  ASSERT_TRUE(sample().save());
  EXPECT_EQ(Saved::load(), sample());
}

TEST(PairingFile, DeviceNameAndTvName) {
  {
    platform::Env e;
    e.set("COMPUTERNAME", "");
    EnvGuard g(e);
    EXPECT_EQ(ask_device_name(), "");
  }
  {
    platform::Env e;
    e.set("COMPUTERNAME", "  Den PC ");
    EnvGuard g(e);
    EXPECT_EQ(ask_device_name(), "  Den PC ");
  }
  {
    EnvGuard g(platform::Env{});
    std::string n = ask_device_name();
    EXPECT_FALSE(n.empty());
    EXPECT_EQ(n, n.substr(n.find_first_not_of(" \t\n")));
  }
  EXPECT_EQ(device_name(), device_name());
  Saved s;
  for (auto blank : {"", "   ", "\t\n"}) {
    s.name = blank;
    EXPECT_EQ(s.tv_name(), device_name());
  }
  s.name = "  Den TV \n";
  EXPECT_EQ(s.tv_name(), "Den TV");
}

// The device name is fixed on its first use in a process, so a fresh copy of this test program
// runs the check below with COMPUTERNAME set to an empty value.
TEST(PairingFile, EmptyComputerNameGivesAnEmptyTvName) {
  if (std::getenv("TULVITV_REMOTE_CHILD")) {
    Saved s;
    s.name = " ";
    EXPECT_EQ(s.tv_name(), "");
    return;
  }
  std::string self = std::filesystem::read_symlink("/proc/self/exe").string();
  std::string filter = "--gtest_filter=PairingFile.EmptyComputerNameGivesAnEmptyTvName";
  char* argv[] = {self.data(), filter.data(), nullptr};
  std::string e1 = "TULVITV_REMOTE_CHILD=1", e2 = "COMPUTERNAME=";
  char* envp[] = {e1.data(), e2.data(), nullptr};
  pid_t pid = -1;
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  posix_spawn_file_actions_addopen(&fa, 1, "/dev/null", O_WRONLY, 0);
  const int rc = ::posix_spawn(&pid, self.c_str(), &fa, nullptr, argv, envp);
  posix_spawn_file_actions_destroy(&fa);
  ASSERT_EQ(rc, 0);
  int status = 0;
  ASSERT_EQ(::waitpid(pid, &status, 0), pid);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
}

}  // namespace
}  // namespace tulvitv::remote
