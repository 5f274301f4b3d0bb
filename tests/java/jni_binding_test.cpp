// The Java binding against a scripted JNI function table: the order of its
// VM calls, what it releases when the VM cannot give an array, the name's
// characters, the result array or the exception, that the input is released
// without copy-back, the exception Daxo.convert throws, and that it never
// hands the conversion more bytes than the array holds. A real VM cannot be
// made to fail on demand; DaxoJniTest covers the real one.
#include <gtest/gtest.h>
#include <jni.h>

#include <cstdarg>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "convert/png2daxo.h"
#include "support/png_builder.h"

// Runs both native entry points without a JVM. The JniBinding fixture fills a JNI function table
// with the free functions below, and these log their names and keep their state in the FakeVm that
// the global vm points to. A test sets failure flags or input bytes, calls an entry point through
// call() or convert(), then compares the log, the counters and the returned bytes. Expected bytes
// come from native(), which runs png2daxo_middle directly on the same PNG. SetUp must have set vm
// before a table function runs.
extern "C" jbyteArray Java_com_norlu_daxo_norluDaxoUtil_png2DaxoNDK(JNIEnv* env, jclass cls, jbyteArray input,
                                                                     jlong length, jstring format, jint force,
                                                                     jint compressed);
extern "C" jbyteArray Java_com_norlu_daxo_Daxo_nativeConvert(JNIEnv* env, jclass cls, jbyteArray input,
                                                             jstring format, jboolean force, jboolean compressed);

namespace {

// A Java byte array as the binding sees it: the object's address is cast to jbyteArray and back,
// so a handle given to the table functions must point to a FakeArray.
struct FakeArray {
  std::vector<jbyte> bytes;
};

struct FakeVm {
  // Names in call order. Tests compare the whole list, so an extra, missing or swapped VM call
  // fails them.
  std::vector<std::string> calls;
  // Each flag makes its function set exception_pending and return null, as a VM does when it runs
  // out of memory or cannot find a class.
  bool fail_elements = false, fail_chars = false, fail_new_array = false, fail_find_class = false;
  bool exception_pending = false;
  FakeArray input;
  std::string format;
  // Owned here and freed only with the FakeVm, so a test can still read a result after making
  // further calls.
  std::vector<FakeArray*> created;
  // Buffers handed out and not yet released: each get adds one, each release takes one away, and
  // TearDown expects both to be back at zero.
  int elements_out = 0, chars_out = 0;
  // Starts at -1, which is no JNI release mode (those are 0, JNI_COMMIT and JNI_ABORT), so a
  // release that never happened cannot pass for one.
  jint release_mode = -1;
  std::string message;        // of NewStringUTF
  // Stays -1 until NewObject runs, which is how tests show that the binding built no exception of
  // its own.
  jint thrown_reason = -1;    // of the thrown exception's constructor
  std::string thrown_message;
  ~FakeVm() {
    for (FakeArray* a : created) delete a;
  }
};

// The table functions get only a JNIEnv*, which has no room for test data, so they find their
// state through this pointer. SetUp points it at the fixture's FakeVm and TearDown clears it.
FakeVm* vm = nullptr;

// Dereferences the handle without a null check, so the binding has to test for a null input before
// asking for its length.
jsize JNICALL get_array_length(JNIEnv*, jarray a) {
  vm->calls.push_back("GetArrayLength");
  return jsize(reinterpret_cast<FakeArray*>(a)->bytes.size());
}

// An exact-size heap copy, as a VM that copies would give: reading past its
// end is caught by the sanitizer.
jbyte* JNICALL get_byte_array_elements(JNIEnv*, jbyteArray a, jboolean* is_copy) {
  vm->calls.push_back("GetByteArrayElements");
  EXPECT_EQ(is_copy, nullptr);
  if (vm->fail_elements) {
    vm->exception_pending = true;
    return nullptr;
  }
  const std::vector<jbyte>& b = reinterpret_cast<FakeArray*>(a)->bytes;
  // malloc(0) may return null, which the binding would take for a VM failure, so an empty array
  // still gets one byte.
  jbyte* copy = static_cast<jbyte*>(std::malloc(b.empty() ? 1 : b.size()));
  if (!b.empty()) std::memcpy(copy, b.data(), b.size());
  ++vm->elements_out;
  return copy;
}

// Frees the copy and never writes it back to the array, whatever the mode; the mode is only
// recorded for the tests to check.
void JNICALL release_byte_array_elements(JNIEnv*, jbyteArray, jbyte* elems, jint mode) {
  vm->calls.push_back("ReleaseByteArrayElements");
  vm->release_mode = mode;
  std::free(elems);
  --vm->elements_out;
}

const char* JNICALL get_string_utf_chars(JNIEnv*, jstring, jboolean* is_copy) {
  vm->calls.push_back("GetStringUTFChars");
  EXPECT_EQ(is_copy, nullptr);
  if (vm->fail_chars) {
    vm->exception_pending = true;
    return nullptr;
  }
  // One byte more than the name's size, for the terminating zero that the binding's C string
  // needs.
  char* copy = static_cast<char*>(std::malloc(vm->format.size() + 1));
  std::memcpy(copy, vm->format.c_str(), vm->format.size() + 1);
  ++vm->chars_out;
  return copy;
}

void JNICALL release_string_utf_chars(JNIEnv*, jstring, const char* chars) {
  vm->calls.push_back("ReleaseStringUTFChars");
  std::free(const_cast<char*>(chars));
  --vm->chars_out;
}

// The array starts zero-filled, as in Java. A length of 0 gives a valid, non-null handle, which is
// what lets tests tell an empty result from a null one.
jbyteArray JNICALL new_byte_array(JNIEnv*, jsize n) {
  vm->calls.push_back("NewByteArray");
  if (vm->fail_new_array) {
    vm->exception_pending = true;
    return nullptr;
  }
  FakeArray* a = new FakeArray{std::vector<jbyte>(size_t(n))};
  vm->created.push_back(a);
  return reinterpret_cast<jbyteArray>(a);
}

void JNICALL set_byte_array_region(JNIEnv*, jbyteArray a, jsize start, jsize n, const jbyte* buf) {
  vm->calls.push_back("SetByteArrayRegion");
  std::vector<jbyte>& b = reinterpret_cast<FakeArray*>(a)->bytes;
  // The result has to be copied in one call that covers the whole array. A failed ASSERT returns
  // from this function, so a wrong length never reaches the memcpy.
  ASSERT_EQ(start, 0);
  ASSERT_EQ(size_t(n), b.size());
  std::memcpy(b.data(), buf, size_t(n));
}

// Reports the pending flag without clearing it; a test that goes on after an exception resets the
// flag itself.
jboolean JNICALL exception_check(JNIEnv*) {
  vm->calls.push_back("ExceptionCheck");
  return vm->exception_pending ? JNI_TRUE : JNI_FALSE;
}

// Stand-ins for the exception's class, constructor, message and object.
int g_class_tag, g_constructor_tag, g_exception_tag;

jclass JNICALL find_class(JNIEnv*, const char* name) {
  vm->calls.push_back("FindClass");
  EXPECT_STREQ(name, "com/norlu/daxo/DaxoException");
  if (vm->fail_find_class) {
    vm->exception_pending = true;
    return nullptr;
  }
  return reinterpret_cast<jclass>(&g_class_tag);
}

// The signature asks for a constructor taking an int and a String, the same order in which
// new_object_v reads its arguments.
jmethodID JNICALL get_method_id(JNIEnv*, jclass type, const char* name, const char* signature) {
  vm->calls.push_back("GetMethodID");
  EXPECT_EQ(type, reinterpret_cast<jclass>(&g_class_tag));
  EXPECT_STREQ(name, "<init>");
  EXPECT_STREQ(signature, "(ILjava/lang/String;)V");
  return reinterpret_cast<jmethodID>(&g_constructor_tag);
}

jstring JNICALL new_string_utf(JNIEnv*, const char* text) {
  vm->calls.push_back("NewStringUTF");
  // Copies the text, so the binding may drop its own buffer once this returns. The jstring handed
  // back is the address of this std::string.
  vm->message = text;
  return reinterpret_cast<jstring>(&vm->message);
}

// In C++, JNIEnv::NewObject is a variadic wrapper that forwards to the table's NewObjectV, so only
// that entry is filled; the log uses the name the binding calls.
jobject JNICALL new_object_v(JNIEnv*, jclass type, jmethodID constructor, va_list args) {
  vm->calls.push_back("NewObject");
  EXPECT_EQ(type, reinterpret_cast<jclass>(&g_class_tag));
  EXPECT_EQ(constructor, reinterpret_cast<jmethodID>(&g_constructor_tag));
  // The arguments must be read in the constructor's order, the reason first and then the message,
  // or va_arg would take each with the wrong type.
  vm->thrown_reason = va_arg(args, jint);
  vm->thrown_message = *reinterpret_cast<std::string*>(va_arg(args, jstring));
  return reinterpret_cast<jobject>(&g_exception_tag);
}

jint JNICALL throw_exception(JNIEnv*, jthrowable e) {
  vm->calls.push_back("Throw");
  EXPECT_EQ(e, reinterpret_cast<jthrowable>(&g_exception_tag));
  vm->exception_pending = true;
  return 0;
}

class JniBinding : public ::testing::Test {
 protected:
  void SetUp() override {
    std::memset(&table_, 0, sizeof table_);  // any other call crashes the test
    table_.GetArrayLength = get_array_length;
    table_.GetByteArrayElements = get_byte_array_elements;
    table_.ReleaseByteArrayElements = release_byte_array_elements;
    table_.GetStringUTFChars = get_string_utf_chars;
    table_.ReleaseStringUTFChars = release_string_utf_chars;
    table_.NewByteArray = new_byte_array;
    table_.SetByteArrayRegion = set_byte_array_region;
    table_.ExceptionCheck = exception_check;
    table_.FindClass = find_class;
    table_.GetMethodID = get_method_id;
    table_.NewStringUTF = new_string_utf;
    table_.NewObjectV = new_object_v;
    table_.Throw = throw_exception;
    // The C++ JNIEnv methods go through this pointer, so the binding's env calls land in table_.
    env_.functions = &table_;
    // Every test gets a new fixture object, so the flags, log and counters start fresh; within one
    // test they carry over from call to call.
    vm = &fake_;
    png_ = png_builder::encode(png_builder::pattern(4, 3, 8, 6));
    fake_.input.bytes.assign(png_.begin(), png_.end());
  }
  // Runs after every test, including those with a failing VM, so a buffer leaked on an early
  // return is reported there too.
  void TearDown() override {
    EXPECT_EQ(fake_.elements_out, 0) << "pinned elements not released";
    EXPECT_EQ(fake_.chars_out, 0) << "name characters not released";
    vm = nullptr;
  }

  // Calls png2DaxoNDK with the fixture's PNG. A null format becomes a null jstring; the length is
  // passed on as given, even when it doesn't match the array.
  jbyteArray call(jlong length, const char* format, jint force = 0, jint compressed = 0) {
    jstring name = nullptr;
    if (format) {
      fake_.format = format;
      name = reinterpret_cast<jstring>(&fake_.format);
    }
    return Java_com_norlu_daxo_norluDaxoUtil_png2DaxoNDK(&env_, nullptr, reinterpret_cast<jbyteArray>(&fake_.input),
                                                         length, name, force, compressed);
  }

  // Calls Daxo.convert's native side, which takes no length. The format must not be null here,
  // since it is assigned to a std::string.
  jbyteArray convert(const char* format, bool force, bool compressed) {
    fake_.format = format;
    return Java_com_norlu_daxo_Daxo_nativeConvert(&env_, nullptr, reinterpret_cast<jbyteArray>(&fake_.input),
                                                  reinterpret_cast<jstring>(&fake_.format), force ? JNI_TRUE : JNI_FALSE,
                                                  compressed ? JNI_TRUE : JNI_FALSE);
  }

  // Gives the bytes the binding should return. The length is the one the binding must pass on,
  // already cut to the array. Note that compressed comes before force, the reverse of call(). A
  // failed conversion has n of 0 and gives an empty vector.
  std::vector<unsigned char> native(uint32_t length, const char* name, jint compressed = 0, jint force = 0) {
    unsigned char* out = nullptr;
    const uint32_t n = png2daxo_middle(png_.data(), length, name, force, compressed, &out);
    std::vector<unsigned char> r(out, out + n);
    free_daxo(&out);
    return r;
  }

  static std::vector<unsigned char> bytes_of(jbyteArray a) {
    const std::vector<jbyte>& b = reinterpret_cast<FakeArray*>(a)->bytes;
    // Turns signed Java bytes back into unsigned ones: -1 in the array compares as 255.
    return std::vector<unsigned char>(b.begin(), b.end());
  }

  JNINativeInterface_ table_;
  JNIEnv env_;
  FakeVm fake_;
  std::vector<unsigned char> png_;
};

TEST_F(JniBinding, CallsTheVmInOrderAndReturnsTheOutput) {
  // The name is lower case here and upper case in the expected conversion, so this also checks
  // that case does not matter.
  const jbyteArray result = call(jlong(png_.size()), "rgb565a", 0, 1);
  ASSERT_NE(result, nullptr);
  // Without this, two failed conversions would compare equal and the test would pass.
  EXPECT_FALSE(bytes_of(result).empty());
  EXPECT_EQ(bytes_of(result), native(uint32_t(png_.size()), "RGB565A", 1));
  EXPECT_EQ(fake_.calls, (std::vector<std::string>{"GetArrayLength", "GetByteArrayElements", "GetStringUTFChars",
                                                   "NewByteArray", "SetByteArrayRegion", "ReleaseByteArrayElements",
                                                   "ReleaseStringUTFChars"}));
  EXPECT_EQ(fake_.release_mode, JNI_ABORT) << "the input is never written: no copy-back";
}

// This entry point reports a failed conversion by an empty array with no exception, so null is
// left to mean that the VM failed.
TEST_F(JniBinding, AFailedConversionIsAnEmptyArray) {
  const jbyteArray result = call(jlong(png_.size()), "RGB_NONE");
  ASSERT_NE(result, nullptr);
  EXPECT_TRUE(bytes_of(result).empty());
  EXPECT_FALSE(fake_.exception_pending);
}

TEST_F(JniBinding, LengthIsLimitedToItsLowBitsAndTheArray) {
  const uint32_t n = uint32_t(png_.size());
  // Pairs a Java length with what must reach the conversion: its low 32 bits, then at most n. So
  // 2^32 + 10 gives 10, while -1 becomes 4294967295 and is cut to n.
  const struct {
    jlong length;
    uint32_t passed;
  } kCases[] = {
      {jlong(n), n},
      {(jlong(1) << 32) + 10, 10},
      {(jlong(1) << 32) + n, n},
      {jlong(n) + 1, n},
      {jlong(0xFFFFFFFF), n},
      {-1, n},
      {jlong(n) - 1, n - 1},
      {0, 0},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.length);
    const jbyteArray result = call(c.length, "RGB888A");
    ASSERT_NE(result, nullptr);
    // Output is expected exactly when all n bytes are passed; n - 1, 10 and 0 bytes must each give
    // an empty array.
    EXPECT_EQ(bytes_of(result).empty(), c.passed != n) << "only the whole file converts";
    EXPECT_EQ(bytes_of(result), native(c.passed, "RGB888A"));
  }
}

TEST_F(JniBinding, NoElementsMeansNullAndNothingElse) {
  fake_.fail_elements = true;
  EXPECT_EQ(call(jlong(png_.size()), "RGB565"), nullptr);
  // No release may follow, since nothing was obtained, and the name is not asked for either.
  EXPECT_EQ(fake_.calls, (std::vector<std::string>{"GetArrayLength", "GetByteArrayElements", "ExceptionCheck"}));
}

TEST_F(JniBinding, NoNameCharactersReleasesTheElements) {
  fake_.fail_chars = true;
  EXPECT_EQ(call(jlong(png_.size()), "RGB565"), nullptr);
  // The elements are already held when the name fails, so they are released, but there are no
  // characters to give back.
  EXPECT_EQ(fake_.calls, (std::vector<std::string>{"GetArrayLength", "GetByteArrayElements", "GetStringUTFChars",
                                                   "ReleaseByteArrayElements"}));
  EXPECT_EQ(fake_.release_mode, JNI_ABORT);
}

TEST_F(JniBinding, NoResultArrayReleasesEverything) {
  // The native output is freed too; the leak checker of the sanitizer build
  // would report it otherwise.
  fake_.fail_new_array = true;
  EXPECT_EQ(call(jlong(png_.size()), "RGB565", 0, 1), nullptr);
  EXPECT_EQ(fake_.calls, (std::vector<std::string>{"GetArrayLength", "GetByteArrayElements", "GetStringUTFChars",
                                                   "NewByteArray", "ReleaseByteArrayElements",
                                                   "ReleaseStringUTFChars"}));
}

TEST_F(JniBinding, NullArgumentsConvertLikeEmptyOnes) {
  const jbyteArray no_name = call(jlong(png_.size()), nullptr);
  ASSERT_NE(no_name, nullptr);
  EXPECT_TRUE(bytes_of(no_name).empty());

  // The log still holds the first call's entries, which would break the exact comparison below.
  fake_.calls.clear();
  fake_.format = "RGB565";
  const jbyteArray no_input = Java_com_norlu_daxo_norluDaxoUtil_png2DaxoNDK(
      &env_, nullptr, nullptr, 100, reinterpret_cast<jstring>(&fake_.format), 0, 0);
  ASSERT_NE(no_input, nullptr);
  EXPECT_TRUE(bytes_of(no_input).empty());
  // With a null input no array function may run, and the length of 100 counts for nothing. An
  // empty result needs no SetByteArrayRegion.
  EXPECT_EQ(fake_.calls, (std::vector<std::string>{"GetStringUTFChars", "NewByteArray", "ReleaseStringUTFChars"}));
}

// --- Daxo.convert ---

TEST_F(JniBinding, ConvertCallsTheVmInOrderAndReturnsTheOutput) {
  for (bool force : {false, true}) {
    fake_.calls.clear();
    const jbyteArray result = convert("rgb888", force, true);
    ASSERT_NE(result, nullptr);
    // The RGBA input switches RGB888 to RGB888A unless forced.
    EXPECT_EQ(bytes_of(result), native(uint32_t(png_.size()), "RGB888", 1, force ? 1 : 0));
    // The other force value must give different bytes, or the check above could not show that the
    // flag is passed on.
    EXPECT_NE(bytes_of(result), native(uint32_t(png_.size()), "RGB888", 1, force ? 0 : 1));
    EXPECT_EQ(fake_.calls, (std::vector<std::string>{"GetArrayLength", "GetByteArrayElements", "GetStringUTFChars",
                                                     "NewByteArray", "SetByteArrayRegion", "ReleaseByteArrayElements",
                                                     "ReleaseStringUTFChars"}));
    EXPECT_EQ(fake_.release_mode, JNI_ABORT);
    EXPECT_FALSE(fake_.exception_pending);
  }
}

TEST_F(JniBinding, ConvertThrowsTheReasonAfterReleasingEverything) {
  EXPECT_EQ(convert("RGB_NONE", false, false), nullptr);
  EXPECT_TRUE(fake_.exception_pending);
  EXPECT_EQ(fake_.thrown_reason, jint(DAXO_REASON_UNKNOWN_FORMAT));
  EXPECT_EQ(fake_.thrown_message,
            "unknown format name \"RGB_NONE\": expected RGB565, RGB565A, RGB888, RGB888A, RGB_GREY, RGB_GREY_A or "
            "RGB_PAL");
  // Both buffers go back before FindClass: once an exception is pending, only a few JNI calls are
  // allowed, and an early return while building it would leak them.
  EXPECT_EQ(fake_.calls, (std::vector<std::string>{"GetArrayLength", "GetByteArrayElements", "GetStringUTFChars",
                                                   "ReleaseByteArrayElements", "ReleaseStringUTFChars", "FindClass",
                                                   "GetMethodID", "NewStringUTF", "NewObject", "Throw"}));
  EXPECT_EQ(fake_.release_mode, JNI_ABORT);

  fake_.calls.clear();
  // Throw set the flag in the first half; it and the log are reset so that the second half starts
  // clean.
  fake_.exception_pending = false;
  fake_.input.bytes.resize(fake_.input.bytes.size() / 2);
  EXPECT_EQ(convert("RGB565", false, true), nullptr);
  EXPECT_EQ(fake_.thrown_reason, jint(DAXO_REASON_CORRUPT_INPUT));
  // rfind with position 0 matches only at the start, so this is a prefix check; the text after it
  // is left open apart from the error part.
  EXPECT_EQ(fake_.thrown_message.rfind("truncated or corrupt input: ", 0), 0u) << fake_.thrown_message;
  EXPECT_NE(fake_.thrown_message.find(" (error "), std::string::npos) << fake_.thrown_message;
}

TEST_F(JniBinding, ConvertLeavesTheVmsExceptionWhenItCannotMakeItsOwn) {
  fake_.fail_find_class = true;
  EXPECT_EQ(convert("RGB_NONE", false, false), nullptr);
  EXPECT_TRUE(fake_.exception_pending);
  // FindClass being last shows that the binding stops there and does not throw over the exception
  // the VM already raised.
  EXPECT_EQ(fake_.calls.back(), "FindClass");
  EXPECT_EQ(fake_.thrown_reason, -1);
}

// Fails the VM at three successive points, clearing the earlier flag each time. The later the
// failure, the more there is to release.
TEST_F(JniBinding, ConvertReleasesWhatItGotWhenTheVmFails) {
  fake_.fail_elements = true;
  EXPECT_EQ(convert("RGB565", false, false), nullptr);
  EXPECT_EQ(fake_.calls, (std::vector<std::string>{"GetArrayLength", "GetByteArrayElements", "ExceptionCheck"}));

  fake_.calls.clear();
  fake_.fail_elements = false;
  fake_.fail_chars = true;
  EXPECT_EQ(convert("RGB565", false, false), nullptr);
  EXPECT_EQ(fake_.calls, (std::vector<std::string>{"GetArrayLength", "GetByteArrayElements", "GetStringUTFChars",
                                                   "ReleaseByteArrayElements"}));

  fake_.calls.clear();
  fake_.fail_chars = false;
  fake_.fail_new_array = true;
  EXPECT_EQ(convert("RGB565", false, true), nullptr);
  EXPECT_EQ(fake_.calls, (std::vector<std::string>{"GetArrayLength", "GetByteArrayElements", "GetStringUTFChars",
                                                   "NewByteArray", "ReleaseByteArrayElements",
                                                   "ReleaseStringUTFChars"}));
  EXPECT_EQ(fake_.thrown_reason, -1) << "a conversion that worked throws nothing of its own";
}

}  // namespace
