// The host program's own C++ functions, with the names and parameter types
// of functions inside libdaxo. Were the library's internals in the global
// namespace, the static link would bind the library's calls to these (the
// image's checksum would then never match) or fail on a duplicate.
unsigned adler32_checksum(const unsigned char*, unsigned) { return 1; }
float approx_log2(float) { return 0.0f; }
