// Runs the option cases written by jni_fixtures through Daxo.convert,
// Daxo.palette and Daxo.render with a DaxoOptions in this JVM: every output
// byte for byte against daxo_convert's, every palette against daxo_palette's,
// every rendered image against daxo_render_rgba's pixels (as ARGB ints in
// Bitmap.setPixels order), every failure's reason and message. Then a new
// record against the service's own entry point for every format and input,
// the setters' chaining and null checks, and 8 threads running all cases at
// once. Exit status 0 when everything matches.
import com.norlu.daxo.Daxo;
import com.norlu.daxo.DaxoException;
import com.norlu.daxo.DaxoImage;
import com.norlu.daxo.DaxoOptions;
import com.norlu.daxo.DaxoResult;
import java.nio.file.Files;
import java.nio.file.Path;
import java.nio.file.Paths;
import java.util.ArrayList;
import java.util.Arrays;
import java.util.Collections;
import java.util.List;
import java.util.concurrent.CountDownLatch;

public final class DaxoOptionsTest {
  private static final int THREADS = 8;

  private static final class Case {
    String label;
    byte[] input;
    DaxoOptions options;
    byte[] output;
    byte[] palette;
    int[] argb;
    int reason;
    String message;
  }

  private static DaxoOptions options(String format, int[] f) {
    DaxoOptions o = new DaxoOptions().setFormat(format).setForce(f[0] != 0).setCompressed(f[1] != 0)
        .setDither(f[2]).setAlpha(f[3]).setGrey(f[4]).setPremultiply(f[7] != 0).setQuantize(f[8])
        .setSwap(f[9] != 0).setRowAlign(f[10]).setExpand(f[11]).setEffort(f[12]);
    if (f[5] != 0) o.setBackground(f[6]);
    return o;
  }

  private static int[] argb(byte[] rgba) {
    int[] out = new int[rgba.length / 4];
    for (int i = 0; i < out.length; ++i) {
      out[i] = (rgba[4 * i + 3] & 255) << 24 | (rgba[4 * i] & 255) << 16 | (rgba[4 * i + 1] & 255) << 8
          | (rgba[4 * i + 2] & 255);
    }
    return out;
  }

  // What the three calls did with one case, or null when it matched.
  private static String check(Case c) {
    try {
      byte[] got = Daxo.convert(c.input, c.options);
      if (c.reason != 0) return c.label + ": returned " + got.length + " bytes instead of reason " + c.reason;
      if (!Arrays.equals(got, c.output)) return c.label + ": convert gave other bytes";
      byte[] palette = null;
      if (c.palette.length > 0) {
        palette = Daxo.palette(c.input, c.options);
        if (!Arrays.equals(palette, c.palette)) return c.label + ": palette differs";
      }
      DaxoImage image = Daxo.render(got, c.options, palette);
      int[] pixels = image.getPixels();
      if (!Arrays.equals(pixels, c.argb)) return c.label + ": rendered pixels differ";
      if ((long) image.getWidth() * image.getHeight() != pixels.length) return c.label + ": size";
    } catch (DaxoException e) {
      if (e.getReason() != c.reason || !e.getMessage().equals(c.message)) {
        return c.label + ": threw " + e.getReason() + " \"" + e.getMessage() + "\", expected " + c.reason + " \""
            + c.message + "\"";
      }
    }
    return null;
  }

  private static boolean throwsNullPointer(Runnable r) {
    try {
      r.run();
    } catch (NullPointerException e) {
      return true;
    }
    return false;
  }

  public static void main(String[] args) throws Exception {
    Path dir = Paths.get(args[0]);
    List<Case> cases = new ArrayList<>();
    for (String line : Files.readAllLines(dir.resolve("option_cases.tsv"))) {
      if (line.isEmpty()) continue;
      String[] f = line.split("\t", -1);
      Case c = new Case();
      c.label = f[0];
      c.input = Files.readAllBytes(dir.resolve(f[1]));
      String[] numbers = f[3].split(",");
      int[] fields = new int[numbers.length];
      for (int i = 0; i < numbers.length; ++i) fields[i] = Integer.parseInt(numbers[i]);
      c.options = options(f[2], fields);
      c.output = Files.readAllBytes(dir.resolve(f[4]));
      c.palette = Files.readAllBytes(dir.resolve(f[5]));
      c.argb = argb(Files.readAllBytes(dir.resolve(f[6])));
      c.reason = Integer.parseInt(f[7]);
      c.message = f[8];
      cases.add(c);
    }
    List<String> problems = new ArrayList<>();
    if (cases.size() < 10) problems.add("only " + cases.size() + " option cases");
    for (Case c : cases) {
      String p = check(c);
      if (p != null) problems.add(p);
    }

    // A new record is the service: every format, forced or not, both outputs.
    String[] formats = {"RGB565", "RGB565A", "RGB888", "RGB888A", "RGB_GREY", "RGB_GREY_A", "RGB_PAL"};
    for (String file : new String[] {"rgba.png", "palette.png", "container.daxo", "grey.png"}) {
      byte[] input = Files.readAllBytes(dir.resolve(file));
      for (String format : formats) {
        for (boolean force : new boolean[] {false, true}) {
          for (boolean compressed : new boolean[] {false, true}) {
            String label = file + " " + format + (force ? " forced" : "") + (compressed ? " packed" : " raw");
            byte[] service = null;
            int serviceReason = 0;
            try {
              service = Daxo.convert(input, format, force, compressed);
            } catch (DaxoException e) {
              serviceReason = e.getReason();
            }
            try {
              byte[] got = Daxo.convert(input,
                  new DaxoOptions().setFormat(format).setForce(force).setCompressed(compressed));
              if (!Arrays.equals(got, service)) problems.add(label + ": not the service's bytes");
            } catch (DaxoException e) {
              if (e.getReason() != serviceReason) problems.add(label + ": reason " + e.getReason());
            }
          }
        }
      }
    }

    // The report: the palette image asked as RGB888 by content is opaque.
    byte[] pal = Files.readAllBytes(dir.resolve("palette.png"));
    byte[] rgbaPng = Files.readAllBytes(dir.resolve("rgba.png"));
    DaxoResult told = Daxo.convertWithReport(rgbaPng, new DaxoOptions().setFormat("rgb565").setCompressed(false));
    if (!told.getFormat().equals("RGB565A") || told.getWhy() != DaxoResult.WHY_ALPHA_SWITCH
        || told.getTypeCode() != 5 || told.getWidth() != 6 || told.getHeight() != 5
        || told.getPaletteEntries() != 0) {
      problems.add("report of the switch: " + told.getFormat() + " why " + told.getWhy());
    }
    if (!Arrays.equals(told.getBytes(), Daxo.convert(rgbaPng, "RGB565", false, false))) problems.add("report bytes");
    told = Daxo.convertWithReport(pal, new DaxoOptions().setFormat("RGB_PAL"));
    if (told.getTypeCode() != 2 || told.getPaletteEntries() == 0 || told.getWhy() != DaxoResult.WHY_AS_ASKED) {
      problems.add("report of the palette");
    }

    DaxoOptions o = new DaxoOptions();
    if (o.setFormat("RGB888").setSwap(true).setRowAlign(4) != o) problems.add("setters do not chain");
    if (!o.getFormat().equals("RGB888") || !o.getSwap() || o.getRowAlign() != 4) problems.add("getters");
    if (o.setBackground(0x123456).getBackground() != 0x123456 || !o.hasBackground()) problems.add("background");
    if (o.clearBackground().hasBackground()) problems.add("clearBackground");
    byte[] png = Files.readAllBytes(dir.resolve("rgba.png"));
    if (!throwsNullPointer(() -> new DaxoOptions().setFormat(null))) problems.add("setFormat(null)");
    if (!throwsNullPointer(() -> call(() -> Daxo.convert(null, new DaxoOptions())))) problems.add("null input");
    if (!throwsNullPointer(() -> call(() -> Daxo.convert(png, (DaxoOptions) null)))) problems.add("null options");
    if (!throwsNullPointer(() -> call(() -> Daxo.render(null, new DaxoOptions())))) problems.add("render(null)");

    // All cases on 8 threads at once.
    List<String> threaded = Collections.synchronizedList(new ArrayList<>());
    CountDownLatch start = new CountDownLatch(1);
    List<Thread> threads = new ArrayList<>();
    for (int t = 0; t < THREADS; ++t) {
      final int first = t;
      Thread th = new Thread(() -> {
        try {
          start.await();
        } catch (InterruptedException e) {
          threaded.add("interrupted");
          return;
        }
        for (int k = 0; k < cases.size() * 3; ++k) {
          String p = check(cases.get((k + first) % cases.size()));
          if (p != null) threaded.add("thread " + first + ": " + p);
        }
      });
      threads.add(th);
      th.start();
    }
    start.countDown();
    for (Thread th : threads) th.join();
    problems.addAll(threaded);

    for (String p : problems) System.err.println(p);
    System.out.println(cases.size() + " option cases, " + THREADS + " threads, " + problems.size() + " problems");
    System.exit(problems.isEmpty() ? 0 : 1);
  }

  private interface Call {
    Object run() throws DaxoException;
  }

  private static void call(Call c) {
    try {
      c.run();
    } catch (DaxoException e) {
      throw new IllegalStateException(e);
    }
  }
}
