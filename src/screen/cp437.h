// Code page 437 texts from UTF-8 literals, so that screen and banner texts can be
// written readably in the source.
#pragma once
#include <string>
#include <string_view>

std::string cp437(std::string_view utf8);  // characters outside code page 437 become '?'
