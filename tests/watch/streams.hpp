#pragma once
// Test streams made with ffmpeg and served from 127.0.0.1 for the watching screen's window tests:
// a live channel of SMPTE bars, a film cut short and a short film with a tone.
#include <httplib.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "support/temp.hpp"

namespace tulvitv::testing {

inline std::string ffmpeg(const std::filesystem::path& out, const std::string& args) {
  std::string cmd = "ffmpeg -nostdin -loglevel error -y " + args + " '" + out.string() + "'";
  if (std::system(cmd.c_str()) != 0) return {};
  return tulvitv::testing::slurp(out);
}

// A local server: a live channel of SMPTE bars (chunked, endless while the server lives, so that
// no slow test outlasts it) and a film that was cut short (its header promises 15 s, its bytes
// hold about a third of that).
class Streams {
 public:
  Streams() {
    bars_ = ffmpeg(dir_ / "bars.ts",
                   "-f lavfi -i smptebars=size=320x180:rate=25 -t 2 -c:v mpeg2video -q:v 1 -f mpegts");
    std::string film = ffmpeg(dir_ / "film.mp4",
                              "-f lavfi -i smptebars=size=320x180:rate=25 -t 15 -c:v libx264 -preset "
                              "ultrafast -g 25 -pix_fmt yuv420p -movflags +faststart");
    cut_ = film.substr(0, film.size() / 3);
    sound_ = ffmpeg(dir_ / "sound.mp4",
                    "-f lavfi -i smptebars=size=320x180:rate=25 -f lavfi -i sine=frequency=440 -t 4 -c:v libx264 "
                    "-preset ultrafast -g 25 -pix_fmt yuv420p -c:a aac -shortest -movflags +faststart");
    srv_.Get(R"(/live/u/p/(\d+)\.ts)", [this](const httplib::Request&, httplib::Response& res) {
      res.set_chunked_content_provider("video/mp2t", [this](size_t, httplib::DataSink& sink) {
        while (!stopping_) {
          if (!sink.write(bars_.data(), bars_.size())) return false;
          std::this_thread::sleep_for(std::chrono::milliseconds(500));
        }
        sink.done();
        return true;
      });
    });
    srv_.Get("/movie/u/p/9.mp4", [this](const httplib::Request& rq, httplib::Response& res) {
      {
        std::lock_guard lk(mu_);
        ranges_.push_back(rq.get_header_value("Range"));
      }
      res.set_content(cut_, "video/mp4");
    });
    srv_.Get("/movie/u/p/7.mp4", [this](const httplib::Request&, httplib::Response& res) {
      res.set_content(sound_, "video/mp4");
    });
    port_ = srv_.bind_to_any_port("127.0.0.1");
    thread_ = std::thread([this] { srv_.listen_after_bind(); });
    while (!srv_.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  ~Streams() {
    stopping_ = true;  // ends the live channel, whose connection would hold the stop back
    srv_.stop();
    thread_.join();
  }
  bool ok() const { return !bars_.empty() && !cut_.empty() && !sound_.empty(); }
  size_t cut_size() const { return cut_.size(); }
  std::string live() const { return "http://127.0.0.1:" + std::to_string(port_) + "/live/u/p/1.ts"; }
  std::string film() const { return "http://127.0.0.1:" + std::to_string(port_) + "/movie/u/p/9.mp4"; }
  // Four seconds of bars with a tone.
  std::string film_with_sound() const { return "http://127.0.0.1:" + std::to_string(port_) + "/movie/u/p/7.mp4"; }
  std::vector<std::string> ranges() {
    std::lock_guard lk(mu_);
    return ranges_;
  }

 private:
  TempDir dir_;
  std::string bars_, cut_, sound_;
  std::atomic<bool> stopping_{false};
  httplib::Server srv_;
  std::thread thread_;
  int port_ = 0;
  std::mutex mu_;
  std::vector<std::string> ranges_;
};

}  // namespace tulvitv::testing
