// The watching screen's player interface over the built-in libmpv player.
#include <imgui.h>

#include "app/watch/watch.hpp"

namespace tulvitv::app::watch {

namespace {

class MpvPlayer final : public Player {
 public:
  explicit MpvPlayer(mpv::Video v) : v_(std::move(v)) { copy(); }

  mpv::Polled poll() override {
    mpv::Polled p = v_.poll();
    copy();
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
    v_.show(w, h, ppp, [&](mpv::TextureId id) {
      ImGui::GetWindowDrawList()->AddImage(reinterpret_cast<ImTextureID>(id), ImVec2(x, y),
                                           ImVec2(x + w, y + h));
    });
  }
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
  }
  mpv::Video v_;
  PlayerState st_;
};

}  // namespace

std::unique_ptr<Player> wrap(mpv::Video v) { return std::make_unique<MpvPlayer>(std::move(v)); }

}  // namespace tulvitv::app::watch
