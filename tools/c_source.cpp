// daxo tool - C source and header emission.
//
// Identifiers: a name that needs no change is used as it is, every other one
// carries a hash of its original spelling. Kept names never end in the hash
// pattern ("_" and eight lower-case hex digits), so a kept name and a changed
// one cannot meet, and two changed names meet only if their hashes do.
#include "tools/c_source.h"

#include <cstdint>
#include <cstdio>
#include <set>

#include "tools/daxo_file.h"

namespace daxo_tool {
namespace {

// C (up to C23) and C++ (up to C++20) keywords, alternative operator
// spellings, and names of the C library and POSIX that an image file is
// plausibly called; a const array of that name would fail to compile, or
// take the library function's place at link time.
const std::set<std::string>& refused_names() {
  // Built on the first call and then shared. Lookups are exact and case-sensitive, so "int" is
  // refused while "Int" passes.
  static const std::set<std::string> names = {
      // C
      "auto", "break", "case", "char", "const", "continue", "default", "do", "double", "else", "enum",
      "extern", "float", "for", "goto", "if", "inline", "int", "long", "register", "restrict", "return",
      "short", "signed", "sizeof", "static", "struct", "switch", "typedef", "union", "unsigned", "void",
      "volatile", "while", "alignas", "alignof", "bool", "constexpr", "false", "nullptr", "static_assert",
      "thread_local", "true", "typeof", "typeof_unqual",
      // C++
      "and", "and_eq", "asm", "bitand", "bitor", "catch", "char8_t", "char16_t", "char32_t", "class",
      "co_await", "co_return", "co_yield", "compl", "concept", "const_cast", "consteval", "constinit",
      "decltype", "delete", "dynamic_cast", "explicit", "export", "friend", "mutable", "namespace", "new",
      "noexcept", "not", "not_eq", "operator", "or", "or_eq", "private", "protected", "public",
      "reinterpret_cast", "requires", "static_cast", "template", "this", "throw", "try", "typeid",
      "typename", "using", "virtual", "wchar_t", "xor", "xor_eq",
      // the program, the library's macros and common functions
      "main", "NULL", "EOF", "errno", "assert", "offsetof", "stdin", "stdout", "stderr", "abort", "abs",
      "atexit", "calloc", "clock", "close", "cos", "div", "exit", "exp", "fabs", "floor", "free", "index",
      "kill", "link", "log", "malloc", "memcpy", "memset", "open", "pipe", "pow", "printf", "puts", "qsort",
      "raise", "rand", "random", "read", "realloc", "remove", "rename", "round", "select", "signal", "sin",
      "sleep", "sqrt", "stat", "strlen", "system", "tan", "time", "wait", "write", "y0", "y1", "yn", "j0",
      "j1", "jn"};
  return names;
}

// Plain ranges instead of std::isalnum, whose answer depends on the locale and which is undefined
// for negative char values. Bytes from 0x80 up, such as those of UTF-8 letters, fall outside the
// ranges whether char is signed or not.
bool is_alnum(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}

bool is_lower_hex(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); }

// "_" and eight lower-case hex digits at the end: the mark of a changed name.
bool ends_in_hash(const std::string& s) {
  // Nine characters is the shortest match, the mark alone. The size test also keeps the
  // subtraction from wrapping around. Upper-case digits do not count, because the suffixes are
  // printed with %08x.
  if (s.size() < 9 || s[s.size() - 9] != '_') return false;
  for (size_t i = s.size() - 8; i < s.size(); ++i) {
    if (!is_lower_hex(s[i])) return false;
  }
  return true;
}

// FNV-1a, 32 bits: stable across hosts, which the generated names must be.
uint32_t name_hash(const std::string& s) {
  uint32_t h = 2166136261u;
  // Taking each byte as unsigned char keeps the hash equal where plain char is signed; a
  // sign-extended byte would flip the upper bits of h as well. The multiplication is meant to wrap
  // modulo 2^32.
  for (unsigned char c : s) {
    h ^= c;
    h *= 16777619u;
  }
  return h;
}

std::string base_name(const std::string& path) {
  size_t slash = path.find_last_of('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

bool ends_with(const std::string& s, const std::string& tail) {
  // The length test comes first because the start position would wrap around for a string shorter
  // than the tail.
  return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}

std::string hex_bytes(const std::vector<unsigned char>& bytes) {
  std::string s;
  // Six characters per byte plus room for the row breaks. This is an estimate that saves
  // reallocations, not a limit: the break of a last, partly filled row is not counted.
  s.reserve(bytes.size() * 6 + bytes.size() / 12 * 3);
  char hex[8];
  for (size_t i = 0; i < bytes.size(); ++i) {
    if (i % 12 == 0) s += "\n ";
    // Six characters and the terminator, which fits the eight-byte buffer. The comma after the
    // last value is valid in a C and C++ initialiser list.
    std::snprintf(hex, sizeof hex, " 0x%02X,", bytes[i]);
    s += hex;
  }
  // Standard C and C++ have no zero-length arrays, so empty input gets one filler element. This
  // must agree with the dimension "1" that c_files picks in the same case.
  if (bytes.empty()) s += "\n  0";
  return s;
}

}  // namespace

// An empty result means the name can be used; otherwise the text tells of the first rule broken,
// so "9-a" is reported for its '-' and not for its digit. A name ending in the hash pattern passes
// here, which is why the generating functions test ends_in_hash separately.
std::string c_identifier_problem(const std::string& name) {
  if (name.empty()) return "the name is empty";
  for (char c : name) {
    if (!is_alnum(c) && c != '_') return "only ASCII letters, digits and '_' can make a C identifier";
  }
  if (name[0] >= '0' && name[0] <= '9') return "a C identifier cannot start with a digit";
  if (name[0] == '_') return "names starting with '_' are reserved to the compiler and its library";
  if (name.find("__") != std::string::npos) return "names containing \"__\" are reserved to the compiler";
  if (refused_names().count(name)) return "\"" + name + "\" is a keyword or a name of the C library";
  return "";
}

std::string c_identifier_for(const std::string& path) {
  std::string stem = base_name(path);
  // "dir/icon.c" gives "icon". A file called just ".c" keeps its name, as cutting it would leave
  // nothing to build from.
  if (ends_with(stem, ".c") && stem.size() > 2) stem.resize(stem.size() - 2);
  if (c_identifier_problem(stem).empty() && !ends_in_hash(stem)) return stem;

  std::string id;
  for (char c : stem) {
    if (is_alnum(c)) {
      id += c;
    } else if (!id.empty() && id.back() != '_') {
      // A run of other characters, '_' included, becomes one underscore, and leading ones are
      // dropped. The result therefore holds no "__" and does not start with '_': "a--b" becomes
      // "a_b".
      id += '_';
    }
  }
  while (!id.empty() && id.back() == '_') id.pop_back();
  // "3d-icon" has become "3d_icon" by now and turns into "daxo_3d_icon"; a stem without a single
  // letter or digit becomes "daxo".
  if (id.empty() || (id[0] >= '0' && id[0] <= '9')) id = id.empty() ? "daxo" : "daxo_" + id;
  char suffix[16];
  // The hash is taken over the stem, not the cleaned id, so "a-b" and "a.b", which both clean to
  // "a_b", get different suffixes. The suffix also turns a refused word into a usable one. Folders
  // are not part of the stem, so equal file names in different folders give equal identifiers.
  std::snprintf(suffix, sizeof suffix, "_%08x", static_cast<unsigned>(name_hash(stem)));
  return id + suffix;
}

// Unlike c_identifier_for, this keeps folders in the name and accepts common separators without
// adding a hash. Different stems can then give one identifier: "ui/icon" and "ui-icon" both become
// "ui_icon", and "2x" and "daxo/2x" both become "daxo_2x". Passing hashed as true adds the suffix
// that tells them apart.
std::string c_identifier_for_relative(const std::string& stem, bool hashed) {
  std::string id;
  bool plain = true;
  for (char c : stem) {
    if (is_alnum(c)) {
      id += c;
    } else if (c == '/' || c == '-' || c == '.' || c == '_' || c == ' ') {
      if (!id.empty() && id.back() != '_') id += '_';
    } else {
      // The character is dropped without an underscore, so "a+b" becomes "ab". Clearing plain
      // forces the hash, since the identifier no longer shows that something was lost.
      plain = false;
    }
  }
  while (!id.empty() && id.back() == '_') id.pop_back();
  if (!id.empty() && id[0] >= '0' && id[0] <= '9') id = "daxo_" + id;
  // The tests run on the finished id, after any "daxo_" prefix. An empty id fails
  // c_identifier_problem and so goes on to the fallback name below.
  if (plain && !hashed && c_identifier_problem(id).empty() && !ends_in_hash(id)) return id;
  if (id.empty()) id = "daxo";
  char suffix[16];
  std::snprintf(suffix, sizeof suffix, "_%08x", static_cast<unsigned>(name_hash(stem)));
  return id + suffix;
}

std::string c_header_path_for(const std::string& c_path) {
  // "out/icon.c" gives "out/icon.h". Other names get ".h" appended, "icon.cpp" becoming
  // "icon.cpp.h", and so does a bare ".c".
  if (ends_with(c_path, ".c") && base_name(c_path).size() > 2) return c_path.substr(0, c_path.size() - 2) + ".h";
  return c_path + ".h";
}

// The generated files include the descriptor type under this name. The text from asset_type_header
// spells it out again in its first comment, so a rename has to touch both.
const char kAssetTypeHeader[] = "daxo_asset.h";
const char kBatchHeader[] = "daxo_assets.h";

// The order of the struct's fields is bound to c_files, which initialises daxo_asset by position.
// Moving or inserting a field here means changing that initialiser too.
std::string asset_type_header() {
  return "/* daxo_asset.h - the descriptor of an image converted by the daxo tool.\n"
         "   Generated, the same text wherever it is written. */\n"
         "#ifndef DAXO_ASSET_TYPE_H\n#define DAXO_ASSET_TYPE_H\n\n"
         "#ifdef __cplusplus\nextern \"C\" {\n#endif\n\n"
         "typedef struct daxo_asset {\n"
         "  unsigned int width;\n"
         "  unsigned int height;\n"
         "  const char* format;         /* the format written: \"RGB565\", ..., \"RGB_PAL\" */\n"
         "  unsigned int type_code;     /* 1, 2: container; 4, 5: raw pixels; 2 and 5 with alpha */\n"
         "  unsigned int length;        /* bytes at data */\n"
         "  const unsigned char* data;  /* the type word, then the container or pixels; 4-byte aligned */\n"
         "} daxo_asset;\n"
         "\n#ifdef __cplusplus\n}\n#endif\n\n#endif\n";
}

std::string batch_header(const std::vector<std::string>& relative_headers) {
  std::string text = "/* Every image of this folder converted by daxo batch. */\n"
                     "#ifndef DAXO_BATCH_ASSETS_H\n#define DAXO_BATCH_ASSETS_H\n\n";
  // Paths are copied as given, in the order given. A quoted include is normally searched from the
  // including file's folder first, so they should be relative to where this header is written.
  for (const std::string& h : relative_headers) text += "#include \"" + h + "\"\n";
  return text + "\n#endif\n";
}

// The id is pasted unchecked into macros, the include guard and object names, so it must already
// satisfy c_identifier_problem.
CFiles c_files(const std::vector<unsigned char>& output, const std::string& id, const std::string& header_name,
               bool descriptor) {
  DaxoFile f = inspect_file(output);
  std::string format = f.kind == FileKind::kConvertedRaw ? f.raw_format : format_for_color_type(f.container.color_type);
  // This chooses the wording of the generated comments and nothing else; the bytes are emitted the
  // same way for both kinds.
  bool container = f.type_word.code <= 2;
  std::string size = std::to_string(output.size());
  std::string dim = output.empty() ? "1" : size;
  std::string summary = "daxo output: format " + format + ", " + std::to_string(f.type_word.width) + " x " +
                        std::to_string(f.type_word.height) + ", type code " + std::to_string(f.type_word.code) +
                        " (" + (container ? "container" : "raw pixels") + "), " + size + " bytes";
  // Both files get these declarations. The source needs them because a const object at namespace
  // scope has internal linkage in C++ unless it was declared extern before, and the source does
  // not include its own header.
  std::string declarations = "extern const unsigned int " + id + "_length;\n" +
                             "extern const unsigned char " + id + "[" + dim + "];\n";
  // Without a descriptor, type_include and definition are empty too, and the files do not depend
  // on daxo_asset.h. With one, the definition repeats the size as a literal, because C does not
  // accept the value of the _length variable in a static initialiser.
  if (descriptor) declarations += "extern const daxo_asset " + id + "_asset;\n";
  const std::string type_include = descriptor ? std::string("#include \"") + kAssetTypeHeader + "\"\n\n" : "";
  // Positional, not designated: C89 has no designated initialisers and C++
  // took them only in C++20.
  const std::string definition =
      descriptor ? "const daxo_asset " + id + "_asset = {" + std::to_string(f.type_word.width) + "u, " +
                       std::to_string(f.type_word.height) + "u, \"" + format + "\", " +
                       std::to_string(f.type_word.code) + "u, " + size + "u, " + id + "};\n"
                 : "";
  // C linkage lets the source be compiled as either language and used from the other.
  const std::string open_c = "#ifdef __cplusplus\nextern \"C\" {\n#endif\n\n";
  const std::string close_c = "\n#ifdef __cplusplus\n}\n#endif\n";

  CFiles files;
  std::string guard = "DAXO_ASSET_" + id + "_H";
  files.header = "/* " + summary + ".\n   " + id + " holds the type word, then the " +
                 (container ? "container" : "raw pixels") + "; its start is 4-byte aligned. */\n" +
                 "#ifndef " + guard + "\n#define " + guard + "\n\n" +
                 "#define " + id + "_WIDTH " + std::to_string(f.type_word.width) + "\n" +
                 "#define " + id + "_HEIGHT " + std::to_string(f.type_word.height) + "\n" +
                 "#define " + id + "_FORMAT \"" + format + "\"\n" +
                 "#define " + id + "_TYPE_CODE " + std::to_string(f.type_word.code) + "\n" +
                 "#define " + id + "_LENGTH " + size + "u\n\n" + type_include + open_c + declarations + close_c +
                 "\n#endif\n";

  // The row groups of a container are 4-byte aligned relative to the array's
  // start, so the hardware reads them aligned only if the array is.
  files.source = "/* " + summary + (header_name.empty() ? "" : "; declared in " + header_name) + ". */\n" +
                 "#ifndef DAXO_ALIGN4\n"
                 "#if defined(__cplusplus) && __cplusplus >= 201103L\n"
                 "#define DAXO_ALIGN4 alignas(4)\n"
                 "#elif defined(__STDC_VERSION__) && __STDC_VERSION__ >= 201112L\n"
                 "#define DAXO_ALIGN4 _Alignas(4)\n"
                 "#elif defined(__GNUC__)\n"
                 "#define DAXO_ALIGN4 __attribute__((aligned(4)))\n"
                 "#elif defined(_MSC_VER)\n"
                 "#define DAXO_ALIGN4 __declspec(align(4))\n"
                 "#else\n"
                 "#error \"define DAXO_ALIGN4 as this compiler's way to align an object to 4 bytes\"\n"
                 "#endif\n"
                 "#endif\n\n" + type_include +
                 open_c + declarations + "\n" + "const unsigned int " + id + "_length = " + size + "u;\n" +
                 "DAXO_ALIGN4 const unsigned char " + id + "[" + dim + "] = {" + hex_bytes(output) + "\n};\n" +
                 definition + close_c;
  // Nothing has been written to disk. The caller stores both texts, and the header belongs under
  // header_name, which the source mentions in its opening comment.
  return files;
}

}  // namespace daxo_tool
