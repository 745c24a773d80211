// The channel menus' and the player's record entry, over the recorder.
#include "app/app.hpp"
#include "app/myrecs/myrecs.hpp"
#include "localrec/schedules.hpp"

namespace tulvitv::app::myrecs {

std::optional<std::string> record_show(App& app, const Gui& gui, const api::Item& channel,
                                       const api::Programme& programme, bool act) {
  if (!app.recorder) return std::nullopt;
  const bool adult = app.item_adult(api::Kind::Live, channel);
  auto account = app.account();
  if (!account) return std::nullopt;
  if (adult && !app.unlocked) return std::nullopt;
  auto label = localrec::guide_label(*app.recorder, programme.start * 1000, programme.stop * 1000);
  if (!label) return std::nullopt;
  if (act)
    app.toast(gui, localrec::record_programme(*app.recorder, *account, channel.id, channel.name, programme.title,
                                              programme.start * 1000, programme.stop * 1000, adult));
  return label;
}

}  // namespace tulvitv::app::myrecs
