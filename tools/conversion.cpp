// daxo tool - one conversion with the reasons and notes the commands print.
//
// A converted output given as input is taken apart first: a container
// output loses its type word and converts as the bare container it holds; a
// raw output is rebuilt as a PNG of the pixels the display would show (8-bit
// channels, alpha only for the alpha formats, so the service's alpha switch
// sees what the raw data holds) and converts from there. A raw RGB_PAL output
// holds indices without their palette and cannot be rebuilt.
#include "tools/conversion.h"

#include "convert/png2daxo.h"
#include "tools/c_source.h"
#include "tools/codec_calls.h"
#include "tools/daxo_file.h"
#include "tools/display_pixels.h"

namespace daxo_tool {

const char kNotAnImage[] = "not a PNG file, a daxo container or a converted output";

namespace {

const char* const kFormats[] = {"RGB565", "RGB565A", "RGB888", "RGB888A", "RGB_GREY", "RGB_GREY_A", "RGB_PAL"};

bool has_alpha_channel(const std::string& format) {
  return format == "RGB565A" || format == "RGB888A" || format == "RGB_GREY_A" || format == "RGB_PAL";
}

bool any_transparent(const std::vector<unsigned char>& rgba) {
  for (size_t i = 3; i < rgba.size(); i += 4)
    if (rgba[i] != 255) return true;
  return false;
}

// The input the service is given for what the file holds, or a failure.
bool service_input(const std::vector<unsigned char>& input, const DaxoFile& file, std::vector<unsigned char>* out,
                   std::string* failure) {
  if (file.kind == FileKind::kConvertedContainer) {
    out->assign(input.begin() + 4, input.end());
    return true;
  }
  if (file.kind != FileKind::kConvertedRaw) {
    *out = input;
    return true;
  }
  if (file.raw_format == "RGB_PAL") {
    *failure = "a raw RGB_PAL output holds palette indices without the palette, so it cannot be converted "
               "again; convert the original image";
    return false;
  }
  unsigned w = file.type_word.width, h = file.type_word.height;
  std::vector<unsigned char> rgba;
  hardware_to_rgba(input.data() + 4, size_t(w) * h, file.raw_format, nullptr, 0, &rgba);
  bool grey = file.raw_format.compare(0, 8, "RGB_GREY") == 0;
  bool alpha = has_alpha_channel(file.raw_format);
  unsigned channels = (grey ? 1 : 3) + (alpha ? 1 : 0);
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
  unsigned color_type = grey ? (alpha ? 4 : 0) : (alpha ? 6 : 2);
  unsigned code = encode_png(pixels.data(), w, h, color_type, 8, out);
  if (code) {
    *failure = "cannot rebuild the raw output as an image: " + codec_text(code);
    return false;
  }
  return true;
}

// The tool's own findings about a file the library refused, in front of the
// library's reason.
std::string failure_text(const std::vector<unsigned char>& input, const DaxoFile& file, const ServiceResult& r) {
  if (input.empty()) return std::string("empty file: ") + kNotAnImage;
  if (file.kind == FileKind::kUnknown) return kNotAnImage;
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
  for (const char* f : kFormats)
    if (upper == f) return "";
  return "unknown format name \"" + name +
         "\": expected RGB565, RGB565A, RGB888, RGB888A, RGB_GREY, RGB_GREY_A or RGB_PAL";
}

Conversion convert_image(const std::vector<unsigned char>& input, const ConversionRequest& request) {
  Conversion c;
  DaxoFile file = inspect_file(input);
  std::vector<unsigned char> given;
  if (!service_input(input, file, &given, &c.failure)) return c;
  ServiceResult r = convert(given, request.format, request.force, request.raw);
  if (r.output.empty()) {
    c.failure = failure_text(input, file, r);
    return c;
  }
  c.ok = true;
  c.output = std::move(r.output);
  DaxoFile written = inspect_file(c.output);
  c.width = written.type_word.width;
  c.height = written.type_word.height;
  c.kind = written.kind == FileKind::kConvertedRaw ? "raw pixels" : "container";
  c.format = written.kind == FileKind::kConvertedRaw ? written.raw_format
                                                     : format_for_color_type(written.container.color_type);
  std::string asked = upper_case(request.format);
  if (c.format == asked + "A") {
    c.why = (file.kind == FileKind::kPng && file.png.color_type == 3)
                ? "the input is a palette image, which counts as having alpha"
                : "the input has alpha";
  } else if (asked == c.format + "A") {
    c.why = "the input has no alpha";
  } else if (c.format != asked) {
    c.why = "the library chose it for this input";
  }
  if (!has_alpha_channel(c.format)) {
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
}

std::string format_note(const Conversion& c) {
  return c.why.empty() ? c.format : c.format + " (" + c.format + ": " + c.why + ")";
}

std::vector<unsigned char> stored_bytes(const Conversion& c, const ConversionRequest& request,
                                        const std::string& output_path) {
  if (!request.emit_c) return c.output;
  std::string comment = "daxo output: format " + c.format + ", " + std::to_string(c.width) + " x " +
                        std::to_string(c.height) + ", " + c.kind + ", " + std::to_string(c.output.size()) +
                        " bytes";
  std::string text = c_source(c.output, c_identifier_for(output_path == "-" ? "daxo_image.c" : output_path), comment);
  return std::vector<unsigned char>(text.begin(), text.end());
}

}  // namespace daxo_tool
