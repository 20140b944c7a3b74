// The extents pass: widens minX, maxX, minY, maxY of RunState over one Gerber file.
#pragma once

void analyseGerber(const char* path);  // pipeline
