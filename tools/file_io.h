// daxo tool - whole-file reads and crash-safe writes.
#ifndef DAXO_TOOLS_FILE_IO_H
#define DAXO_TOOLS_FILE_IO_H

#include <string>
#include <vector>

namespace daxo_tool {

// False with a message in *error when the file cannot be read.
bool read_file(const std::string& path, std::vector<unsigned char>* data, std::string* error);

// Writes to a temporary name beside `path`, then renames it into place, so a
// failed or interrupted run never leaves a partial output file behind.
bool write_file_atomic(const std::string& path, const void* data, size_t size, std::string* error);

// Creates every missing directory of `dir`.
bool make_directories(const std::string& dir, std::string* error);

}  // namespace daxo_tool

#endif
