// fake_provider: serves a synthetic provider on 127.0.0.1 until stopped (Ctrl+C).
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "fake_provider.hpp"

namespace {

void usage() {
  std::fprintf(stderr,
               "usage: fake_provider [--port N] [--user U] [--pass P] [--channels N] [--categories N]\n"
               "                     [--films N] [--series N] [--guide-days N] [--name-bytes N]\n"
               "                     [--xmltv-gzip] [--status CODE] [--html] [--drop-after S] [--slow MS]\n"
               "                     [--auth0] [--expired] [--banned] [--stale-schedule] [--sports]\n"
               "                     [--max-connections N] [--logos] [--logo-slow MS]\n"
               "                     [--trickle MS [--trickle-bytes N]]\n"
               "  --trickle MS: list answers go out N bytes (1 by default) every MS ms\n");
}

// Signal handlers receive only the signal number, so they reach the server through this pointer.
// It does not own the server, which lives on the stack of `main`.
tulvitv::fake::Server* g_server = nullptr;

void on_signal(int) {
  if (g_server) g_server->stop();
}

}  // namespace

int main(int argc, char** argv) {
  tulvitv::fake::Config c;
  int port = 8080;
  for (int k = 1; k < argc; ++k) {
    std::string a = argv[k];
    // Takes the argument after the current option and moves the loop's `k` onto it, so it is not
    // read as an option itself: with `--port 9000` at k = 1 it returns argv[2], and the loop goes
    // on at 3. A missing value ends the program with status 2.
    auto value = [&]() -> const char* {
      if (k + 1 >= argc) {
        usage();
        std::exit(2);
      }
      return argv[++k];
    };
    // `atoi` reads leading digits and gives 0 when there are none: "12x" is 12, "abc" is 0.
    auto number = [&]() { return std::atoi(value()); };
    if (a == "--port") port = number();
    else if (a == "--user") c.username = value();
    else if (a == "--pass") c.password = value();
    else if (a == "--channels") c.channels = number();
    else if (a == "--categories") c.categories = number();
    else if (a == "--films") c.films = number();
    else if (a == "--series") c.series = number();
    else if (a == "--guide-days") c.guide_days = number();
    else if (a == "--name-bytes") c.name_bytes = number();
    else if (a == "--xmltv-gzip") c.xmltv_gzip = true;
    else if (a == "--status") c.status = number();
    else if (a == "--html") c.html = true;
    else if (a == "--drop-after") c.drop_after_s = number();
    else if (a == "--slow") c.slow_ms = number();
    else if (a == "--auth0") c.auth0 = true;
    else if (a == "--expired") c.expired = true;
    else if (a == "--banned") c.banned = true;
    else if (a == "--stale-schedule") c.stale_schedule = true;
    else if (a == "--sports") c.sports = true;
    else if (a == "--max-connections") c.max_connections = number();
    else if (a == "--logos") c.logos = true;
    else if (a == "--logo-slow") c.logo_slow_ms = number();
    else if (a == "--trickle") c.trickle_ms = number();
    else if (a == "--trickle-bytes") c.trickle_bytes = number();
    else {
      usage();
      return a == "--help" ? 0 : 2;
    }
  }
  // By default, writing to a connection the client has closed would kill the process with SIGPIPE;
  // ignored, the write fails with an error instead.
  std::signal(SIGPIPE, SIG_IGN);
  tulvitv::fake::Server server(c);
  // Set before the handlers are installed, so a signal they catch finds the server.
  g_server = &server;
  std::signal(SIGINT, on_signal);
  std::signal(SIGTERM, on_signal);
  std::printf("fake provider on http://127.0.0.1:%d  (user \"%s\")\n", port, c.username.c_str());
  // `run` blocks, and stdout is buffered when piped, so without this a waiting script would not
  // see the line.
  std::fflush(stdout);
  if (!server.run(port)) {
    std::fprintf(stderr, "fake_provider: cannot listen on 127.0.0.1:%d\n", port);
    return 1;
  }
  return 0;
}
