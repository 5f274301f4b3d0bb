// libdaxo - the Java entry point that says why a conversion failed: converts
// a PNG file or daxo container into the display's type word followed by a
// daxo container or raw pixels, and throws DaxoException otherwise.
//
// Any number of threads may call it, and their conversions run at the same
// time: the native side takes the library's lock only to publish what a
// conversion leaves in the process-wide variables at its end.
package com.norlu.daxo;

import java.util.Objects;

/**
 * Converts images into the form the display controller reads. Unlike
 * {@link norluDaxoUtil#png2DaxoNDK}, which returns an empty array for every
 * failure, this class reports the reason. Safe to call from several threads.
 */
public final class Daxo {
  static {
    System.loadLibrary("daxo");
  }

  private Daxo() {}

  /**
   * Converts all of {@code input}.
   *
   * @param input a PNG file or a daxo container
   * @param format one of "RGB565", "RGB565A", "RGB888", "RGB888A",
   *     "RGB_GREY", "RGB_GREY_A", "RGB_PAL", in any letter case
   * @param force true: use {@code format} as given; false: switch it to its
   *     alpha or non-alpha twin to match the input
   * @param compressed true: a daxo container follows the type word; false:
   *     raw pixels in the display's byte order
   * @return the 4-byte type word and the image, never empty
   * @throws DaxoException when the conversion fails, with the reason
   * @throws NullPointerException when {@code input} or {@code format} is null
   */
  public static byte[] convert(byte[] input, String format, boolean force, boolean compressed)
      throws DaxoException {
    Objects.requireNonNull(input, "input");
    Objects.requireNonNull(format, "format");
    return nativeConvert(input, format, force, compressed);
  }

  private static native byte[] nativeConvert(byte[] input, String format, boolean force,
      boolean compressed) throws DaxoException;
}
