// daxo tool - one conversion with the reasons and notes the commands print.
//
// The library does the conversion and every pixel option, by the options
// record; this file chooses what to hand it and words what it reports.
//
// A stored image given as input (a bare container, or one of the tool's own
// outputs) is handed over as a bare container: a container output loses its
// type word; a raw output's pixels are wrapped in a container of the same
// format, in the display's byte order as the service's containers hold them.
// Such a container converts exactly to its own format (its alpha decided by
// its type: the stored format is the image's own). Converted to another
// format, the service would read the stored pixels as if they were in PNG
// order, so the image is then rebuilt as the display shows it (an 8-bit PNG,
// rendered by the library) and converted from there. A raw RGB_PAL output
// holds indices without their palette and cannot be taken back.
#include "tools/conversion.h"

#include <cstring>

#include "convert/png2daxo.h"
#include "tools/c_source.h"
#include "tools/codec_calls.h"
#include "tools/daxo_file.h"
#include "tools/foreign_formats.h"
#include "tools/file_io.h"

namespace daxo_tool {

const char kNotAnImage[] = "not a PNG file, a daxo container or a converted output";
const char* const kFormatNames[7] = {"RGB565", "RGB565A", "RGB888", "RGB888A", "RGB_GREY", "RGB_GREY_A", "RGB_PAL"};

namespace {

bool has_alpha_channel(const std::string& format) {
  return format == "RGB565A" || format == "RGB888A" || format == "RGB_GREY_A" || format == "RGB_PAL";
}

bool any_transparent(const std::vector<unsigned char>& rgba) {
  for (size_t i = 3; i < rgba.size(); i += 4)
    if (rgba[i] != 255) return true;
  return false;
}

// A raw output's pixels as a bare container of the same format, written with
// the service's own container preset; the pixels stay in the display's byte
// order, as the service's containers hold them.
bool raw_as_container(const std::vector<unsigned char>& input, const DaxoFile& file, std::vector<unsigned char>* out,
                      std::string* failure) {
  if (file.raw_format == "RGB_PAL") {
    *failure = "a raw RGB_PAL output holds palette indices without the palette, so it cannot be converted "
               "again; convert the original image";
    return false;
  }
  unsigned color_type = 0, bit_depth = 0;
  format_mode(file.raw_format, &color_type, &bit_depth);
  unsigned code = encode_service_container(input.data() + 4, file.type_word.width, file.type_word.height, color_type,
                                           bit_depth, out);
  if (code) {
    *failure = "cannot read the raw output back: " + codec_text(code);
    return false;
  }
  return true;
}

// A container's image as the display shows it, rebuilt as an 8-bit PNG (RGB
// or grey, with alpha when the format has it or a pixel is transparent), for
// a conversion to another format: the service converts container pixels as
// if they were in PNG order, which they are not.
bool container_as_png(const std::vector<unsigned char>& container, std::vector<unsigned char>* out,
                      std::string* failure) {
  const DaxoFile f = inspect_file(container);
  const std::string format = format_for_color_type(f.container.color_type);
  if (format.empty()) {
    *failure = "the container holds color type " + std::to_string(f.container.color_type);
    return false;
  }
  const std::vector<unsigned char> converted = with_type_word(container, f.container);
  daxo_options options;
  daxo_options_init(&options);
  options.format = format.c_str();
  std::vector<unsigned char> rgba;
  unsigned w = 0, h = 0;
  const std::string problem = render_rgba(converted, options, {}, &rgba, &w, &h);
  if (!problem.empty()) {
    *failure = problem;
    return false;
  }
  const bool grey = format.compare(0, 8, "RGB_GREY") == 0;
  const bool alpha = (has_alpha_channel(format) && format != "RGB_PAL") || any_transparent(rgba);
  const unsigned channels = (grey ? 1 : 3) + (alpha ? 1 : 0);
  std::vector<unsigned char> pixels;
  pixels.reserve(size_t(w) * h * channels);
  for (size_t i = 0; i < rgba.size(); i += 4) {
    if (grey) {
      pixels.push_back(rgba[i]);
    } else {
      pixels.insert(pixels.end(), rgba.begin() + long(i), rgba.begin() + long(i) + 3);
    }
    if (alpha) pixels.push_back(rgba[i + 3]);
  }
  const unsigned code = encode_png(pixels.data(), w, h, grey ? (alpha ? 4 : 0) : (alpha ? 6 : 2), 8, out);
  if (code) {
    *failure = "cannot rebuild the image: " + codec_text(code);
    return false;
  }
  return true;
}

// The tool's own findings about a file the library refused, in front of the
// library's reason.
std::string failure_text(const std::vector<unsigned char>& input, const DaxoFile& file, const ServiceResult& r) {
  if (input.empty()) return std::string("empty file: ") + kNotAnImage;
  if (file.kind == FileKind::kUnknown) return not_an_image_text(input);
  std::string library = r.text;
  std::string detail;
  if (file.kind == FileKind::kPng && !file.png.problem.empty()) {
    detail = file.png.problem;
  } else if ((file.kind == FileKind::kContainer || file.kind == FileKind::kConvertedContainer) &&
             !file.container.problem.empty()) {
    detail = "corrupt container: " + file.container.problem;
  }
  if (detail.empty()) return library.empty() ? "the conversion failed (the library gave no reason)" : library;
  static const char kPrefix[] = "truncated or corrupt input: ";
  if (library.compare(0, sizeof kPrefix - 1, kPrefix) == 0) library.erase(0, sizeof kPrefix - 1);
  // The tool's finding says what is wrong; the codec's number stays beside it.
  const size_t number = library.rfind(" (error ");
  if (number != std::string::npos && library.back() == ')') return detail + library.substr(number);
  return library.empty() ? detail : detail + " (" + library + ")";
}

}  // namespace

std::string upper_case(std::string s) {
  for (char& c : s)
    if (c >= 'a' && c <= 'z') c = char(c - 'a' + 'A');
  return s;
}

std::string check_format_name(const std::string& name) {
  std::string upper = upper_case(name);
  for (const char* f : kFormatNames)
    if (upper == f) return "";
  return "unknown format name \"" + name +
         "\": expected RGB565, RGB565A, RGB888, RGB888A, RGB_GREY, RGB_GREY_A or RGB_PAL";
}

namespace {

// Why the format written differs from the one asked for, or why it is the
// one asked for where the input's type would have said otherwise; "" when
// there is nothing to explain. The library tells which rule chose; the
// input's own header tells, in the user's terms, what the rule saw.
std::string why_written(const Conversion& c, const std::string& asked, const DaxoFile& given, int32_t why) {
  const bool png = given.kind == FileKind::kPng;
  bool keyed = false;
  if (png && (given.png.color_type == 0 || given.png.color_type == 2))
    for (const PngChunk& chunk : given.png.chunks) keyed = keyed || chunk.type == "tRNS";
  const bool typed_alpha = png && (given.png.color_type == 3 || (given.png.color_type & 4) != 0 || keyed);
  if (c.format == asked + "A") {
    if (why == DAXO_WHY_ALPHA_BY_CONTENT)
      return keyed ? "the input's tRNS color key makes pixels transparent" : "the input has alpha: pixels are transparent";
    return png && given.png.color_type == 3 ? "the input is a palette image, which counts as having alpha"
           : keyed                          ? "the input's tRNS color key makes pixels transparent"
                                            : "the input has alpha";
  }
  if (asked == c.format + "A")
    return why == DAXO_WHY_ALPHA_BY_CONTENT ? "the input has no alpha: no pixel is transparent" : "the input has no alpha";
  if (c.format != asked) return "the library chose it for this input";
  if (why == DAXO_WHY_ALPHA_BY_CONTENT && typed_alpha && (asked == "RGB565" || asked == "RGB888"))
    return "no pixel is transparent, so no alpha channel (--alpha type would add one)";
  if (why == DAXO_WHY_QUANTIZED) return "quantized to " + std::to_string(c.palette_entries) + " colors";
  return "";
}

}  // namespace

Conversion convert_image(const std::vector<unsigned char>& input, const ConversionRequest& request) {
  Conversion c;
  const DaxoFile file = inspect_file(input);
  // PNG files and unknown data go to the library as they are; stored images
  // go as a bare container, which converts exactly to its own format.
  if (file.kind != FileKind::kPng && file.kind != FileKind::kUnknown && changes_pixels(request.pixel)) {
    c.failure = "--dither, --background, --premultiply and --quantize work on PNG input; this is a stored "
                "image, not a PNG file: convert the original image";
    return c;
  }
  std::vector<unsigned char> given = input;
  if (file.kind == FileKind::kConvertedContainer) {
    given.assign(input.begin() + 4, input.end());
  } else if (file.kind == FileKind::kConvertedRaw) {
    if (!raw_as_container(input, file, &given, &c.failure)) return c;
  }
  DaxoFile prepared = inspect_file(given);
  daxo_options options;
  fill_record(request.pixel, request.format.c_str(), request.force, request.raw, &options);
  // A stored image is already in its format: it converts as it is stored.
  if (prepared.kind != FileKind::kPng) {
    options.alpha = DAXO_ALPHA_BY_TYPE;
    options.grey = DAXO_GREY_SERVICE;
  }
  ServiceResult r = convert(given, options);
  if (r.output.empty()) {
    c.failure = failure_text(input, file, r) + pixel_failure_hint(given, request.format, request.pixel, r.reason);
    return c;
  }
  if (prepared.kind != FileKind::kPng && prepared.kind != FileKind::kUnknown) {
    const char* stored = format_for_color_type(prepared.container.color_type);
    if (std::string(stored) != r.report.format) {
      std::vector<unsigned char> png;
      if (!container_as_png(given, &png, &c.failure)) return c;
      given.swap(png);
      prepared = inspect_file(given);
      fill_record(request.pixel, request.format.c_str(), request.force, request.raw, &options);
      r = convert(given, options);
      if (r.output.empty()) {
        c.failure = failure_text(given, prepared, r);
        return c;
      }
    }
  }
  c.ok = true;
  c.output = std::move(r.output);
  c.width = r.report.width;
  c.height = r.report.height;
  c.kind = r.report.type_code >= 4 ? "raw pixels" : "container";
  c.format = r.report.format;
  c.palette_entries = r.report.palette_entries;
  // The palette file keeps the display's order, as the container does:
  // blue, green, red, alpha.
  for (size_t i = 0; i + 3 < r.palette.size(); i += 4)
    c.palette.insert(c.palette.end(), {r.palette[i + 2], r.palette[i + 1], r.palette[i], r.palette[i + 3]});
  c.why = why_written(c, upper_case(request.format), prepared, r.report.why);
  if (!has_alpha_channel(c.format) && !request.pixel.background) {
    std::vector<unsigned char> rgba;
    unsigned w = 0, h = 0;
    if (decode_rgba(given, &rgba, &w, &h) == 0 && any_transparent(rgba)) {
      c.warning = "the input has transparent pixels and " + c.format + " has no alpha: they come out opaque";
      if (c.format == "RGB_GREY") c.warning += " (RGB_GREY_A keeps them)";
      else if (request.force) c.warning += " (without --force the alpha format is chosen)";
    }
  }
  return c;
}

void add_conversion_options(ConversionRequest* request, std::vector<Option>* options) {
  Option format;
  format.names = {"-f", "--format"};
  format.value = Option::kRequired;
  format.value_name = "a format name";
  format.apply = [request](const std::string& v) {
    std::string problem = check_format_name(v);
    if (problem.empty()) request->format = upper_case(v);
    return problem;
  };
  options->push_back(format);
  options->push_back(flag({"--force"}, &request->force));
  options->push_back(flag({"--raw"}, &request->raw));
  Option emit;
  emit.names = {"--emit"};
  emit.value = Option::kRequired;
  emit.value_name = "bin or c";
  emit.apply = [request](const std::string& v) {
    if (v != "bin" && v != "c") return "--emit takes bin or c, not " + v;
    request->emit_c = v == "c";
    return std::string();
  };
  options->push_back(emit);
  options->push_back(flag({"--descriptor"}, &request->descriptor));
  add_pixel_options(&request->pixel, options);
}

std::string check_request(const ConversionRequest& request) {
  if (request.descriptor && !request.emit_c) return "--descriptor is for --emit c";
  std::string problem;
  check_pixel_options(request.pixel, request.format, request.raw, request.force, &problem);
  return problem;
}

std::string format_note(const Conversion& c) {
  return c.why.empty() ? c.format : c.format + " (" + c.format + ": " + c.why + ")";
}

namespace {

std::string c_path_for(const std::string& output_path) {
  return is_stdio(output_path) ? "daxo_image.c" : output_path;
}

bool writes_palette(const ConversionRequest& request) { return request.raw && request.format == "RGB_PAL"; }

}  // namespace

std::vector<std::string> companion_paths(const ConversionRequest& request, const std::string& output_path) {
  std::vector<std::string> paths;
  if (is_stdio(output_path)) return paths;
  if (request.emit_c) paths.push_back(c_header_path_for(output_path));
  if (writes_palette(request)) paths.push_back(output_path + ".pal");
  return paths;
}

std::string shared_header_path(const ConversionRequest& request, const std::string& output_path) {
  if (!request.emit_c || !request.descriptor || is_stdio(output_path)) return "";
  const size_t slash = output_path.find_last_of('/');
  return (slash == std::string::npos ? "" : output_path.substr(0, slash + 1)) + kAssetTypeHeader;
}

StoredFiles stored_bytes(const Conversion& c, const ConversionRequest& request, const std::string& output_path) {
  StoredFiles stored;
  const bool to_stdout = is_stdio(output_path);
  if (!c.palette.empty()) {
    if (to_stdout)
      stored.warning = "the palette of raw RGB_PAL indices is written beside an output file as OUT.pal, not to "
                       "standard output: the indices alone cannot be shown";
    else
      stored.beside.push_back({output_path + ".pal", c.palette});
  }
  if (!request.emit_c) {
    stored.bytes = c.output;
    return stored;
  }
  const std::string c_path = c_path_for(output_path);
  const std::string id = request.c_name.empty() ? c_identifier_for(c_path) : request.c_name;
  const std::string header_path = to_stdout ? "" : c_header_path_for(c_path);
  size_t slash = header_path.find_last_of('/');
  CFiles files = c_files(c.output, id, slash == std::string::npos ? header_path : header_path.substr(slash + 1),
                         request.descriptor);
  stored.bytes.assign(files.source.begin(), files.source.end());
  const std::string shared = shared_header_path(request, c_path);
  if (!to_stdout && !shared.empty()) {
    const std::string text = asset_type_header();
    stored.beside.push_back({shared, {text.begin(), text.end()}});
  }
  if (!to_stdout) stored.beside.push_back({header_path, {files.header.begin(), files.header.end()}});
  return stored;
}

}  // namespace daxo_tool
