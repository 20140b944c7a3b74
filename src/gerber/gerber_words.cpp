// Word lookup. (to be written)
#include "gerber/gerber_words.h"
GerberWord findWord(const char*, char) { return {}; }
