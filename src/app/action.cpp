/*
 * Decides what a user action may do and applies the share of it that lives in the catalogue state.
 * The Kids check runs first, and a refusal returns before anything is written. Otherwise a group,
 * category or title choice is stored in `CatalogState`, and the result names the step left to the
 * caller. A refusal carries `Followup::None` just as a completed group choice does, so callers
 * tell them apart by `refused`.
 */
#include "app/action.hpp"

#include "app/catalog/rules.hpp"

namespace tulvitv::app {

bool req_adult(const CatalogState& st, const store::Store& s, const PlayReq& r) {
  return !kids_allows(r, [&](api::Kind k, int64_t id) { return id_adult(st, s, k, id); });
}

bool kids_refuses(const CatalogState& st, const store::Store& s, const Action& a) {
  if (!s.kids) return false;
  return std::visit(
      [&](const auto& v) -> bool {
        using T = std::decay_t<decltype(v)>;
        if constexpr (std::is_same_v<T, Action::OpenGroup>) {
          // Only "__all" skips the category lookup; "__fav" and "__recent" go through `cat_adult`
          // like a category id.
          return v.group != "__all" && cat_adult(st, s, api::Kind::Live, v.group);
        } else if constexpr (std::is_same_v<T, Action::ChooseCategory>) {
          return v.id != "__all" && v.id != "__new" && cat_adult(st, s, v.kind, v.id);
        } else if constexpr (std::is_same_v<T, Action::Play>) {
          return req_adult(st, s, v.req);
        } else if constexpr (std::is_same_v<T, Action::PlayQueue>) {
          // One adult request refuses the whole queue; an empty queue passes.
          for (const auto& r : v.reqs)
            if (req_adult(st, s, r)) return true;
          return false;
        } else if constexpr (std::is_same_v<T, Action::OpenDetails>) {
          return id_adult(st, s, v.kind, v.id);
        } else if constexpr (std::is_same_v<T, Action::StartShuffle>) {
          return id_adult(st, s, api::Kind::Series, v.series_id);
        } else if constexpr (std::is_same_v<T, Action::PlayOnTv>) {
          return id_adult(st, s, api::Kind::Live, v.channel_id);
        } else {
          // A new alternative without its own branch would also land here and be let through.
          return false;  // LeaveKids
        }
      },
      a.v);
}

Dispatched dispatch(CatalogState& st, const store::Store& s, const Action& a,
                    const std::optional<api::Account>& account, const DemoDetails* demo) {
  if (kids_refuses(st, s, a)) return {true, Followup::None};
  return std::visit(
      [&](const auto& v) -> Dispatched {
        using T = std::decay_t<decltype(v)>;
        if constexpr (std::is_same_v<T, Action::OpenGroup>) {
          st.live_group = v.group;
          st.live_channel.reset();  // the screen picks a channel of the new group again
          return {};
        } else if constexpr (std::is_same_v<T, Action::ChooseCategory>) {
          // One choice is kept per kind, so picking a film category leaves the series one alone.
          st.vod_category.insert_or_assign(v.kind, v.id);
          return {};
        } else if constexpr (std::is_same_v<T, Action::Play>) {
          // The request is not copied into the result; the caller takes it from the action.
          return {false, Followup::Play};
        } else if constexpr (std::is_same_v<T, Action::PlayQueue>) {
          return {false, Followup::PlayQueue};
        } else if constexpr (std::is_same_v<T, Action::OpenDetails>) {
          st.details_for = std::make_pair(v.kind, v.id);
          // Overwrites the season held for the title shown before.
          st.details_season = INT64_MIN;
          want_details(st, v.kind, v.id, account, demo);
          return {false, Followup::Details};
        } else if constexpr (std::is_same_v<T, Action::StartShuffle>) {
          return {false, Followup::Shuffle};
        } else if constexpr (std::is_same_v<T, Action::PlayOnTv>) {
          return {false, Followup::PlayOnTv};
        } else {
          // As in `kids_refuses`, an alternative without its own branch would end up here, and be
          // taken for leaving Kids mode.
          return {false, Followup::LeaveKids};
        }
      },
      a.v);
}

}  // namespace tulvitv::app
