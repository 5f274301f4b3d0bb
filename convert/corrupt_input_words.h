// libdaxo - what is wrong with a truncated or corrupt input, in words a
// user of the conversion understands, for each codec error a decode can end
// in. The reason text shows these words with the codec's number after them.
#ifndef DAXO_CONVERT_CORRUPT_INPUT_WORDS_H
#define DAXO_CONVERT_CORRUPT_INPUT_WORDS_H

namespace daxo {

// Read-only text for the life of the process; the codec's own text for a
// code that has no plainer words.
const char* corrupt_input_words(unsigned codec_error);

}  // namespace daxo

#endif
