// Runs the convert cases written by jni_fixtures through Daxo.convert in this
// JVM: every result byte for byte against the native entry point's output,
// every failure's reason and message against png2daxo_last_error's, and
// NullPointerException for null arguments. Then 8 threads call Daxo.convert
// and norluDaxoUtil.png2DaxoNDK at once over all cases, each result compared
// with the single-threaded one. Exit status 0 when everything matches.
import com.norlu.daxo.Daxo;
import com.norlu.daxo.DaxoException;
import com.norlu.daxo.norluDaxoUtil;
import java.nio.file.Files;
import java.nio.file.Path;
import java.nio.file.Paths;
import java.util.ArrayList;
import java.util.Arrays;
import java.util.Collections;
import java.util.List;
import java.util.concurrent.CountDownLatch;
import java.util.concurrent.atomic.AtomicInteger;

public final class DaxoConvertTest {
  private static final int THREADS = 8;
  private static final int ROUNDS = 3;

  private static final class Case {
    String label;
    byte[] input;
    String format;
    boolean force;
    boolean compressed;
    byte[] expected;
    int reason;
    String message;
  }

  // What Daxo.convert did with one case, or null when it matched.
  private static String checkConvert(Case c) {
    byte[] before = c.input.clone();
    String problem = null;
    try {
      byte[] got = Daxo.convert(c.input, c.format, c.force, c.compressed);
      if (c.reason != 0) {
        problem = "returned " + got.length + " bytes instead of throwing reason " + c.reason;
      } else if (!Arrays.equals(got, c.expected)) {
        problem = "got " + got.length + " bytes, expected " + c.expected.length;
      }
    } catch (DaxoException e) {
      if (c.reason == 0) {
        problem = "threw " + e.getReason() + " \"" + e.getMessage() + "\"";
      } else if (e.getReason() != c.reason || !c.message.equals(e.getMessage())) {
        problem = "threw " + e.getReason() + " \"" + e.getMessage() + "\", expected " + c.reason + " \""
            + c.message + "\"";
      }
    }
    if (problem == null && !Arrays.equals(c.input, before)) problem = "the input array changed";
    return problem == null ? null : c.label + ": Daxo.convert " + problem;
  }

  private static String checkNdk(Case c) {
    byte[] got = norluDaxoUtil.png2DaxoNDK(c.input, c.input.length, c.format, c.force ? 1 : 0,
        c.compressed ? 1 : 0);
    if (got != null && Arrays.equals(got, c.expected)) return null;
    return c.label + ": png2DaxoNDK got " + (got == null ? "null" : got.length + " bytes");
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
    for (String line : Files.readAllLines(dir.resolve("convert_cases.tsv"))) {
      if (line.isEmpty()) continue;
      String[] f = line.split("\t", -1);
      Case c = new Case();
      c.label = f[0];
      c.input = Files.readAllBytes(dir.resolve(f[1]));
      c.format = f[2];
      c.force = !"0".equals(f[3]);
      c.compressed = !"0".equals(f[4]);
      c.expected = Files.readAllBytes(dir.resolve(f[5]));
      c.reason = Integer.parseInt(f[6]);
      c.message = f[7];
      cases.add(c);
    }
    if (cases.isEmpty()) throw new IllegalStateException("no cases in " + dir);

    List<String> failures = Collections.synchronizedList(new ArrayList<>());
    for (Case c : cases) {
      String problem = checkConvert(c);
      if (problem != null) failures.add(problem);
    }
    byte[] some = cases.get(0).input;
    Runnable[] nulls = {
      () -> { try { Daxo.convert(null, "RGB565", false, false); } catch (DaxoException e) { } },
      () -> { try { Daxo.convert(some, null, false, true); } catch (DaxoException e) { } },
    };
    for (int i = 0; i < nulls.length; ++i) {
      if (!throwsNullPointer(nulls[i])) failures.add("null argument " + i + ": no NullPointerException");
    }

    AtomicInteger calls = new AtomicInteger();
    AtomicInteger mismatches = new AtomicInteger();
    CountDownLatch start = new CountDownLatch(1);
    List<Thread> threads = new ArrayList<>();
    for (int t = 0; t < THREADS; ++t) {
      final int offset = t * 5;
      Thread thread = new Thread(() -> {
        try {
          start.await();
        } catch (InterruptedException e) {
          Thread.currentThread().interrupt();
          return;
        }
        for (int round = 0; round < ROUNDS; ++round) {
          for (int k = 0; k < cases.size(); ++k) {
            Case c = cases.get((k * 7 + offset + round) % cases.size());
            for (String problem : new String[] {checkConvert(c), checkNdk(c)}) {
              calls.incrementAndGet();
              if (problem != null) {
                mismatches.incrementAndGet();
                failures.add("threaded " + problem);
              }
            }
          }
        }
      });
      threads.add(thread);
      thread.start();
    }
    start.countDown();
    for (Thread thread : threads) thread.join();
    int expectedCalls = THREADS * ROUNDS * cases.size() * 2;
    if (calls.get() != expectedCalls) failures.add(calls.get() + " threaded calls, expected " + expectedCalls);

    for (String f : failures) System.out.println("FAIL " + f);
    System.out.println(cases.size() + " cases; " + THREADS + " threads: " + calls.get() + " calls, "
        + mismatches.get() + " mismatches");
    if (!failures.isEmpty()) System.exit(1);
    System.out.println("Daxo.convert matches the native entry point and its reasons");
  }
}
