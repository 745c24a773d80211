// Threads of the UI's background jobs.
#include "app/kit/job.hpp"

#include <system_error>

#include "platform/threads.hpp"

namespace tulvitv::app::kit {

bool detach(std::function<void()> body) {
  // A process thread like every other of ours: the exit path waits for it (boundedly) before any
  // static destructor runs.
  try {
    platform::start_thread(std::move(body));
    return true;
  } catch (const std::system_error&) {
    return false;
  }
}

}  // namespace tulvitv::app::kit
