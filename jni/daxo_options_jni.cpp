// libdaxo - the Java binding of the options record: Daxo.convert,
// Daxo.palette and Daxo.render with a DaxoOptions run daxo_convert,
// daxo_palette and daxo_render_rgba, which take no lock and touch no
// process-wide variable, and throw DaxoException with the reason otherwise.
//
// The record crosses as the format string and an int array of the other
// fields in the C record's order (DaxoOptions.fields), so the binding reads
// no Java field. Rendered pixels go back as 0xAARRGGBB ints, row after row,
// the size in a two-int array. Every JNI call that can fail is checked; on a
// failure of the VM its pending exception is left for the caller.
#include <jni.h>
#include <stdint.h>
#include <stdlib.h>

#include "convert/daxo_options.h"
#include "convert/png2daxo.h"
#include "jni/jni_support.h"

using namespace daxo;

namespace {

constexpr jsize kFields = 13;

// The record from the format's characters (pinned by the caller) and the
// fields; false with the VM's exception pending.
bool read_fields(JNIEnv* env, jintArray fields, const char* format, daxo_options* options) {
  daxo_options_init(options);
  options->format = format;
  jint f[kFields] = {0};
  if (env->GetArrayLength(fields) != kFields) {
    // Only DaxoOptions makes the array; another length is a binding fault.
    jclass type = env->FindClass("java/lang/IllegalArgumentException");
    if (type) env->ThrowNew(type, "the options array has the wrong length");
    return false;
  }
  env->GetIntArrayRegion(fields, 0, kFields, f);
  if (env->ExceptionCheck()) return false;
  options->force = f[0];
  options->compressed = f[1];
  options->dither = f[2];
  options->alpha = f[3];
  options->grey = f[4];
  options->has_background = f[5];
  options->background = static_cast<uint32_t>(f[6]);
  options->premultiply = f[7];
  options->quantize = f[8];
  options->swap = f[9];
  options->row_align = static_cast<uint32_t>(f[10]);
  options->expand = f[11];
  options->effort = f[12];
  return true;
}

// The pinned input array and format of one call, released on every path.
class Pinned {
 public:
  Pinned(JNIEnv* env, jbyteArray input, jstring format) : env_(env), input_(input), format_(format) {
    ok_ = pin_input(env, input, &elements_, &count_);
    if (ok_) count_ = static_cast<uint32_t>(env->GetArrayLength(input));
    if (ok_ && !elements_) count_ = 0;
    if (ok_) {
      name_ = env->GetStringUTFChars(format, nullptr);
      ok_ = name_ != nullptr;
    }
  }
  ~Pinned() {
    unpin_input(env_, input_, elements_);
    if (name_) env_->ReleaseStringUTFChars(format_, name_);
  }
  Pinned(const Pinned&) = delete;
  Pinned& operator=(const Pinned&) = delete;

  bool ok() const { return ok_; }
  const unsigned char* bytes() const { return reinterpret_cast<const unsigned char*>(elements_); }
  uint32_t count() const { return count_; }
  const char* name() const { return name_; }

 private:
  JNIEnv* env_;
  jbyteArray input_;
  jstring format_;
  jbyte* elements_ = nullptr;
  uint32_t count_ = 0;
  const char* name_ = nullptr;
  bool ok_ = false;
};

// Throws the calling thread's reason for the call that just failed.
void throw_last(JNIEnv* env) {
  const char* text = nullptr;
  const uint32_t reason = png2daxo_last_error(&text);
  throw_reason(env, reason, text);
}

}  // namespace

extern "C" JNIEXPORT jbyteArray JNICALL Java_com_norlu_daxo_Daxo_nativeConvertOptions(JNIEnv* env, jclass,
                                                                                    jbyteArray input,
                                                                                    jstring format,
                                                                                    jintArray fields,
                                                                                    jintArray report,
                                                                                    jobjectArray written) {
  // Daxo.convert refuses null arguments before it gets here; report and
  // written are both null, or an int[5] and a String[1] for the report.
  Pinned pinned(env, input, format);
  daxo_options options;
  if (!pinned.ok() || !read_fields(env, fields, pinned.name(), &options)) return nullptr;
  unsigned char* out = nullptr;
  size_t length = 0;
  daxo_report told;
  told.struct_size = sizeof told;
  const uint32_t reason = daxo_convert_report(pinned.bytes(), pinned.count(), &options, &out, &length, &told);
  jbyteArray result = nullptr;
  if (reason) {
    throw_last(env);
  } else if (length > INT32_MAX) {
    throw_reason(env, DAXO_REASON_TOO_LARGE, "the output does not fit a Java array");
  } else {
    result = copy_out(env, out, static_cast<uint32_t>(length));
    if (result && report && written) {
      const jint numbers[5] = {jint(told.type_code), jint(told.width), jint(told.height), jint(told.why),
                               jint(told.palette_entries)};
      env->SetIntArrayRegion(report, 0, 5, numbers);
      jstring name = env->ExceptionCheck() ? nullptr : env->NewStringUTF(told.format);
      if (name) env->SetObjectArrayElement(written, 0, name);
      if (env->ExceptionCheck()) result = nullptr;
    }
  }
  free_daxo(&out);
  return result;
}

extern "C" JNIEXPORT jbyteArray JNICALL Java_com_norlu_daxo_Daxo_nativePalette(JNIEnv* env, jclass,
                                                                             jbyteArray input, jstring format,
                                                                             jintArray fields) {
  Pinned pinned(env, input, format);
  daxo_options options;
  if (!pinned.ok() || !read_fields(env, fields, pinned.name(), &options)) return nullptr;
  unsigned char* palette = nullptr;
  uint32_t entries = 0;
  jbyteArray result = nullptr;
  if (daxo_palette(pinned.bytes(), pinned.count(), &options, &palette, &entries)) throw_last(env);
  else result = copy_out(env, palette, 4 * entries);
  free_daxo(&palette);
  return result;
}

extern "C" JNIEXPORT jintArray JNICALL Java_com_norlu_daxo_Daxo_nativeRender(JNIEnv* env, jclass,
                                                                           jbyteArray converted, jstring format,
                                                                           jintArray fields, jbyteArray palette,
                                                                           jintArray size) {
  Pinned pinned(env, converted, format);
  daxo_options options;
  if (!pinned.ok() || !read_fields(env, fields, pinned.name(), &options)) return nullptr;
  jbyte* entries = nullptr;
  uint32_t palette_bytes = 0;
  if (palette && !pin_input(env, palette, &entries, &palette_bytes)) return nullptr;
  if (entries) palette_bytes = static_cast<uint32_t>(env->GetArrayLength(palette));

  unsigned char* rgba = nullptr;
  uint32_t width = 0, height = 0;
  const uint32_t reason =
      daxo_render_rgba(pinned.bytes(), pinned.count(), &options, reinterpret_cast<const unsigned char*>(entries),
                       palette_bytes / 4, &rgba, &width, &height);
  if (palette) unpin_input(env, palette, entries);
  jintArray result = nullptr;
  if (reason) {
    throw_last(env);
  } else {
    // width x height < 2^22: the type word's fields have 11 bits.
    const jsize count = static_cast<jsize>(width * height);
    jint* argb = static_cast<jint*>(malloc(sizeof(jint) * (count ? count : 1)));
    if (!argb) {
      throw_reason(env, DAXO_REASON_OUT_OF_MEMORY, "out of memory");
    } else {
      for (jsize i = 0; i < count; ++i) {
        const unsigned char* p = rgba + 4 * size_t(i);
        argb[i] = static_cast<jint>(uint32_t(p[3]) << 24 | uint32_t(p[0]) << 16 | uint32_t(p[1]) << 8 | p[2]);
      }
      const jint dimensions[2] = {static_cast<jint>(width), static_cast<jint>(height)};
      env->SetIntArrayRegion(size, 0, 2, dimensions);
      if (!env->ExceptionCheck()) {
        result = env->NewIntArray(count);
        if (result && count) env->SetIntArrayRegion(result, 0, count, argb);
      }
      free(argb);
    }
  }
  free_daxo(&rgba);
  return result;
}
