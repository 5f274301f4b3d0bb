// Checks over what the encoder writes, built on the system zlib only: split a
// PNG into its chunks with every CRC verified, inflate the single deflate
// block that starts a row group of a container stream, and Adler-32.
//
// Like the other support oracles this header keeps <zlib.h> out, so tests that
// include libdaxo's own stream header can use it.
#ifndef DAXO_TESTS_SUPPORT_PNG_WRITER_CHECK_H
#define DAXO_TESTS_SUPPORT_PNG_WRITER_CHECK_H

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace png_writer_check {

struct Chunk {
  std::string type;
  std::vector<unsigned char> data;
};

// The chunks after the PNG signature, in file order. False (with a reason)
// for a bad signature, a chunk running past the end, a CRC that zlib's CRC-32
// does not confirm, bytes after IEND or a missing IEND.
bool split_chunks(const std::vector<unsigned char>& png, std::vector<Chunk>& chunks, std::string& why);

// Inflates one raw deflate block from the start of `data` and stops at its
// end whether or not it is the final block; whatever follows it (the zero
// fill before the next row group) is not read. False when zlib finds the data
// broken or the block does not end within `size` bytes.
bool inflate_first_block(const unsigned char* data, size_t size, std::vector<unsigned char>& out,
                         bool* final_block);

uint32_t adler32_of(const std::vector<unsigned char>& data);

}  // namespace png_writer_check

#endif
