// tulvitv-match: runs the sports matcher over files and prints, per game, the channels it finds.
//   tulvitv-match schedule.json channels.json guide.json
// Each line reads "game → kind name [programme]": kind 0 the channel's name names the game, 1 one
// of its programmes does (shown in brackets), 2 it is a broadcaster of the game, 3 a side's own
// channel.
#include <nlohmann/json.hpp>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

#include "sportsmatch/report.hpp"
#include "sportsmatch/schedule.hpp"

namespace {

bool read_json(const char* path, nlohmann::json& out) {
  std::ifstream f(path, std::ios::binary);
  if (!f) {
    std::fprintf(stderr, "tulvitv-match: cannot read %s\n", path);
    return false;
  }
  std::stringstream ss;
  ss << f.rdbuf();
  out = nlohmann::json::parse(ss.str(), nullptr, false);
  if (out.is_discarded()) {
    std::fprintf(stderr, "tulvitv-match: %s is not JSON\n", path);
    return false;
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  using namespace tulvitv::sportsmatch;
  if (argc != 4) {
    std::fprintf(stderr, "usage: tulvitv-match schedule.json channels.json guide.json\n");
    return 2;
  }
  nlohmann::json sdoc, cdoc, gdoc;
  if (!read_json(argv[1], sdoc) || !read_json(argv[2], cdoc) || !read_json(argv[3], gdoc)) return 1;
  auto schedule = parse_schedule(sdoc);
  auto channels = channels_from(cdoc);
  auto guide = guide_from(gdoc);
  for (const std::string* err : {schedule ? nullptr : &schedule.error(), channels ? nullptr : &channels.error(),
                                 guide ? nullptr : &guide.error()}) {
    if (err) {
      std::fprintf(stderr, "tulvitv-match: %s\n", err->c_str());
      return 1;
    }
  }
  KindsById kinds;
  fill(schedule->events, *channels, *guide, &kinds);
  for (const auto& line : report_lines(schedule->events, kinds)) std::printf("%s\n", line.c_str());
  return 0;
}
