// Threads of the UI's background jobs.
#include "app/kit/job.hpp"

#include <system_error>
#include <thread>

namespace tulvitv::app::kit {

bool detach(std::function<void()> body) {
  try {
    std::thread(std::move(body)).detach();
    return true;
  } catch (const std::system_error&) {
    return false;
  }
}

}  // namespace tulvitv::app::kit
