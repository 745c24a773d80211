// Shared guide programmes in a real window (under xvfb-run): the synthetic provider sends no guide,
// so once its guide reply has failed the program asks a local shared-guide service for its
// channels and shows that service's programmes in the Watch TV list. The picture stays in
// "artefacts" beside the test program ("sharedguide-live.png").
#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include <chrono>
#include <ctime>
#include <fstream>
#include <mutex>
#include <set>

#include "api/cache.hpp"
#include "fake_provider.hpp"
#include "support/local_server.hpp"
#include "support/program.hpp"
#include "support/shot.hpp"

using namespace tulvitv;
using tulvitv::testing::TempDir;

namespace {

std::string stamp(int64_t t) {
  std::time_t tt = static_cast<std::time_t>(t);
  std::tm tm{};
  gmtime_r(&tt, &tm);
  char buf[32];
  std::strftime(buf, sizeof buf, "%Y%m%d%H%M%S +0000", &tm);
  return buf;
}

// The lookup ("/epg") answers every channel with the id "sg:<name>"; the shared guide file,
// made from the names of the last lookup, holds three hours of "Shared <name>" around now. The
// partner file is missing.
struct SharedService {
  tulvitv::testing::LocalServer srv;
  std::mutex m;
  std::vector<std::vector<std::string>> lookups;  // the channel names of each call
  int file_gets = 0;

  SharedService() {
    srv.http().Post("/epg", [this](const httplib::Request& rq, httplib::Response& rs) {
      auto body = nlohmann::json::parse(rq.body, nullptr, false);
      std::vector<std::string> names;
      nlohmann::json ids = nlohmann::json::array();
      if (body.is_object() && body.contains("channels"))
        for (const auto& c : body["channels"]) {
          names.push_back(c.value("name", ""));
          ids.push_back("sg:" + names.back());
        }
      std::lock_guard lk(m);
      lookups.push_back(std::move(names));
      rs.set_content(nlohmann::json{{"ids", ids}}.dump(), "application/json");
    });
    srv.http().Get("/epg/guide.xml.gz", [this](const httplib::Request&, httplib::Response& rs) {
      std::lock_guard lk(m);
      ++file_gets;
      const int64_t now = static_cast<int64_t>(std::time(nullptr));
      std::string xml = "<?xml version=\"1.0\"?>\n<tv>";
      if (!lookups.empty())
        for (const auto& name : lookups.back())
          for (int64_t start = now - 3600; start < now + 7200; start += 3600)
            xml += fmt::format(R"(<programme start="{}" stop="{}" channel="sg:{}"><title>Shared {}</title></programme>)",
                               stamp(start), stamp(start + 3600), name, name);
      xml += "</tv>\n";
      rs.set_content(*api::pack(xml), "application/gzip");
    });
    srv.start();
  }
};

}  // namespace

TEST(SharedGuideWindow, ChannelsWithoutAGuideShowTheSharedProgrammes) {
  if (!tulvitv::testing::has_display()) GTEST_SKIP() << "no display (run under xvfb-run)";
  fake::Config c;
  c.channels = 12;
  c.guide_days = 0;  // the provider's guide holds nothing: its reply fails
  fake::Server provider(c);
  ASSERT_GT(provider.start(), 0);
  SharedService svc;
  // The lookup and the guide file come a few seconds into the run, once the provider's guide
  // reply has failed: the picture is taken once the list shows a shared programme.
  TempDir dir;
  std::ofstream(dir / "data.json") << R"({"account":{"server":")" << provider.base()
                                   << R"(","username":"user","password":"pass"}})";
  const auto s = tulvitv::testing::shot(dir, "sharedguide-live",
                                        {"--screen", "live", "--size", "1280x800", "--script", "1:until:Shared_Channel_1"},
                                        {.frames = "3", .extra = {"KESTO_SHARED_GUIDE=" + svc.srv.url("")}});
  EXPECT_TRUE(s.words.shows("Shared Channel 1")) << s.words.dump();
  std::lock_guard lk(svc.m);
  ASSERT_EQ(svc.lookups.size(), 1u);  // one lookup: the channels fit one call
  // Every channel by its shown name, but those of the adult group (4 and 9), which the client
  // never sends.
  const std::set<std::string> names(svc.lookups[0].begin(), svc.lookups[0].end());
  EXPECT_EQ(names, (std::set<std::string>{"Channel 1", "Channel 2", "Channel 3", "Channel 5", "Channel 6", "Channel 7",
                                          "Channel 8", "Channel 10", "Channel 11 HD", "Channel 12"}));
  EXPECT_EQ(svc.file_gets, 1);
}
