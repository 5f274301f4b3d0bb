// libdaxo - one conversion by Daxo.convertWithReport: the bytes, and which
// format the library wrote and why (the C side's daxo_report), so a caller
// shows it without working it out again.
package com.norlu.daxo;

/** The output of one conversion and what it is. */
public final class DaxoResult {
  /** The format asked for; the input matched it. */
  public static final int WHY_AS_ASKED = 0;
  /** Forced: the format asked for, unchanged. */
  public static final int WHY_FORCED = 1;
  /** The service's alpha switch, by the input's colour type. */
  public static final int WHY_ALPHA_SWITCH = 2;
  /** Kept or switched by whether any pixel is transparent. */
  public static final int WHY_ALPHA_BY_CONTENT = 3;
  /** Quantized: RGB_PAL of the image with a palette built for it. */
  public static final int WHY_QUANTIZED = 4;

  private final byte[] bytes;
  private final String format;
  private final int typeCode;
  private final int width;
  private final int height;
  private final int why;
  private final int paletteEntries;

  DaxoResult(byte[] bytes, String format, int[] report) {
    this.bytes = bytes;
    this.format = format;
    this.typeCode = report[0];
    this.width = report[1];
    this.height = report[2];
    this.why = report[3];
    this.paletteEntries = report[4];
  }

  /** @return the type word and the image, as {@link Daxo#convert(byte[], DaxoOptions)} returns them */
  public byte[] getBytes() {
    return bytes.clone();
  }

  /** @return the format written, in upper case ("RGB565A" after a switch to alpha, ...) */
  public String getFormat() {
    return format;
  }

  /** @return the type word's code: 1 or 2 before a container, 4 or 5 before raw pixels */
  public int getTypeCode() {
    return typeCode;
  }

  /** @return the width in pixels */
  public int getWidth() {
    return width;
  }

  /** @return the height in pixels */
  public int getHeight() {
    return height;
  }

  /** @return why that format: one of the {@code WHY_} constants */
  public int getWhy() {
    return why;
  }

  /** @return the entries of the palette written, 0 for the formats without one */
  public int getPaletteEntries() {
    return paletteEntries;
  }
}
