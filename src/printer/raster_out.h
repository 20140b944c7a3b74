// The PCL raster stream: its shared sequences and the transmission of resident blocks.
#pragma once

inline constexpr const char* rasterStartSequence = "\x1b*t300R\x1b*r0A";
inline constexpr const char* pageEndSequence = "\x1b*rB\f";
inline constexpr const char* fileEndSequence = "\x1b*rB\n\r";  // end of file without eject

void printResidentBlocks();  // pipeline, end of every pass
