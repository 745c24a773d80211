// Provider accounts: naming them, finding the current one, and moving the user's lists between
// the working set (top of the document) and the records where other providers' lists are parked.
#include <algorithm>
#include <array>
#include <utility>

#include "platform/env.hpp"
#include "store/store.hpp"
#include "text.hpp"

namespace tulvitv::store {

namespace {

// The two partner services: the partner guide service and the second partner service. Their
// brand words (the first label in capitals) named providers in the older naming scheme.
struct Partner {
  std::string_view domain;
  std::string_view brand;
};
constexpr std::array<Partner, 2> kPartners{{{"moxu.tv", "MOXU"}, {"vexo.tv", "VEXO"}}};

char ascii_lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

std::string ascii_lower(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = ascii_lower(c);
  return out;
}

bool iequals_ascii(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (ascii_lower(a[i]) != ascii_lower(b[i])) return false;
  return true;
}

// Drops everything up to and including the first "://".
std::string_view after_scheme(std::string_view s) {
  auto at = s.find("://");
  return at == std::string_view::npos ? s : s.substr(at + 3);
}

std::string_view cut_at_any(std::string_view s, std::string_view stops) {
  auto at = s.find_first_of(stops);
  return at == std::string_view::npos ? s : s.substr(0, at);
}

// A fresh record for `a`: no parked lists.
Provider record_for(std::string name, const api::Account& a) {
  Provider p;
  p.name = std::move(name);
  p.account = a;
  return p;
}

// Whether `name` is in the older partner scheme for a record of user `user`: the brand word
// alone, "BRAND (user)", or that followed by a space and one or more ASCII digits.
bool old_partner_name(std::string_view name, std::string_view user) {
  for (const auto& partner : kPartners) {
    if (!name.starts_with(partner.brand)) continue;
    std::string_view rest = name.substr(partner.brand.size());
    if (rest.empty()) return true;
    std::string with_user = " (" + std::string(user) + ")";
    if (!rest.starts_with(with_user)) continue;
    rest.remove_prefix(with_user.size());
    if (rest.empty()) return true;
    if (rest.size() >= 2 && rest[0] == ' ' &&
        std::all_of(rest.begin() + 1, rest.end(), [](char c) { return c >= '0' && c <= '9'; }))
      return true;
  }
  return false;
}

}  // namespace

std::string default_name(const api::Account& a) {
  std::string trimmed = text::trim_space(a.server);
  std::string host = ascii_lower(cut_at_any(after_scheme(trimmed), "/?:#"));
  if (host.starts_with("www.")) host.erase(0, 4);
  return host.empty() ? std::string("Provider") : host;
}

bool same_login(const api::Account& a, const api::Account& b) {
  return a.username == b.username && iequals_ascii(api::base(a), api::base(b));
}

bool moxu_server(std::string_view server) {
  std::string trimmed = text::trim_space(server);
  std::string_view s = cut_at_any(after_scheme(trimmed), "#/?");
  if (auto at = s.rfind('@'); at != std::string_view::npos) s = s.substr(at + 1);
  std::string host = ascii_lower(cut_at_any(s, ":"));
  for (const auto& partner : kPartners) {
    if (host == partner.domain) return true;
    if (host.size() > partner.domain.size() && host.ends_with(partner.domain) &&
        host[host.size() - partner.domain.size() - 1] == '.')
      return true;
  }
  return false;
}

bool moxu_account(const api::Account& a) {
  // Set to anything, the empty text included, the variable makes every account a partner one.
  return moxu_server(a.server) || platform::env().unicode("KESTO_GUIDE_BASE").has_value();
}

std::string Store::unique_name(std::string_view wanted, const api::Account& a,
                               std::optional<size_t> skip) const {
  auto taken = [&](std::string_view candidate) {
    for (size_t i = 0; i < providers.size(); ++i) {
      if (skip && *skip == i) continue;
      if (iequals_ascii(providers[i].name, candidate)) return true;
    }
    return false;
  };
  std::string base = text::trim_space(wanted);
  if (base.empty()) base = default_name(a);
  if (!taken(base)) return base;
  std::string with_user = base + " (" + a.username + ")";
  if (!taken(with_user)) return with_user;
  // At most providers.size() candidates can be taken, so this ends.
  for (size_t n = 2;; ++n) {
    std::string numbered = with_user + " " + std::to_string(n);
    if (!taken(numbered)) return numbered;
  }
}

std::optional<size_t> Store::current_provider() const {
  if (!account) return std::nullopt;
  for (size_t i = 0; i < providers.size(); ++i)
    if (same_login(providers[i].account, *account)) return i;
  return std::nullopt;
}

void Store::swap_lists(Provider& p) {
  using std::swap;
  swap(favorites, p.favorites);
  swap(recent, p.recent);
  swap(resumes, p.resumes);
  swap(hidden, p.hidden);
  swap(reminders, p.reminders);
  swap(multiscreen, p.multiscreen);
  swap(shuffles, p.shuffles);
  swap(live_group, p.live_group);
  swap(live_channel, p.live_channel);
  swap(live_view, p.live_view);
}

void Store::stash() {
  if (auto cur = current_provider()) swap_lists(providers[*cur]);
}

void Store::sign_in(api::Account a) {
  stash();
  auto found = std::find_if(providers.begin(), providers.end(),
                            [&](const Provider& p) { return same_login(p.account, a); });
  if (found != providers.end()) {
    swap_lists(*found);
    // What the exchange took out of the working set (normally nothing after the stash) goes
    // with the old record; the stored login takes the new password and server text.
    *found = record_for(std::move(found->name), a);
  } else {
    providers.push_back(record_for(unique_name(default_name(a), a, std::nullopt), a));
  }
  account = std::move(a);
}

void Store::sign_out() {
  stash();
  if (auto cur = current_provider()) providers[*cur].account.password.clear();
  account.reset();
}

void Store::remove_provider(size_t pos) {
  if (pos >= providers.size()) return;
  std::optional<size_t> cur = current_provider();
  Provider removed = std::move(providers[pos]);
  providers.erase(providers.begin() + static_cast<std::ptrdiff_t>(pos));
  if (cur && *cur == pos) {
    // The current provider's working lists leave with its record.
    swap_lists(removed);
    account.reset();
  }
}

void Store::rename_provider(size_t pos, std::string_view wanted) {
  if (pos >= providers.size()) return;
  api::Account a = providers[pos].account;
  providers[pos].name = unique_name(wanted, a, pos);
}

void Store::adopt_account() {
  auto drop_vod = [](std::vector<Fav>& favs) {
    std::erase_if(favs, [](const Fav& f) { return !f.vod_id.empty(); });
  };
  drop_vod(favorites);
  for (auto& p : providers) drop_vod(p.favorites);

  if (!old_names_done) {
    for (size_t i = 0; i < providers.size(); ++i) {
      const Provider& p = providers[i];
      if (!moxu_server(p.account.server) || !old_partner_name(p.name, p.account.username)) continue;
      api::Account a = p.account;
      providers[i].name = unique_name(default_name(a), a, i);
    }
  }
  old_names_done = true;

  if (account && !current_provider())
    providers.push_back(record_for(unique_name(default_name(*account), *account, std::nullopt),
                                   *account));
}

}  // namespace tulvitv::store
