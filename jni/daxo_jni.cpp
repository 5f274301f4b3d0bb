// libdaxo - the Java binding: com.norlu.daxo.norluDaxoUtil.png2DaxoNDK runs
// one conversion of the service (png2daxo_middle) and returns its output as
// a new byte array; com.norlu.daxo.Daxo.nativeConvert gives the same bytes
// through daxo_convert, which leaves the process-wide settings alone, and
// throws DaxoException with the conversion's reason when it fails.
//
// Thin by design: pin the input and the name, convert, copy, release. The
// input is released with JNI_ABORT: it is never written, so a VM that handed
// out a copy need not copy it back. png2DaxoNDK returns an empty array for a
// failed conversion; null comes back from either function only when the VM
// could not provide an array, the name's characters or the exception, with
// its own exception pending. The reason is read on the calling thread right
// after the conversion, before any other conversion of that thread.
#include <jni.h>
#include <stdint.h>

#include "convert/daxo_options.h"
#include "convert/png2daxo.h"
#include "jni/jni_support.h"

using namespace daxo;

extern "C" JNIEXPORT jbyteArray JNICALL Java_com_norlu_daxo_norluDaxoUtil_png2DaxoNDK(
    JNIEnv* env, jclass, jbyteArray input, jlong length, jstring format, jint force, jint compressed) {
  // Only the low 32 bits of the length count, and never more than the array
  // holds: the VM's pinned copy ends where the array ends.
  uint32_t count = static_cast<uint32_t>(static_cast<uint64_t>(length));
  jbyte* elements = nullptr;
  if (input) {
    const jsize real = env->GetArrayLength(input);
    if (count > static_cast<uint32_t>(real)) count = static_cast<uint32_t>(real);
    if (!pin_input(env, input, &elements, &count)) return nullptr;
  } else {
    count = 0;  // a null array converts like an empty one: it fails
  }

  const char* name = nullptr;
  if (format) {
    name = env->GetStringUTFChars(format, nullptr);
    if (!name) {
      unpin_input(env, input, elements);
      return nullptr;
    }
  }

  unsigned char* out = nullptr;
  uint32_t n = png2daxo_middle(reinterpret_cast<const unsigned char*>(elements), count, name ? name : "",
                               force, compressed, &out);
  if (n > INT32_MAX) n = 0;  // cannot be a Java array; no conversion gets near it

  jbyteArray result = copy_out(env, out, n);
  free_daxo(&out);
  unpin_input(env, input, elements);
  if (name) env->ReleaseStringUTFChars(format, name);
  return result;
}

extern "C" JNIEXPORT jbyteArray JNICALL Java_com_norlu_daxo_Daxo_nativeConvert(JNIEnv* env, jclass,
                                                                             jbyteArray input, jstring format,
                                                                             jboolean force, jboolean compressed) {
  // Daxo.convert refuses null arguments before it gets here.
  const jsize real = env->GetArrayLength(input);
  uint32_t count = static_cast<uint32_t>(real);
  jbyte* elements = nullptr;
  if (!pin_input(env, input, &elements, &count)) return nullptr;
  const char* name = env->GetStringUTFChars(format, nullptr);
  if (!name) {
    unpin_input(env, input, elements);
    return nullptr;
  }

  // The option call with the record's defaults: png2daxo_middle's bytes and
  // reasons, without touching the process-wide settings.
  daxo_options options;
  daxo_options_init(&options);
  options.format = name;
  options.force = force ? 1 : 0;
  options.compressed = compressed ? 1 : 0;
  unsigned char* out = nullptr;
  size_t length = 0;
  daxo_convert(reinterpret_cast<const unsigned char*>(elements), count, &options, &out, &length);
  const char* text = nullptr;
  const uint32_t reason = png2daxo_last_error(&text);
  // Cannot be a Java array; no conversion gets near it.
  const uint32_t n = length > INT32_MAX ? 0 : static_cast<uint32_t>(length);

  jbyteArray result = n ? copy_out(env, out, n) : nullptr;
  free_daxo(&out);
  unpin_input(env, input, elements);
  env->ReleaseStringUTFChars(format, name);
  // The text stays valid: this thread has converted nothing since.
  if (!n) throw_reason(env, reason, text);
  return result;
}
