// Shared by the fuzz harnesses: program start state for every input, the program's
// exits turned into an exception, and one scratch directory for the input files.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "support/test_support.h"

// Exits arrive as ProgramExit (tests/support/test_support.h).
using FuzzExit = ProgramExit;

// RunState, the aperture and block tables, the screen, far heap limit, expanded
// memory and printer ports as at program start, with whatever an earlier input left
// allocated released; platformExit throws FuzzExit; no terminal, no printer device.
void resetRunForFuzz();

// Runs the program in-process (the program path is added); its exit code.
inline int runProgramForFuzz(const std::vector<std::string>& arguments) { return runInProcess(arguments); }

// A directory of this process, removed at exit.
const std::string& fuzzScratchDir();
void writeScratchFile(const std::string& path, const uint8_t* data, size_t size);
