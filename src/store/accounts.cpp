// Provider accounts: moving the user's lists between the working set and the parked records.
#include "store/store.hpp"

namespace tulvitv::store {

// STAND-IN until the provider-account operations land: the clean-up of a freshly read document
// does nothing yet.
void Store::adopt_account() {}

}  // namespace tulvitv::store
