// libdaxo web converter - converted bytes as a C source file and its header,
// written exactly as the daxo tool's `--emit c` writes them, so firmware
// builds the same array whichever of the two made it.
//
// Names follow the tool: a file name that is already a safe C identifier is
// kept, any other is made into one and carries "_" and eight hex digits of
// the FNV-1a hash of its UTF-8 spelling. Strings here hold one byte per
// character (the UTF-8 bytes), as the tool's std::string does.
(function (root, factory) {
  if (typeof module === 'object' && module.exports) module.exports = factory();
  else root.DaxoCSource = factory();
})(typeof self !== 'undefined' ? self : this, function () {
  'use strict';

  const REFUSED = new Set((
    // C
    'auto break case char const continue default do double else enum extern float for goto if inline int long ' +
    'register restrict return short signed sizeof static struct switch typedef union unsigned void volatile while ' +
    'alignas alignof bool constexpr false nullptr static_assert thread_local true typeof typeof_unqual ' +
    // C++
    'and and_eq asm bitand bitor catch char8_t char16_t char32_t class co_await co_return co_yield compl concept ' +
    'const_cast consteval constinit decltype delete dynamic_cast explicit export friend mutable namespace new ' +
    'noexcept not not_eq operator or or_eq private protected public reinterpret_cast requires static_cast template ' +
    'this throw try typeid typename using virtual wchar_t xor xor_eq ' +
    // the program, the library's macros and common functions
    'main NULL EOF errno assert offsetof stdin stdout stderr abort abs atexit calloc clock close cos div exit exp ' +
    'fabs floor free index kill link log malloc memcpy memset open pipe pow printf puts qsort raise rand random ' +
    'read realloc remove rename round select signal sin sleep sqrt stat strlen system tan time wait write y0 y1 ' +
    'yn j0 j1 jn').split(' '));

  const isAlnum = (c) => /^[A-Za-z0-9]$/.test(c);
  const isDigit = (c) => c >= '0' && c <= '9';

  function utf8Bytes(s) {
    return String.fromCharCode.apply(null, Array.from(new TextEncoder().encode(s)));
  }

  function endsInHash(s) {
    return s.length >= 9 && s[s.length - 9] === '_' && /^[0-9a-f]{8}$/.test(s.slice(-8));
  }

  function nameHash(s) {
    let h = 2166136261;
    for (let i = 0; i < s.length; ++i) {
      h ^= s.charCodeAt(i);
      h = Math.imul(h, 16777619) >>> 0;
    }
    return h >>> 0;
  }

  // Empty when the name is a safe identifier, otherwise why not.
  function identifierProblem(name) {
    if (name === '') return 'the name is empty';
    for (const c of name) {
      if (!isAlnum(c) && c !== '_') return "only ASCII letters, digits and '_' can make a C identifier";
    }
    if (isDigit(name[0])) return 'a C identifier cannot start with a digit';
    if (name[0] === '_') return "names starting with '_' are reserved to the compiler and its library";
    if (name.includes('__')) return 'names containing "__" are reserved to the compiler';
    if (REFUSED.has(name)) return '"' + name + '" is a keyword or a name of the C library';
    return '';
  }

  // The identifier for a C file name ("gradient.c" -> "gradient").
  function identifierFor(fileName) {
    let stem = utf8Bytes(fileName.slice(fileName.lastIndexOf('/') + 1));
    if (stem.endsWith('.c') && stem.length > 2) stem = stem.slice(0, -2);
    if (identifierProblem(stem) === '' && !endsInHash(stem)) return stem;
    let id = '';
    for (const c of stem) {
      if (isAlnum(c)) id += c;
      else if (id !== '' && !id.endsWith('_')) id += '_';
    }
    while (id.endsWith('_')) id = id.slice(0, -1);
    if (id === '' || isDigit(id[0])) id = id === '' ? 'daxo' : 'daxo_' + id;
    return id + '_' + nameHash(stem).toString(16).padStart(8, '0');
  }

  function hexBytes(bytes) {
    const parts = [];
    for (let i = 0; i < bytes.length; ++i) {
      if (i % 12 === 0) parts.push('\n ');
      parts.push(' 0x' + bytes[i].toString(16).toUpperCase().padStart(2, '0') + ',');
    }
    if (bytes.length === 0) parts.push('\n  0');
    return parts.join('');
  }

  // The type of the descriptor, shared by every image's files (daxo_asset.h).
  const ASSET_TYPE_HEADER = 'daxo_asset.h';
  function assetTypeHeader() {
    return '/* daxo_asset.h - the descriptor of an image converted by the daxo tool.\n' +
      '   Generated, the same text wherever it is written. */\n' +
      '#ifndef DAXO_ASSET_TYPE_H\n#define DAXO_ASSET_TYPE_H\n\n' +
      '#ifdef __cplusplus\nextern "C" {\n#endif\n\n' +
      'typedef struct daxo_asset {\n' +
      '  unsigned int width;\n' +
      '  unsigned int height;\n' +
      '  const char* format;         /* the format written: "RGB565", ..., "RGB_PAL" */\n' +
      '  unsigned int type_code;     /* 1, 2: container; 4, 5: raw pixels; 2 and 5 with alpha */\n' +
      '  unsigned int length;        /* bytes at data */\n' +
      '  const unsigned char* data;  /* the type word, then the container or pixels; 4-byte aligned */\n' +
      '} daxo_asset;\n' +
      '\n#ifdef __cplusplus\n}\n#endif\n\n#endif\n';
  }

  // report: { format, typeCode, width, height } of the output.
  // Returns { source, header } as the tool writes OUT.c and OUT.h; with
  // descriptor, both also carry a const daxo_asset ID_asset, initialised
  // positionally (C89 has no designated initialisers, C++ only from C++20).
  function cFiles(output, report, id, headerName, descriptor) {
    const container = report.typeCode <= 2;
    const size = String(output.length);
    const dim = output.length === 0 ? '1' : size;
    const what = container ? 'container' : 'raw pixels';
    const summary = 'daxo output: format ' + report.format + ', ' + report.width + ' x ' + report.height +
      ', type code ' + report.typeCode + ' (' + what + '), ' + size + ' bytes';
    const declarations = 'extern const unsigned int ' + id + '_length;\n' +
      'extern const unsigned char ' + id + '[' + dim + '];\n' +
      (descriptor ? 'extern const daxo_asset ' + id + '_asset;\n' : '');
    const typeInclude = descriptor ? '#include "' + ASSET_TYPE_HEADER + '"\n\n' : '';
    const definition = descriptor ? 'const daxo_asset ' + id + '_asset = {' + report.width + 'u, ' + report.height + 'u, "' +
      report.format + '", ' + report.typeCode + 'u, ' + size + 'u, ' + id + '};\n' : '';
    const openC = '#ifdef __cplusplus\nextern "C" {\n#endif\n\n';
    const closeC = '\n#ifdef __cplusplus\n}\n#endif\n';
    const guard = 'DAXO_ASSET_' + id + '_H';
    const header = '/* ' + summary + '.\n   ' + id + ' holds the type word, then the ' + what +
      '; its start is 4-byte aligned. */\n' +
      '#ifndef ' + guard + '\n#define ' + guard + '\n\n' +
      '#define ' + id + '_WIDTH ' + report.width + '\n' +
      '#define ' + id + '_HEIGHT ' + report.height + '\n' +
      '#define ' + id + '_FORMAT "' + report.format + '"\n' +
      '#define ' + id + '_TYPE_CODE ' + report.typeCode + '\n' +
      '#define ' + id + '_LENGTH ' + size + 'u\n\n' + typeInclude + openC + declarations + closeC + '\n#endif\n';
    const source = '/* ' + summary + (headerName ? '; declared in ' + headerName : '') + '. */\n' +
      '#ifndef DAXO_ALIGN4\n' +
      '#if defined(__cplusplus) && __cplusplus >= 201103L\n' +
      '#define DAXO_ALIGN4 alignas(4)\n' +
      '#elif defined(__STDC_VERSION__) && __STDC_VERSION__ >= 201112L\n' +
      '#define DAXO_ALIGN4 _Alignas(4)\n' +
      '#elif defined(__GNUC__)\n' +
      '#define DAXO_ALIGN4 __attribute__((aligned(4)))\n' +
      '#elif defined(_MSC_VER)\n' +
      '#define DAXO_ALIGN4 __declspec(align(4))\n' +
      '#else\n' +
      '#error "define DAXO_ALIGN4 as this compiler\'s way to align an object to 4 bytes"\n' +
      '#endif\n' +
      '#endif\n\n' + typeInclude +
      openC + declarations + '\n' + 'const unsigned int ' + id + '_length = ' + size + 'u;\n' +
      'DAXO_ALIGN4 const unsigned char ' + id + '[' + dim + '] = {' + hexBytes(output) + '\n};\n' + definition + closeC;
    return { source, header };
  }

  return { identifierFor, identifierProblem, cFiles, assetTypeHeader, ASSET_TYPE_HEADER };
});
