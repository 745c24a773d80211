/*
 * Answers small questions for the settings pages without drawing: a provider's text, a length
 * limit on names, loading checks over the held catalogues and the default values. Nothing is
 * shared between the functions, and the reset changes only the profile in memory, so its caller
 * has to save it.
 */
#include "app/settings_ui/repair_rules.hpp"

namespace tulvitv::app::settings_ui {

std::string provider_line(const api::Account& a) {
  return a.username + "  \xC2\xB7  " + a.base();
}

bool clip_chars(std::string& text, size_t max) {
  size_t chars = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    if ((static_cast<unsigned char>(text[i]) & 0xC0) == 0x80) continue;  // continuation byte
    if (chars == max) {
      text.resize(i);
      return true;
    }
    ++chars;
  }
  return false;
}

// A catalogue that is not held counts as not loading.
bool any_loading(const CatalogState& st) {
  for (auto k : {api::Kind::Live, api::Kind::Movie, api::Kind::Series})
    if (const Catalog* c = st.catalog(k); c && c->loading) return true;
  return false;
}

bool live_reload_ok(const CatalogState& st) {
  const Catalog* c = st.catalog(api::Kind::Live);
  return !c || !c->loading;
}

void reset_defaults(store::Store& s) {
  s.live_format = "ts";
  s.buffer_mode = "standard";
  s.picture = "fit";
  s.speed = 1.0f;
  s.skip_secs = 10;
  s.rewind_mins = 30;
  s.passthrough = false;
  s.start_last_channel = false;
  s.audio_delay_ms = 0;
  s.audio_lang.clear();
  s.sub_lang.clear();
  s.rec_early_mins = 0;
  s.rec_late_mins = 0;
}

}  // namespace tulvitv::app::settings_ui
