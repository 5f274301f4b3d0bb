// libdaxo - what the display shows for one converted image, as Daxo.render
// returns it: ARGB pixels in the order Android's Bitmap.setPixels takes
// (rows top to bottom, pixels left to right, stride = width).
package com.norlu.daxo;

/** An image as the display shows it. */
public final class DaxoImage {
  private final int width;
  private final int height;
  private final int[] pixels;

  DaxoImage(int width, int height, int[] pixels) {
    this.width = width;
    this.height = height;
    this.pixels = pixels;
  }

  /** @return the width in pixels */
  public int getWidth() {
    return width;
  }

  /** @return the height in pixels */
  public int getHeight() {
    return height;
  }

  /**
   * The pixels as 0xAARRGGBB, row after row: {@code bitmap.setPixels(pixels,
   * 0, getWidth(), 0, 0, getWidth(), getHeight())} shows them.
   *
   * @return the pixels; the array is the caller's
   */
  public int[] getPixels() {
    return pixels.clone();
  }
}
