// Provider accounts: naming them, finding the current one, and moving the user's lists between
// the working set (top of the document) and the records where other providers' lists are parked.
#include <algorithm>
#include <array>
#include <utility>

#include "store/store.hpp"
#include "text.hpp"

namespace tulvitv::store {

namespace {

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
  for (const auto& partner : api::kPartners) {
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
  std::string host = text::ascii_lower(text::cut_at_any(text::after_scheme(trimmed), "/?:#"));
  if (host.starts_with("www.")) host.erase(0, 4);
  return host.empty() ? std::string("Provider") : host;
}

std::string server_port(const api::Account& a) {
  const std::string trimmed = text::trim_space(a.server);
  std::string_view hostport = text::cut_at_any(text::after_scheme(trimmed), "/?#");
  if (auto at = hostport.rfind('@'); at != std::string_view::npos) hostport.remove_prefix(at + 1);
  const auto colon = hostport.rfind(':');
  if (colon == std::string_view::npos) return {};
  std::string_view port = hostport.substr(colon + 1);
  if (port.empty() || port.size() > 5) return {};
  for (char c : port)
    if (c < '0' || c > '9') return {};
  return std::string(port);
}

bool same_login(const api::Account& a, const api::Account& b) {
  return a.username == b.username && text::iequals_ascii(api::base(a), api::base(b));
}

std::string Store::unique_name(std::string_view wanted, const api::Account& a,
                               std::optional<size_t> skip) const {
  auto taken = [&](std::string_view candidate) {
    for (size_t i = 0; i < providers.size(); ++i) {
      if (skip && *skip == i) continue;
      if (text::iequals_ascii(providers[i].name, candidate)) return true;
    }
    return false;
  };
  std::string base = text::trim_space(wanted);
  if (base.empty()) base = default_name(a);
  if (!taken(base)) return base;
  std::string with_user = base + " (" + a.username + ")";
  if (!taken(with_user)) return with_user;
  // The same user name on one host behind another port: the port tells the two apart, where a
  // plain number would not say which is which.
  if (const std::string port = server_port(a); !port.empty() && text::iequals_ascii(base, default_name(a))) {
    std::string with_port = base + ":" + port + " (" + a.username + ")";
    if (!taken(with_port)) return with_port;
  }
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
