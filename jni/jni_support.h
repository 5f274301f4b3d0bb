// libdaxo - what every native method of the Java binding does alike: pin
// and release an input array, copy an output into a new array, and throw
// DaxoException with a conversion's reason.
#ifndef DAXO_JNI_JNI_SUPPORT_H
#define DAXO_JNI_JNI_SUPPORT_H

#include <jni.h>
#include <stdint.h>

namespace daxo {

// Pins the array's elements; false (with the VM's exception pending) when it
// cannot. Some VMs hand out no pointer for an empty array: that converts as
// an empty input.
inline bool pin_input(JNIEnv* env, jbyteArray input, jbyte** elements, uint32_t* count) {
  *elements = env->GetByteArrayElements(input, nullptr);
  if (*elements) return true;
  if (env->ExceptionCheck()) return false;
  *count = 0;
  return true;
}

inline void unpin_input(JNIEnv* env, jbyteArray input, jbyte* elements) {
  if (elements) env->ReleaseByteArrayElements(input, elements, JNI_ABORT);
}

// A new array holding the n output bytes; null with the VM's exception
// pending when it cannot be made.
inline jbyteArray copy_out(JNIEnv* env, const unsigned char* out, uint32_t n) {
  jbyteArray result = env->NewByteArray(static_cast<jsize>(n));
  if (result && n) env->SetByteArrayRegion(result, 0, static_cast<jsize>(n), reinterpret_cast<const jbyte*>(out));
  return result;
}

// Throws DaxoException(reason, text). The text is plain ASCII, so it is
// valid modified UTF-8 as it stands. Any step that fails leaves the VM's own
// exception pending instead.
inline void throw_reason(JNIEnv* env, uint32_t reason, const char* text) {
  jclass type = env->FindClass("com/norlu/daxo/DaxoException");
  if (!type) return;
  jmethodID constructor = env->GetMethodID(type, "<init>", "(ILjava/lang/String;)V");
  if (!constructor) return;
  jstring message = env->NewStringUTF(text ? text : "");
  if (!message) return;
  jobject exception = env->NewObject(type, constructor, static_cast<jint>(reason), message);
  if (!exception) return;
  env->Throw(static_cast<jthrowable>(exception));
}


}  // namespace daxo

#endif
