// knitwalk: boots the game scene and runs the frame loop, in a window or headless.
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "platform/App.h"

int main(int argc, char** argv) { return kw::runApp(argc, argv); }
