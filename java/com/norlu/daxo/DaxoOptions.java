// libdaxo - the options of one conversion for Daxo.convert and Daxo.render:
// the same fields as the C record daxo_options, with chainable setters.
//
// A new record holds the defaults of daxo_options_init: "RGB565",
// compressed, every other choice the service's own, so Daxo.convert then
// gives exactly the bytes of norluDaxoUtil.png2DaxoNDK. The native side
// checks every value; one out of range, or one that does not apply to the
// format, makes the call throw DaxoException with the reason.
package com.norlu.daxo;

import java.util.Objects;

/**
 * How one image is converted for the display, and how the display shows it.
 * Not safe for use by several threads at once while it is being changed; a
 * record that no thread changes any more may be shared.
 */
public final class DaxoOptions {
  /** The service's error diffusion; it assumes a panel that fills the low bits with zeros. */
  public static final int DITHER_SERVICE = 0;
  /** Each pixel to the nearest value the panel shows, no diffusion: flat colours stay flat. */
  public static final int DITHER_NONE = 1;
  /** An unbiased ordered (Bayer) dither toward the values the panel shows. */
  public static final int DITHER_ORDERED = 2;
  /** Error diffusion with exact fractions toward the values the panel shows. */
  public static final int DITHER_FLOYD_STEINBERG = 3;

  /** The service's alpha switch: the input's colour type decides. */
  public static final int ALPHA_BY_TYPE = 0;
  /** An unforced conversion keeps the format without alpha when no pixel is transparent. */
  public static final int ALPHA_BY_CONTENT = 1;

  /** As the service: RGB_GREY averages, RGB_GREY_A takes the red channel. */
  public static final int GREY_SERVICE = 0;
  /** (r + g + b) / 3 for both grey formats. */
  public static final int GREY_AVERAGE = 1;
  /** 0.299 r + 0.587 g + 0.114 b, rounded, for both grey formats. */
  public static final int GREY_LUMA = 2;

  /** The panel repeats a 5- or 6-bit channel's high bits in its low bits. */
  public static final int EXPAND_REPLICATE = 0;
  /** The panel fills the low bits of a 5- or 6-bit channel with zeros. */
  public static final int EXPAND_ZERO = 1;

  /** The service's compressor, its bytes exactly. */
  public static final int EFFORT_DEFAULT = 0;
  /** The same container, smaller and slower to write. */
  public static final int EFFORT_BEST = 1;

  private String format = "RGB565";
  private boolean force;
  private boolean compressed = true;
  private int dither = DITHER_SERVICE;
  private int alpha = ALPHA_BY_TYPE;
  private int grey = GREY_SERVICE;
  private boolean hasBackground;
  private int background;
  private boolean premultiply;
  private int quantize;
  private boolean swap;
  private int rowAlign;
  private int expand = EXPAND_REPLICATE;
  private int effort = EFFORT_DEFAULT;

  /** A record with the defaults: "RGB565", compressed, every other choice the service's. */
  public DaxoOptions() {}

  /**
   * @param format one of "RGB565", "RGB565A", "RGB888", "RGB888A", "RGB_GREY",
   *     "RGB_GREY_A", "RGB_PAL", in any letter case
   * @return this record
   * @throws NullPointerException when {@code format} is null
   */
  public DaxoOptions setFormat(String format) {
    this.format = Objects.requireNonNull(format, "format");
    return this;
  }

  /**
   * @param force true: the format as given; false: switched to its alpha or
   *     non-alpha twin to match the input
   * @return this record
   */
  public DaxoOptions setForce(boolean force) {
    this.force = force;
    return this;
  }

  /**
   * @param compressed true: a daxo container follows the type word; false:
   *     raw pixels in the display's byte order
   * @return this record
   */
  public DaxoOptions setCompressed(boolean compressed) {
    this.compressed = compressed;
    return this;
  }

  /**
   * @param dither one of the {@code DITHER_} constants; the modes other than
   *     {@link #DITHER_SERVICE} are for RGB565 and RGB565A
   * @return this record
   */
  public DaxoOptions setDither(int dither) {
    this.dither = dither;
    return this;
  }

  /**
   * @param alpha {@link #ALPHA_BY_TYPE} or {@link #ALPHA_BY_CONTENT}
   * @return this record
   */
  public DaxoOptions setAlpha(int alpha) {
    this.alpha = alpha;
    return this;
  }

  /**
   * @param grey one of the {@code GREY_} constants
   * @return this record
   */
  public DaxoOptions setGrey(int grey) {
    this.grey = grey;
    return this;
  }

  /**
   * Flattens alpha onto an opaque colour, for the formats written without alpha.
   *
   * @param rgb the colour as 0xRRGGBB
   * @return this record
   */
  public DaxoOptions setBackground(int rgb) {
    this.hasBackground = true;
    this.background = rgb;
    return this;
  }

  /**
   * Keeps alpha as it is (the default).
   *
   * @return this record
   */
  public DaxoOptions clearBackground() {
    this.hasBackground = false;
    this.background = 0;
    return this;
  }

  /**
   * @param premultiply true: each colour channel times alpha, for the formats with alpha
   * @return this record
   */
  public DaxoOptions setPremultiply(boolean premultiply) {
    this.premultiply = premultiply;
    return this;
  }

  /**
   * @param colours 0 (none), or 2 to 256: RGB_PAL of any image, with a
   *     palette of at most this many colours
   * @return this record
   */
  public DaxoOptions setQuantize(int colours) {
    this.quantize = colours;
    return this;
  }

  /**
   * @param swap true: raw RGB565 and RGB565A values most significant byte first
   * @return this record
   */
  public DaxoOptions setSwap(boolean swap) {
    this.swap = swap;
    return this;
  }

  /**
   * @param bytes raw output only: rows padded with zeros to a multiple of this
   *     many bytes (0 and 1: none)
   * @return this record
   */
  public DaxoOptions setRowAlign(int bytes) {
    this.rowAlign = bytes;
    return this;
  }

  /**
   * @param expand how the panel widens 5- and 6-bit channels: one of the
   *     {@code EXPAND_} constants
   * @return this record
   */
  public DaxoOptions setExpand(int expand) {
    this.expand = expand;
    return this;
  }

  /**
   * @param effort one of the {@code EFFORT_} constants
   * @return this record
   */
  public DaxoOptions setEffort(int effort) {
    this.effort = effort;
    return this;
  }

  /** @return the format name as set */
  public String getFormat() {
    return format;
  }

  /** @return whether the format is used as given */
  public boolean getForce() {
    return force;
  }

  /** @return whether a container follows the type word */
  public boolean getCompressed() {
    return compressed;
  }

  /** @return the dither mode */
  public int getDither() {
    return dither;
  }

  /** @return the alpha mode */
  public int getAlpha() {
    return alpha;
  }

  /** @return the grey mode */
  public int getGrey() {
    return grey;
  }

  /** @return whether alpha is flattened onto {@link #getBackground()} */
  public boolean hasBackground() {
    return hasBackground;
  }

  /** @return the background as 0xRRGGBB */
  public int getBackground() {
    return background;
  }

  /** @return whether colours are premultiplied by alpha */
  public boolean getPremultiply() {
    return premultiply;
  }

  /** @return the most colours of a quantized palette, 0 for none */
  public int getQuantize() {
    return quantize;
  }

  /** @return whether raw RGB565 values are most significant byte first */
  public boolean getSwap() {
    return swap;
  }

  /** @return the raw row alignment in bytes */
  public int getRowAlign() {
    return rowAlign;
  }

  /** @return how the panel widens 5- and 6-bit channels */
  public int getExpand() {
    return expand;
  }

  /** @return the compressor's effort */
  public int getEffort() {
    return effort;
  }

  // The fields after the format, in the order of the C record, for the
  // native side.
  int[] fields() {
    return new int[] {force ? 1 : 0, compressed ? 1 : 0, dither, alpha, grey, hasBackground ? 1 : 0,
        background, premultiply ? 1 : 0, quantize, swap ? 1 : 0, rowAlign, expand, effort};
  }
}
