// libdaxo - the failure of one conversion, with the library's stable reason
// code and its English sentence.
//
// Thrown by Daxo.convert from the native side, which reads the reason on the
// same thread right after the conversion; the codes are those of
// png2daxo_last_error in the C interface.
package com.norlu.daxo;

import java.io.IOException;

/**
 * A conversion by {@link Daxo#convert} failed. {@link #getReason()} tells why
 * as a stable code, {@link #getMessage()} in an English sentence that names
 * the size, the format name or the decoder's error where they apply.
 */
public final class DaxoException extends IOException {
  private static final long serialVersionUID = 1L;

  /** The format name is none of the seven. */
  public static final int UNKNOWN_FORMAT = 1;
  /** The image is 2048 or more pixels wide or high. */
  public static final int TOO_LARGE = 2;
  /** The input is neither a PNG file nor a daxo container. */
  public static final int NOT_AN_IMAGE = 3;
  /** The PNG file or container is truncated or corrupt. */
  public static final int CORRUPT_INPUT = 4;
  /** RGB_PAL was asked of an image that has no palette. */
  public static final int NO_PALETTE = 5;
  /** The native side ran out of memory. */
  public static final int OUT_OF_MEMORY = 6;
  /** The encoder refused the decoded pixels. */
  public static final int ENCODE_FAILED = 7;
  /** An option is out of range. */
  public static final int BAD_OPTIONS = 8;
  /** An option does not apply to the format or the kind of output. */
  public static final int OPTION_NOT_APPLY = 9;

  /** The reason code, part of the serialised form. */
  private final int reason;

  /**
   * Makes the exception of one failed conversion.
   *
   * @param reason one of the reason codes of this class
   * @param message the sentence that explains it
   */
  public DaxoException(int reason, String message) {
    super(message);
    this.reason = reason;
  }

  /**
   * @return the reason code, one of {@link #UNKNOWN_FORMAT} to
   *     {@link #OPTION_NOT_APPLY}
   */
  public int getReason() {
    return reason;
  }
}
