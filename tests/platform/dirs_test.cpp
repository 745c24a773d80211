/*
 * Checks how folder paths are worked out from the environment, how strictly its values are read as
 * UTF-8, and how a server address is normalised. The folder tests build up one `Env` and install
 * it through an `EnvGuard`, then compare the resulting paths with ones under a fresh `TempDir`.
 * Variables set earlier in a test stay in `e`, so later blocks show which one wins. Inner braces
 * end one guard before the next is made.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "api/types.hpp"
#include "platform/dirs.hpp"
#include "platform/env.hpp"
#include "support/temp.hpp"

namespace fs = std::filesystem;
using tulvitv::platform::Env;
using tulvitv::testing::EnvGuard;
using tulvitv::testing::TempDir;

TEST(Folders, XdgVariablesWinOverHomeAndRelativeValuesAreIgnored) {
  TempDir t;
  Env e;
  e.set("HOME", t.path().string());
  {
    EnvGuard g(e);
    EXPECT_EQ(tulvitv::platform::roaming_dir(), t.path() / ".config");
    EXPECT_EQ(tulvitv::platform::local_dir(), t.path() / ".cache");
  }
  e.set("XDG_CONFIG_HOME", (t / "cfg").string()).set("XDG_CACHE_HOME", (t / "cache").string());
  {
    EnvGuard g(e);
    EXPECT_EQ(tulvitv::platform::roaming_dir(), t / "cfg");
    EXPECT_EQ(tulvitv::platform::local_dir(), t / "cache");
  }
  // HOME is still set, so the relative value falls back to `.config` under it, not to the earlier
  // `cfg`.
  e.set("XDG_CONFIG_HOME", "relative/cfg");
  {
    EnvGuard g(e);
    EXPECT_EQ(tulvitv::platform::roaming_dir(), t.path() / ".config");
  }
  {
    EnvGuard g(Env{});
    EXPECT_FALSE(tulvitv::platform::roaming_dir().has_value());
    EXPECT_FALSE(tulvitv::platform::local_dir().has_value());
  }
}

TEST(Folders, CacheDirFollowsDataPathElseLocalFolder) {
  TempDir t;
  Env e;
  e.set("XDG_CACHE_HOME", (t / "cache").string());
  {
    EnvGuard g(e);
    EXPECT_EQ(tulvitv::api::cache_dir(), t / "cache" / "TulviTV");
  }
  e.set("KESTO_DATA", (t / "p" / "data.json").string());
  {
    EnvGuard g(e);
    EXPECT_EQ(tulvitv::api::cache_dir(), t / "p");
  }
  // A bare file name has an empty parent path; the answer must be "." instead.
  e.set("KESTO_DATA", "data.json");
  {
    EnvGuard g(e);
    EXPECT_EQ(tulvitv::api::cache_dir(), fs::path("."));
  }
  // 0xff can't occur in UTF-8, so this path is passed over and XDG_CACHE_HOME decides again.
  e.set("KESTO_DATA", "bad\xff/data.json");
  {
    EnvGuard g(e);
    EXPECT_EQ(tulvitv::api::cache_dir(), t / "cache" / "TulviTV");
  }
}

TEST(Folders, TempDirIsPrivateAndRefusesLinks) {
  TempDir t;
  Env e;
  e.set("TMPDIR", t.path().string());
  EnvGuard g(e);
  auto d = tulvitv::platform::temp_dir();
  ASSERT_TRUE(d.has_value()) << d.error();
  EXPECT_EQ(*d, t / ("tulvitv-" + std::to_string(::geteuid())));
  struct stat st {};
  ASSERT_EQ(::lstat(d->c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);

  // The real directory has to go first, as the link takes its name. The link is refused even
  // though it leads to an existing directory.
  fs::remove(*d);
  fs::create_directory(t / "elsewhere");
  fs::create_directory_symlink(t / "elsewhere", *d);
  EXPECT_FALSE(tulvitv::platform::temp_dir().has_value());

  // Giving a directory to another owner needs root, so other users skip this case.
  if (::geteuid() == 0) {
    fs::remove(*d);
    fs::create_directory(*d);
    ASSERT_EQ(::chown(d->c_str(), 65534, 65534), 0);
    EXPECT_FALSE(tulvitv::platform::temp_dir().has_value());
  }
}

TEST(Folders, RuntimeDirIsPreferred) {
  TempDir t;
  Env e;
  e.set("XDG_RUNTIME_DIR", t.path().string()).set("TMPDIR", "/nonexistent-tmp");
  EnvGuard g(e);
  EXPECT_EQ(tulvitv::platform::temp_dir().value_or(fs::path()), t / "tulvitv");
}

TEST(Environment, UnicodeValuesAndUtf8Validation) {
  Env e;
  e.set("A", "ok").set("B", "\xC3\x28").set("C", "");
  EXPECT_EQ(e.unicode("A"), "ok");
  EXPECT_FALSE(e.unicode("B").has_value());
  EXPECT_EQ(e.unicode("C"), "");
  EXPECT_FALSE(e.nonempty("C").has_value());
  EXPECT_FALSE(e.get("D").has_value());
  struct V { const char* s; bool ok; };
  // The rejected ones are an overlong "/", a surrogate (U+D800), a value past U+10FFFF and a
  // sequence cut short.
  for (V v : {V{"plain", true}, V{"\xE2\x82\xAC", true}, V{"\xF0\x9F\x93\xBA", true},
              V{"\xC0\xAF", false}, V{"\xED\xA0\x80", false}, V{"\xF4\x90\x80\x80", false},
              V{"\xE2\x82", false}}) {
    EXPECT_EQ(tulvitv::platform::valid_utf8(v.s), v.ok) << v.s;
  }
}

TEST(AccountBase, TrimsUnicodeSpaceThenTrailingSlashes) {
  struct C { const char* server; const char* base; };
  // Order matters: in the third case the no-break space hides the slash until it is trimmed.
  for (C c : {C{"http://h:80/", "http://h:80"}, C{"  http://h//  ", "http://h"},
              C{"\xE2\x80\x83http://h/\xC2\xA0", "http://h"}, C{"///", ""}, C{"  ", ""},
              C{"http://h/a/", "http://h/a"}}) {
    EXPECT_EQ(tulvitv::api::base({c.server, "u", "p"}), c.base) << c.server;
  }
}
