#pragma once

namespace tulvitv {

// The whole program: reads the command line, opens the window and runs until it closes.
// Returns the process exit code.
int desktop_main(int argc, char** argv);

}  // namespace tulvitv
