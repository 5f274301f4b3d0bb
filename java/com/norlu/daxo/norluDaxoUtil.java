// libdaxo - the Java entry point: converts a PNG file or daxo container into
// the display's type word followed by a daxo container or raw pixels.
//
// Any thread may call it, and conversions on several threads run at the same
// time: the native side takes the library's lock only to publish a
// conversion's values at its end. Daxo.convert does the same and says why a
// conversion failed.
package com.norlu.daxo;

/**
 * The original entry point of the library: a failed conversion is an empty
 * array. {@link Daxo#convert} tells the reason instead.
 */
public final class norluDaxoUtil {
  static {
    System.loadLibrary("daxo");
  }

  private norluDaxoUtil() {}

  /**
   * Converts the first {@code length} bytes of {@code input} (only the low 32
   * bits of {@code length} count, and never more than the array holds).
   *
   * @param input a PNG file or a daxo container
   * @param length the number of bytes of {@code input} to convert
   * @param format one of "RGB565", "RGB565A", "RGB888", "RGB888A", "RGB_GREY",
   *     "RGB_GREY_A", "RGB_PAL", in any letter case
   * @param force non-zero in its low 8 bits: use {@code format} as given;
   *     otherwise it is switched to its alpha or non-alpha twin to match the input
   * @param compressed non-zero: a daxo container follows the type word;
   *     0: raw pixels in the display's byte order
   * @return the type word and the image; an empty array when the conversion failed
   */
  public static native byte[] png2DaxoNDK(byte[] input, long length, String format, int force,
      int compressed);
}
