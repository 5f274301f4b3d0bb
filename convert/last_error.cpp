// libdaxo - the calling thread's reason for its last conversion, as a stable
// code and an English sentence.
//
// One fixed record per thread, zero-initialised (reason 0, text ""), so it
// needs no constructor, no destructor and no allocation: the out-of-memory
// reason can always be told, and a thread that ends leaves nothing behind.
// Texts are composed by hand into the record (the library links no
// formatted output); a format name is shown cut to kShownNameBytes, with
// every byte outside printable ASCII, the quote and the backslash escaped,
// so the sentence is plain ASCII whatever the caller passed.
#include <string.h>

#include "codec/errors.h"
#include "convert/corrupt_input_words.h"
#include "convert/daxo_options.h"
#include "convert/driver_state.h"
#include "convert/last_error.h"
#include "convert/png2daxo.h"

namespace daxo {

namespace {

constexpr size_t kTextCapacity = 384;
constexpr size_t kShownNameBytes = 32;

struct LastError {
  uint32_t reason;
  char text[kTextCapacity];
};

thread_local LastError t_last;

// Appends to a terminated buffer, cutting what does not fit.
class Sentence {
 public:
  explicit Sentence(char* buffer) : p_(buffer), left_(kTextCapacity - 1) { *p_ = '\0'; }

  Sentence& add(const char* text) {
    while (*text) put(*text++);
    return *this;
  }

  Sentence& add(unsigned value) {
    char digits[10];
    size_t n = 0;
    do {
      digits[n++] = static_cast<char>('0' + value % 10);
      value /= 10;
    } while (value);
    while (n) put(digits[--n]);
    return *this;
  }

  Sentence& add_name(const char* name) {
    static const char kHex[] = "0123456789ABCDEF";
    size_t shown = 0;
    for (; name[shown] && shown < kShownNameBytes; ++shown) {
      const unsigned char c = static_cast<unsigned char>(name[shown]);
      if (c == '"' || c == '\\') {
        put('\\');
        put(static_cast<char>(c));
      } else if (c < 0x20 || c > 0x7E) {
        put('\\');
        put('x');
        put(kHex[c >> 4]);
        put(kHex[c & 15]);
      } else {
        put(static_cast<char>(c));
      }
    }
    if (name[shown]) add("...");
    return *this;
  }

  Sentence& add_codec_error(unsigned error) { return add("error ").add(error).add(": ").add(lodepng_error_text(error)); }

 private:
  void put(char c) {
    if (!left_) return;
    *p_++ = c;
    *p_ = '\0';
    --left_;
  }

  char* p_;
  size_t left_;
};

}  // namespace

void record_verdict(const Verdict& verdict, const char* given_name) {
  t_last.reason = verdict.reason;
  Sentence text(t_last.text);
  switch (verdict.reason) {
    case DAXO_REASON_NONE:
      break;
    case DAXO_REASON_UNKNOWN_FORMAT:
      text.add("unknown format name \"")
          .add_name(given_name)
          .add("\": expected RGB565, RGB565A, RGB888, RGB888A, RGB_GREY, RGB_GREY_A or RGB_PAL");
      break;
    case DAXO_REASON_TOO_LARGE:
      text.add("image of ")
          .add(verdict.width)
          .add(" x ")
          .add(verdict.height)
          .add(" pixels is too large: width and height must be below ")
          .add(kFramedSizeLimit);
      break;
    case DAXO_REASON_NOT_AN_IMAGE:
      text.add("not a PNG file or a daxo container");
      break;
    case DAXO_REASON_CORRUPT_INPUT:
      // A header that decodes to no pixels has no codec error number.
      text.add("truncated or corrupt input: ");
      if (verdict.detail) text.add(verdict.detail);
      else if (verdict.error) text.add(corrupt_input_words(verdict.error)).add(" (error ").add(verdict.error).add(")");
      else text.add("no image data");
      break;
    case DAXO_REASON_NO_PALETTE:
      text.add("RGB_PAL needs an image with a palette; this image has none");
      break;
    case DAXO_REASON_BAD_OPTIONS:
      text.add("invalid options: ").add(verdict.detail ? verdict.detail : "a field is out of range");
      break;
    case DAXO_REASON_OPTION_NOT_APPLY:
      text.add("option does not apply: ").add(verdict.detail ? verdict.detail : "not for this format");
      break;
    case DAXO_REASON_OUT_OF_MEMORY:
      text.add("out of memory");
      break;
    default:
      text.add("encoding failed: ");
      if (verdict.error) text.add_codec_error(verdict.error);
      else text.add("no output");
      break;
  }
}

}  // namespace daxo

using namespace daxo;

extern "C" uint32_t png2daxo_last_error(const char** text) {
  if (text) *text = t_last.text;
  return t_last.reason;
}
