#pragma once
// Adult and kids verdicts over the loaded catalogues and the profile, and the two state changes
// that follow from them. They fail closed: what no loaded catalogue knows counts as adult.
// Every verdict is recomputed from the current state; none keeps anything.
#include <cstdint>
#include <string_view>

#include "app/catalog/catalog.hpp"
#include "store/store.hpp"

namespace tulvitv::app {

// Ids of the program's own rows ("__all", "__fav", …): never provider categories.
bool fixed_id(std::string_view id);

// Whether Kids mode may show the category: the user's barring beats the user's allowing, both
// beat the name rule, an adult category never passes, and an unnamed one stays hidden.
bool kids_cat(const Catalog* cat, const store::Store& s, api::Kind kind, std::string_view category_id);
// Whether a chosen group or category must be given up while adult content is locked.
bool group_adult(const Catalog* cat, std::string_view id);

// Whether the category counts as adult in the current mode (in Kids mode: not allowed for kids).
bool cat_adult(const CatalogState& st, const store::Store& s, api::Kind kind, std::string_view category_id);
// The same verdict for an item known only by its id; unknown ids are adult.
bool id_adult(const CatalogState& st, const store::Store& s, api::Kind kind, int64_t id);
// The item's own flag, else the verdict on its category; needs no catalogue entry for the item.
bool item_adult(const CatalogState& st, const store::Store& s, api::Kind kind, const api::Item& it);

// Takes the adult unlock back and drops the choices that are no longer allowed.
void lock(CatalogState& st, const store::Store& s);
// Switches Kids mode: stores the flag, clears the memo, locks, closes details, picks the live
// group and empties the film and series choices and every search text. The caller saves the
// profile right after and puts the Home screen up (both belong to the application object).
void set_kids(CatalogState& st, store::Store& s, bool on);

}  // namespace tulvitv::app
