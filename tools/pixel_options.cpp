// daxo tool - the pixel options: parsing, the checks that make a usage
// error, and the options record they fill.
#include "tools/pixel_options.h"

#include <cstdlib>

#include "codec/png_signature.h"
#include "convert/png2daxo.h"

namespace daxo_tool {

// Option table entries built here hold closures that write into one PixelOptions through raw
// pointers, so that struct has to stay alive and in place until parsing is done. Each closure
// checks only its own value. check_pixel_options then judges values against each other and against
// the format, and fill_record translates the result into the library's record without checking
// again, so it belongs after a successful check. Format names are compared through an uppercase
// copy, which lets the user type them in any case.
const char kPixelOptionsHelp[] =
    "  --dither diffusion|floyd-steinberg|ordered|none\n"
    "                how RGB565 and RGB565A drop the low bits: diffusion is the\n"
    "                library's own error diffusion (default; aimed at a panel that\n"
    "                fills the low bits with zeros), floyd-steinberg carries the\n"
    "                whole error toward what the panel shows, ordered uses an\n"
    "                unbiased 8 x 8 threshold pattern, none takes every pixel's\n"
    "                nearest shown value so flat colors stay flat\n"
    "  --expand replicate|zero\n"
    "                how the panel widens 5- and 6-bit channels: repeating the\n"
    "                high bits in the low ones (default, most controllers) or\n"
    "                zeros; dithering aims at what it shows, preview shows it\n"
    "  --alpha content|type\n"
    "                without --force, RGB565/RGB888 get alpha when a pixel is\n"
    "                transparent (content, default) or when the input's color\n"
    "                type has alpha, a palette or a color key (type, the\n"
    "                library's own switch)\n"
    "  --grey average|luma|service\n"
    "                the grey of RGB_GREY and RGB_GREY_A: (r + g + b) / 3\n"
    "                (average, default), 0.299 r + 0.587 g + 0.114 b (luma), or\n"
    "                as the library's service (RGB_GREY_A then takes red)\n"
    "  --background RRGGBB\n"
    "                flatten alpha onto this color (hex), for RGB565, RGB888,\n"
    "                RGB_GREY and RGB_PAL\n"
    "  --premultiply color times alpha, for the formats that keep alpha\n"
    "  --quantize[=N]\n"
    "                RGB_PAL of any image: a palette of at most N colors (2-256,\n"
    "                default 256) built for it\n"
    "  --swap        raw RGB565/RGB565A only: each 16-bit pixel value most\n"
    "                significant byte first, for panels that take big-endian data\n"
    "  --row-align N raw only: each row padded with zeros to a multiple of N\n"
    "                bytes (1-65536), for a display's line stride\n"
    "  --best        containers only: the smallest container the hardware reads\n"
    "                the same way (about 1 MB of pixels a second, against\n"
    "                10-150 MB without it)\n"
    "  with --raw -f RGB_PAL the palette is written beside OUT as OUT.pal: one\n"
    "  entry per index, 4 bytes each: blue, green, red, alpha\n";

namespace {

// The help text and the --row-align message spell this limit out as 65536, so all three have to
// change together.
constexpr uint32_t kMaxRowAlign = 65536;

// Changes ASCII letters only and ignores the locale; digits and underscores pass through, so
// "rgb_grey_a" becomes "RGB_GREY_A".
std::string upper(std::string s) {
  for (char& c : s)
    if (c >= 'a' && c <= 'z') c = char(c - 'a' + 'A');
  return s;
}

// Expects a name already passed through upper(); "rgb565" would not match.
bool is_rgb565_name(const std::string& name) { return name == "RGB565" || name == "RGB565A"; }

int hex_digit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Takes the text by value because a leading '#' is cut off before the length test. *rgb is written
// only on success, so a refused color leaves the earlier one in place.
bool parse_color(std::string text, uint32_t* rgb) {
  if (!text.empty() && text[0] == '#') text.erase(0, 1);
  if (text.size() != 6) return false;
  uint32_t value = 0;
  for (char c : text) {
    const int digit = hex_digit(c);
    if (digit < 0) return false;
    // Six digits of four bits fill 24 bits, so nothing is shifted out of the 32-bit value.
    // "FF8000" ends as 0xFF8000, red in the top byte of the three.
    value = value << 4 | uint32_t(digit);
  }
  *rgb = value;
  return true;
}

// An option whose value is one word of a table.
struct Word {
  const char* word;
  int32_t value;
};

// Builds an entry from a word table; the same list of words serves as the value name and as the
// text of the refusal, so a new word shows up in both.
Option choice(const char* name, std::vector<Word> words, int32_t* target) {
  std::string listed;
  // The first word gets no separator, the last " or ", those between a comma: three words read
  // "average, luma or service", two read "content or type".
  for (size_t i = 0; i < words.size(); ++i)
    listed += std::string(i == 0 ? "" : i + 1 == words.size() ? " or " : ", ") + words[i].word;
  Option o;
  o.names = {name};
  o.value = Option::kRequired;
  o.value_name = listed;
  // The table, the list and the pointers are captured by copy because the closure runs after this
  // function has returned. The name is copied as a pointer only, so it must be a literal or live
  // equally long.
  o.apply = [name, words, listed, target](const std::string& v) {
    for (const Word& w : words) {
      // Compares the text exactly, so case matters here, unlike in format names: "Luma" is
      // refused.
      if (v == w.word) {
        *target = w.value;
        return std::string();
      }
    }
    // No word matched, and the target still holds its previous value.
    return std::string(name) + " takes " + listed + ", not " + v;
  };
  return o;
}

}  // namespace

void add_layout_options(PixelOptions* o, std::vector<Option>* options) {
  options->push_back(flag({"--swap"}, &o->swap));
  Option align;
  align.names = {"--row-align"};
  align.value = Option::kRequired;
  align.value_name = "a number of bytes";
  align.apply = [o](const std::string& v) {
    char* end = nullptr;
    const long n = std::strtol(v.c_str(), &end, 10);
    // A number followed by other text, such as "16px", leaves *end on the 'p' and is refused.
    // strtol clamps an overflowing number to the limits of long, which the range test then
    // rejects, so the cast below cannot lose bits.
    if (v.empty() || !end || *end || n < 1 || n > long(kMaxRowAlign))
      return std::string("--row-align takes a number of bytes from 1 to 65536");
    o->row_align = uint32_t(n);
    return std::string();
  };
  options->push_back(align);
  options->push_back(choice("--expand", {{"replicate", DAXO_EXPAND_REPLICATE}, {"zero", DAXO_EXPAND_ZERO}}, &o->expand));
}

void add_pixel_options(PixelOptions* o, std::vector<Option>* options) {
  options->push_back(choice("--dither",
                            {{"diffusion", DAXO_DITHER_SERVICE},
                             {"floyd-steinberg", DAXO_DITHER_FLOYD_STEINBERG},
                             {"ordered", DAXO_DITHER_ORDERED},
                             {"none", DAXO_DITHER_NONE}},
                            &o->dither));
  options->push_back(choice("--alpha", {{"content", DAXO_ALPHA_BY_CONTENT}, {"type", DAXO_ALPHA_BY_TYPE}}, &o->alpha));
  options->push_back(choice(
      "--grey", {{"average", DAXO_GREY_AVERAGE}, {"luma", DAXO_GREY_LUMA}, {"service", DAXO_GREY_SERVICE}}, &o->grey));

  Option background;
  background.names = {"--background"};
  background.value = Option::kRequired;
  background.value_name = "a color as six hex digits, RRGGBB";
  // The color is stored before the flag is set, and a bad one returns before either changes. The
  // separate flag is needed because 000000 is a valid background and also the default of
  // background_rgb.
  background.apply = [o](const std::string& v) {
    if (!parse_color(v, &o->background_rgb))
      return std::string("--background needs a color as six hex digits, RRGGBB");
    o->background = true;
    return std::string();
  };
  options->push_back(background);
  options->push_back(flag({"--premultiply"}, &o->premultiply));

  // The number is optional, so it is taken only as --quantize=N.
  Option quantize;
  quantize.names = {"--quantize"};
  quantize.value = Option::kOptional;
  quantize.value_name = "N";
  quantize.apply = [o](const std::string& v) {
    o->quantize = true;
    // Reset first, so that a plain --quantize after --quantize=16 means 256 again.
    o->colors = 256;
    // Has to come before the number is parsed: strtol reads an empty text as 0, which the range
    // test would refuse.
    if (v.empty()) return std::string();
    char* end = nullptr;
    const long n = std::strtol(v.c_str(), &end, 10);
    if (!end || *end || n < 2 || n > 256) return std::string("--quantize=N takes a number of colors from 2 to 256");
    o->colors = unsigned(n);
    return std::string();
  };
  options->push_back(quantize);
  options->push_back(flag({"--best"}, &o->best));
  // Brings in --swap, --row-align and --expand; a command that calls this function must not also
  // call add_layout_options on the same table, or those entries appear twice.
  add_layout_options(o, options);
}

// The tests form one chain, so only the first conflict is reported, and *error is left untouched
// when there is none.
bool check_pixel_options(const PixelOptions& o, const std::string& format, bool raw, bool force,
                         std::string* error) {
  const std::string name = upper(format);
  const bool keeps_alpha = name == "RGB_GREY_A" || (force && (name == "RGB565A" || name == "RGB888A"));
  // Unforced RGB565 and RGB888 are left out because the library may still choose their alpha twin.
  // --premultiply therefore passes with plain RGB888 and is refused with forced RGB888.
  const bool never_alpha = name == "RGB_GREY" || (force && (name == "RGB565" || name == "RGB888"));
  // Both conditions must hold for --swap: raw RGB888 is refused just like an RGB565 container.
  // Further down, a row alignment of 1 is accepted for containers too, since it adds no padding.
  if (o.swap && (!raw || !is_rgb565_name(name))) {
    *error = "--swap is for raw RGB565 or RGB565A output (with --raw); a container keeps the hardware's order";
  } else if (o.best && raw) {
    *error = "--best makes a smaller container; raw output has none";
  } else if (o.row_align > 1 && !raw) {
    *error = "--row-align is for raw output (with --raw); a container's rows are the decoder's";
  } else if (o.dither != DAXO_DITHER_SERVICE && !is_rgb565_name(name)) {
    *error = "--dither applies to RGB565 and RGB565A only";
  } else if (o.quantize && name != "RGB_PAL") {
    *error = "--quantize builds the palette of RGB_PAL; add -f RGB_PAL";
  } else if (o.background && name != "RGB565" && name != "RGB888" && name != "RGB_GREY" && name != "RGB_PAL") {
    *error = "--background is for formats without alpha (RGB565, RGB888, RGB_GREY, RGB_PAL), not " + format;
  } else if (o.background && keeps_alpha) {
    *error = "--background flattens alpha away, but forced " + name + " keeps it";
  } else if (o.premultiply && never_alpha) {
    *error = "--premultiply is for formats that keep alpha, not " + (force ? "forced " + name : name);
  } else {
    return true;
  }
  return false;
}

// Looks at values, not at whether an option was typed: an explicit "--dither diffusion" equals the
// default and does not count. Grey, alpha, expansion and layout choices are not counted either.
bool changes_pixels(const PixelOptions& o) {
  return o.dither != DAXO_DITHER_SERVICE || o.background || o.quantize || o.premultiply;
}

void fill_record(const PixelOptions& o, const char* format, bool force, bool raw, daxo_options* r) {
  // Must come first: it initialises the record, and run later it could overwrite the fields set
  // below.
  daxo_options_init(r);
  r->format = format;
  r->force = force ? 1 : 0;
  r->compressed = raw ? 0 : 1;
  r->dither = o.dither;
  // The tool's defaults only where they change something, so the record
  // asks for no more than the service's own run wherever it can: alpha by
  // content decides only between unforced twins, and the average is what
  // the service takes for RGB_GREY anyway.
  const std::string name = upper(format);
  const bool twins = name == "RGB565" || name == "RGB565A" || name == "RGB888" || name == "RGB888A";
  // Unforced rgb888 passes the user's choice on, while forced RGB888 or RGB_PAL gets the by-type
  // value whatever --alpha said.
  r->alpha = twins && !force ? o.alpha : DAXO_ALPHA_BY_TYPE;
  // The whole || expression is the condition of the ?:. RGB_GREY_A passes any grey choice through,
  // RGB_GREY only luma, and the remaining formats get the service value.
  r->grey = name == "RGB_GREY_A" || (name == "RGB_GREY" && o.grey == DAXO_GREY_LUMA) ? o.grey : DAXO_GREY_SERVICE;
  r->expand = o.expand;
  r->has_background = o.background ? 1 : 0;
  r->background = o.background_rgb;
  r->premultiply = o.premultiply ? 1 : 0;
  // Two fields become one: 0 means no quantizing, which cannot clash with a count, as parsing
  // admits only 2 to 256. The default count of 256 alone requests nothing.
  r->quantize = o.quantize ? int32_t(o.colors) : 0;
  r->swap = o.swap ? 1 : 0;
  r->row_align = o.row_align;
  r->effort = o.best ? DAXO_EFFORT_BEST : DAXO_EFFORT_DEFAULT;
}

std::string pixel_failure_hint(const std::vector<unsigned char>& input, const std::string& format,
                               const PixelOptions& o, uint32_t reason) {
  // The hint is given only for a missing palette in RGB_PAL, and not when --quantize was already
  // used, since repeating it would not help. The returned text starts with "; " because it is
  // appended to the library's reason.
  if (reason != DAXO_REASON_NO_PALETTE || upper(format) != "RGB_PAL" || o.quantize) return "";
  // Only an image the library would take but for its palette: a too large
  // one has its size reason alone, a container has its own palette or none.
  if (!daxo::has_png_signature(input.data(), input.size())) return "";
  // The library's reason already says that a palette is missing.
  return "; add --quantize (or --quantize=N) to build a palette of at most N colors";
}

}  // namespace daxo_tool
