#include <clocale>
#include <csignal>

#include "platform/env.hpp"
#include "tulvitv.hpp"

namespace tulvitv {

int desktop_main(int argc, char** argv) {
  (void)argc;
  (void)argv;
  // The player engine refuses to start under any other numeric locale, and a write to a closed
  // socket must come back as an error rather than end the process.
  std::setlocale(LC_NUMERIC, "C");
  std::signal(SIGPIPE, SIG_IGN);
  platform::set_env(platform::Env::capture());
  return 0;
}

}  // namespace tulvitv
