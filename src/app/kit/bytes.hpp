#pragma once
// The toolkit's bytes loader: pictures carried inside the program, registered under fixed
// "bytes://…" addresses, which the screens draw like any picture address. UI thread only.
#include <optional>
#include <string>
#include <string_view>

namespace tulvitv::app {

// Registers (or replaces) the bytes under `address`; the bytes must outlive the process (they
// are embedded in the program).
void register_bytes(std::string address, std::string_view bytes);
// The registered bytes, or nothing.
std::optional<std::string_view> registered_bytes(std::string_view address);

}  // namespace tulvitv::app
