// The gerberplot program.
#include "run/run_driver.h"

int main(int argc, char** argv) { return runMain(argc, argv); }
