// The per-file pipeline: from the aperture report to the last printed block.
#pragma once

void processFile(const char* path);
