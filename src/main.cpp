/*
 * Passes the command line to desktop_main and returns its result as the exit status.
 */
#include "tulvitv.hpp"

int main(int argc, char** argv) { return tulvitv::desktop_main(argc, argv); }
