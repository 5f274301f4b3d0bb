// libdaxo - the Java entry point that says why a conversion failed: converts
// a PNG file or daxo container into the display's type word followed by a
// daxo container or raw pixels, and throws DaxoException otherwise.
//
// Any number of threads may call it, and their conversions run at the same
// time: the native side runs the option calls (daxo_convert, daxo_palette,
// daxo_render_rgba), which take no lock and leave the library's
// process-wide settings alone.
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

  /**
   * Converts all of {@code input} by an options record. With a new
   * {@link DaxoOptions} the bytes are those of {@code convert(input,
   * "RGB565", false, true)}. Reads and writes none of the library's
   * process-wide settings, so it runs at once on any number of threads.
   *
   * @param input a PNG file or a daxo container
   * @param options the format and the display pipeline's choices
   * @return the 4-byte type word and the image, never empty
   * @throws DaxoException when the conversion fails or an option is out of
   *     range or does not apply to the format, with the reason
   * @throws NullPointerException when {@code input} or {@code options} is null
   */
  public static byte[] convert(byte[] input, DaxoOptions options) throws DaxoException {
    Objects.requireNonNull(input, "input");
    Objects.requireNonNull(options, "options");
    return nativeConvertOptions(input, options.getFormat(), options.fields(), null, null);
  }

  /**
   * As {@link #convert(byte[], DaxoOptions)}, and says which format was
   * written and why.
   *
   * @param input a PNG file or a daxo container
   * @param options the format and the display pipeline's choices
   * @return the output with its format, type code, size, reason for the
   *     format and palette size
   * @throws DaxoException when the conversion fails, with the reason
   * @throws NullPointerException when {@code input} or {@code options} is null
   */
  public static DaxoResult convertWithReport(byte[] input, DaxoOptions options) throws DaxoException {
    Objects.requireNonNull(input, "input");
    Objects.requireNonNull(options, "options");
    int[] report = new int[5];
    String[] written = new String[1];
    byte[] bytes = nativeConvertOptions(input, options.getFormat(), options.fields(), report, written);
    return new DaxoResult(bytes, written[0], report);
  }

  /**
   * The palette that raw RGB_PAL indices of {@code convert(input, options)}
   * refer to.
   *
   * @param input a PNG file or a daxo container
   * @param options the record of the conversion; its format is RGB_PAL
   * @return 4 bytes an entry: red, green, blue, alpha
   * @throws DaxoException when the conversion fails, with the reason
   * @throws NullPointerException when {@code input} or {@code options} is null
   */
  public static byte[] palette(byte[] input, DaxoOptions options) throws DaxoException {
    Objects.requireNonNull(input, "input");
    Objects.requireNonNull(options, "options");
    return nativePalette(input, options.getFormat(), options.fields());
  }

  /**
   * What the display shows for an output of {@link #convert} or of
   * {@link norluDaxoUtil#png2DaxoNDK}: a container, or raw pixels laid out
   * as {@code options} says (swap, row alignment), with RGB565 widened as
   * the options' expansion says.
   *
   * @param converted the type word and the image
   * @param options the record the image was converted with
   * @return the image's pixels as the display shows them
   * @throws DaxoException when the bytes are no such output (raw RGB_PAL
   *     needs its palette: {@link #render(byte[], DaxoOptions, byte[])})
   * @throws NullPointerException when {@code converted} or {@code options} is null
   */
  public static DaxoImage render(byte[] converted, DaxoOptions options) throws DaxoException {
    return render(converted, options, null);
  }

  /**
   * As {@link #render(byte[], DaxoOptions)}, for raw RGB_PAL output with the
   * palette {@link #palette} gave.
   *
   * @param converted the type word and the image
   * @param options the record the image was converted with
   * @param palette red, green, blue, alpha of each entry, or null
   * @return the image's pixels as the display shows them
   * @throws DaxoException when the bytes are no such output
   * @throws NullPointerException when {@code converted} or {@code options} is null
   */
  public static DaxoImage render(byte[] converted, DaxoOptions options, byte[] palette)
      throws DaxoException {
    Objects.requireNonNull(converted, "converted");
    Objects.requireNonNull(options, "options");
    int[] size = new int[2];
    int[] pixels = nativeRender(converted, options.getFormat(), options.fields(), palette, size);
    return new DaxoImage(size[0], size[1], pixels);
  }

  private static native byte[] nativeConvert(byte[] input, String format, boolean force,
      boolean compressed) throws DaxoException;

  private static native byte[] nativeConvertOptions(byte[] input, String format, int[] fields,
      int[] report, String[] written) throws DaxoException;

  private static native byte[] nativePalette(byte[] input, String format, int[] fields)
      throws DaxoException;

  private static native int[] nativeRender(byte[] converted, String format, int[] fields,
      byte[] palette, int[] size) throws DaxoException;
}
