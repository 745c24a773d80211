// The watching screen's player interface over the built-in libmpv player.
#include <imgui.h>

#include "app/watch/no_sound.hpp"
#include "app/watch/watch.hpp"

namespace tulvitv::app::watch {

namespace {

class MpvPlayer final : public Player {
 public:
  explicit MpvPlayer(mpv::Video v, std::function<void()> no_sound = {})
      : v_(std::move(v)), no_sound_(std::move(no_sound)) {
    copy();
  }

  mpv::Polled poll() override {
    mpv::Polled p = v_.poll();
    copy();
    // Once the picture runs the sound chain has had its try: the null output playing while it
    // was not asked for means every real output failed to open.
    if (no_sound_ && v_.pos > 0.5) {
      const auto out = v_.text("current-ao");
      if (out && *out == "null" && v_.text("options/ao").value_or("") != "null") no_sound_();
      no_sound_ = nullptr;
    }
    return p;
  }
  const PlayerState& state() const override { return st_; }
  void cmd(const std::vector<std::string>& args) override { v_.cmd(args); }
  void set(const std::string& name, const std::string& value) override { v_.set(name, value); }
  void set_pos(double secs) override {
    v_.pos = secs;
    st_.pos = secs;
  }
  std::shared_ptr<player::Progress> progress() const override { return v_.progress; }
  void show(float x, float y, float w, float h, float ppp) override {
    const uint64_t before = v_.frames_rendered();
    v_.show(w, h, ppp, [&](mpv::TextureId id) {
      ImGui::GetWindowDrawList()->AddImage(reinterpret_cast<ImTextureID>(id), ImVec2(x, y),
                                           ImVec2(x + w, y + h));
    });
    // A render after the position passed the start holds a frame of the stream: the core moves
    // the position once it has handed a frame over for drawing. (Renders before it may only
    // clear the fresh texture.)
    if (v_.pos > 0 && v_.frames_rendered() > before) pictured_ = true;
  }
  bool pictured() const override { return pictured_; }
  void draw_unseen() override { v_.draw_unseen(); }
  std::vector<mpv::Track> tracks(const std::string& kind) const override { return v_.tracks(kind); }

 private:
  void copy() {
    st_.pos = v_.pos;
    st_.dur = v_.dur;
    st_.paused = v_.paused;
    st_.buffering = v_.buffering;
    st_.seekable = v_.seekable;
    st_.range = v_.held;
    st_.size = v_.size;
    st_.fps = v_.fps;
    st_.read_bytes = v_.read_bytes;
  }
  mpv::Video v_;
  std::function<void()> no_sound_;  // cleared once the sound output was looked at
  bool pictured_ = false;           // see `Player::pictured`
  PlayerState st_;
};

}  // namespace

std::unique_ptr<Player> wrap(mpv::Video v) { return std::make_unique<MpvPlayer>(std::move(v)); }

std::unique_ptr<Player> wrap(mpv::Video v, std::function<void()> no_sound) {
  return std::make_unique<MpvPlayer>(std::move(v), std::move(no_sound));
}

}  // namespace tulvitv::app::watch
