#pragma once
// A whole file read into memory, through the C library's streams: the C++
// streams would bring their locale machinery into the web page for nothing.
#include <cstdio>
#include <string>

namespace engine {

// Everything `file` has left to read. False when reading fails part way.
bool readAll(std::FILE* file, std::string& text);

// The file at `path`, bytes as they are. False when it can't be opened or
// read; `text` then holds what was read, if anything.
bool readFileText(const std::string& path, std::string& text);

}  // namespace engine
