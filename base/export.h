// libdaxo - symbol visibility.
//
// The library is built with hidden visibility; only names marked DAXO_EXPORT
// reach the dynamic symbol table, so C, dlsym and FFI callers see exactly the
// documented surface and nothing else.
#ifndef DAXO_BASE_EXPORT_H
#define DAXO_BASE_EXPORT_H

#if defined(_WIN32)
#define DAXO_EXPORT __declspec(dllexport)
#else
#define DAXO_EXPORT __attribute__((visibility("default")))
#endif

#ifdef __cplusplus
#define DAXO_EXTERN_C_BEGIN extern "C" {
#define DAXO_EXTERN_C_END }
#else
#define DAXO_EXTERN_C_BEGIN
#define DAXO_EXTERN_C_END
#endif

#endif
