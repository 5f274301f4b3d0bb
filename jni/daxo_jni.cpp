// libdaxo - the Java binding: com.norlu.daxo.norluDaxoUtil.png2DaxoNDK runs
// one conversion and returns its output as a new byte array.
//
// Thin by design: pin the input and the name, convert, copy, release. A
// failed conversion is an empty array; null comes back only when the VM could
// not provide an array or the name's characters, with its exception pending.
#include <jni.h>
#include <stdint.h>

#include "convert/png2daxo.h"

extern "C" JNIEXPORT jbyteArray JNICALL Java_com_norlu_daxo_norluDaxoUtil_png2DaxoNDK(
    JNIEnv* env, jclass, jbyteArray input, jlong length, jstring format, jint force, jint compressed) {
  // Only the low 32 bits of the length count, and never more than the array
  // holds: the VM's pinned copy ends where the array ends.
  uint32_t count = static_cast<uint32_t>(static_cast<uint64_t>(length));
  jbyte* elements = nullptr;
  if (input) {
    const jsize real = env->GetArrayLength(input);
    if (count > static_cast<uint32_t>(real)) count = static_cast<uint32_t>(real);
    elements = env->GetByteArrayElements(input, nullptr);
    if (!elements) {
      if (env->ExceptionCheck()) return nullptr;
      count = 0;  // some VMs hand out no pointer for an empty array
    }
  } else {
    count = 0;  // a null array converts like an empty one: it fails
  }

  const char* name = nullptr;
  if (format) {
    name = env->GetStringUTFChars(format, nullptr);
    if (!name) {
      if (elements) env->ReleaseByteArrayElements(input, elements, 0);
      return nullptr;
    }
  }

  unsigned char* out = nullptr;
  uint32_t n = png2daxo_middle(reinterpret_cast<const unsigned char*>(elements), count, name ? name : "",
                               force, compressed, &out);
  if (n > INT32_MAX) n = 0;  // cannot be a Java array; no conversion gets near it

  jbyteArray result = env->NewByteArray(static_cast<jsize>(n));
  if (result && n) env->SetByteArrayRegion(result, 0, static_cast<jsize>(n), reinterpret_cast<jbyte*>(out));
  free_daxo(&out);
  if (elements) env->ReleaseByteArrayElements(input, elements, 0);
  if (name) env->ReleaseStringUTFChars(format, name);
  return result;
}
