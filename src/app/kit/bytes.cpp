/*
 * Maps addresses to views of bytes it does not own, in a static map built on first use; the
 * transparent comparison lets a lookup run without making a string.
 */
#include "app/kit/bytes.hpp"

#include <functional>
#include <map>

namespace tulvitv::app {
namespace {

std::map<std::string, std::string_view, std::less<>>& table() {
  static std::map<std::string, std::string_view, std::less<>> t;
  return t;
}

}  // namespace

void register_bytes(std::string address, std::string_view bytes) {
  table().insert_or_assign(std::move(address), bytes);
}

std::optional<std::string_view> registered_bytes(std::string_view address) {
  auto it = table().find(address);
  if (it == table().end()) return std::nullopt;
  return it->second;
}

}  // namespace tulvitv::app
