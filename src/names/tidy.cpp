// Tidying a whole live list: country prefixes per category, casing, local stations and the
// collisions that make a stripped prefix come back.
#include "names/names.hpp"

#include <algorithm>
#include <mutex>
#include <unordered_map>

#include "api/bigmem.hpp"
#include "names/chars.hpp"
#include "names/spread.hpp"

namespace tulvitv::names {

namespace tidying {

std::string_view rest(const Name& n) {
  if (!n.country) return n.text;
  return std::string_view(n.text).substr(n.country->first);
}

}  // namespace tidying

namespace {

bool has_ascii_lower(std::string_view s) {
  for (char c : s)
    if (c >= 'a' && c <= 'z') return true;
  return false;
}

bool only_space(std::string_view s) {
  for (size_t i = 0; i < s.size();)
    if (!chars::space(text::next_cp(s, i))) return false;
  return true;
}

}  // namespace

void tidy(std::span<api::Item> items) {
  using tidying::Cat;
  using tidying::Name;
  const size_t n = items.size();
  if (n == 0) return;

  // Mend every name and find its country code.
  // The per-name work (mending, the country code, prefix stripping and the station look-up) is spread over the cores; each
  // position is written by one thread only, so the result is the same as on one thread.
  constexpr size_t kGrain = 4096;
  api::BigVector<Name> names(n);
  spread(n, kGrain, [&](size_t b, size_t e) {
    for (size_t i = b; i < e; ++i) {
      names[i].text = mend(items[i].name);
      names[i].country = country(names[i].text);
    }
  });

  // Count coded names per category.
  TextMap<Cat> cats;
  cats.reserve(64);
  api::BigVector<Cat*> cat_of(n);
  for (size_t i = 0; i < n; ++i) {
    Cat& c = cats[items[i].category_id];
    cat_of[i] = &c;  // node-based map: the pointer stays valid as the map grows
    ++c.items;
    if (const auto& code = names[i].country) {
      ++c.coded;
      if (c.code && *c.code != code->second) c.mixed = true;
      c.code = code->second;
    }
  }

  // A prefix is stripped where at least a third of the category carries one and all the
  // same one; the rest is recased unless the provider already wrote it in mixed case.
  api::BigVector<std::string> shown(n);
  api::BigVector<char> strip(n);
  spread(n, kGrain, [&](size_t b, size_t e) {
    for (size_t i = b; i < e; ++i) {
      const Name& nm = names[i];
      const Cat& c = *cat_of[i];
      strip[i] = nm.country && !c.mixed && c.coded * 3 >= c.items;
      std::string_view r = tidying::rest(nm);
      std::string body = has_ascii_lower(r) ? std::string(r) : recase(r);
      if (strip[i] || !nm.country) shown[i] = std::move(body);
      else shown[i] = nm.text.substr(0, nm.country->first) + body;
    }
  });

  // Local stations take the list's standard name; equal names with different quality words
  // keep their quality words so that they can be told apart.
  {
    struct Local { std::string quality; bool differ = false; };
    // The stations found, in list order: few in most lists, so kept apart rather than one slot
    // per channel.
    struct Hit {
      size_t i;
      std::string name, quality;
    };
    std::mutex m;
    std::vector<std::pair<size_t, std::vector<Hit>>> found;  // (first position of a range, its hits)
    spread(n, kGrain, [&](size_t b, size_t e) {
      std::vector<Hit> mine;
      for (size_t i = b; i < e; ++i)
        if (auto hit = local(names[i].text)) mine.push_back({i, std::move(hit->first), std::move(hit->second)});
      std::lock_guard lk(m);
      found.emplace_back(b, std::move(mine));
    });
    std::sort(found.begin(), found.end(), [](const auto& x, const auto& y) { return x.first < y.first; });
    TextMap<Local> groups;
    for (auto& [first, hits] : found)
      for (Hit& hit : hits) {
        size_t i = hit.i;
        shown[i] = std::move(hit.name);
        strip[i] = false;
        auto [g, fresh] = groups.try_emplace(shown[i], Local{hit.quality});
        if (!fresh && g->second.quality != hit.quality) g->second.differ = true;
      }
    for (const auto& [first, hits] : found)
      for (const Hit& hit : hits) {
        if (hit.quality.empty()) continue;
        if (groups.find(shown[hit.i])->second.differ) shown[hit.i].append(" ").append(hit.quality);
      }
  }

  // A stripped foreign prefix comes back where the bare name would collide with another
  // channel's name; a group of only stripped foreign names stays bare.
  {
    auto abroad = [&](size_t i) {
      return strip[i] && names[i].country->second != "us" && names[i].country->second != "usa";
    };
    bool any_abroad = false;
    for (size_t i = 0; i < n && !any_abroad; ++i) any_abroad = abroad(i);
    if (any_abroad) {
      // Lower-case keys of every name, made on all cores. The keys are then dealt into shards by
      // their hash; each shard, on its own thread, finds which of its stripped foreign names an
      // item that is not one shares. Which names collide does not depend on the order they are
      // met in, so the shards give what one pass over the list gives.
      const size_t kShards = n < kGrain ? 1 : 64;  // a short list stays on one thread
      api::BigVector<std::string> keys(n);
      api::BigVector<uint8_t> shard_of(n);
      api::BigVector<char> is_abroad(n);
      spread(n, kGrain, [&](size_t b, size_t e) {
        for (size_t i = b; i < e; ++i) {
          keys[i] = chars::lower(shown[i]);
          shard_of[i] = static_cast<uint8_t>((TextHash{}(keys[i]) >> 7) % kShards);
          is_abroad[i] = abroad(i);
        }
      });
      // Each shard's positions, in list order.
      std::vector<uint32_t> start(kShards + 1);
      for (size_t i = 0; i < n; ++i) ++start[shard_of[i] + 1];
      for (size_t k = 0; k < kShards; ++k) start[k + 1] += start[k];
      api::BigVector<uint32_t> order(n);
      {
        std::vector<uint32_t> at(start.begin(), start.end() - 1);
        for (size_t i = 0; i < n; ++i) order[at[shard_of[i]]++] = static_cast<uint32_t>(i);
      }
      api::BigVector<char> back(n);  // the prefix comes back
      spread_tasks(kShards, [&](size_t shard) {
        std::span<const uint32_t> mine(order.data() + start[shard], start[shard + 1] - start[shard]);
        std::unordered_map<std::string_view, char> foreign;  // views into `keys`
        for (uint32_t i : mine)
          if (is_abroad[i]) foreign.try_emplace(keys[i], 0);
        if (foreign.empty()) return;
        for (uint32_t i : mine)
          if (!is_abroad[i])
            if (auto it = foreign.find(keys[i]); it != foreign.end()) it->second = 1;
        for (uint32_t i : mine)
          if (is_abroad[i]) back[i] = foreign.find(keys[i])->second;
      });
      spread(n, kGrain, [&](size_t b, size_t e) {
        for (size_t i = b; i < e; ++i)
          if (back[i]) shown[i] = names[i].text.substr(0, names[i].country->first) + shown[i];
      });
    }
  }

  // Write back; a name that tidies to nothing keeps the provider's.
  for (size_t i = 0; i < n; ++i) {
    api::Item& it = items[i];
    it.provider_name = std::move(it.name);
    // A name that tidies to itself shares the provider's text rather than holding a second copy.
    if (shown[i].empty() || only_space(shown[i]) || shown[i] == it.provider_name) it.name = it.provider_name;
    else it.name = api::SharedText::compact(shown[i]);
  }
}

void shown(std::span<api::Item> items, bool tidied) {
  if (tidied) {
    for (const api::Item& it : items)
      if (!it.provider_name.empty()) return;
    tidy(items);
    return;
  }
  for (api::Item& it : items) {
    if (it.provider_name.empty()) continue;
    it.name = std::move(it.provider_name);
    it.provider_name.clear();
  }
}

}  // namespace tulvitv::names
