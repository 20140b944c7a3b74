// The program entry: command line, run driver and the orderly termination.
#pragma once

int runMain(int argc, char** argv);
void handleArgument(const char* argument);  // one option or file pattern
[[noreturn]] void terminateRun();
[[noreturn]] void endRun();  // after the last argument: releases, "READY     ", exit 0
