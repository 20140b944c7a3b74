// The boxed header line above each drawing, rendered with the built-in font.
#pragma once

void printBanner(const char* path);     // pipeline
void printBannerLine(const char* text); // code page 437 text, one banner line of 14 rows
