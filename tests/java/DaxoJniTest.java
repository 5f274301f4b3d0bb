// Runs the cases written by jni_fixtures through png2DaxoNDK in this JVM and
// compares every result byte for byte with the native entry point's output.
// The cases run forwards and then backwards, so no result may depend on an
// earlier conversion. Exit status 0 when every case matches.
import com.norlu.daxo.norluDaxoUtil;
import java.nio.file.Files;
import java.nio.file.Path;
import java.nio.file.Paths;
import java.util.ArrayList;
import java.util.Arrays;
import java.util.Collections;
import java.util.List;

public final class DaxoJniTest {
  private static String describe(byte[] b) {
    StringBuilder s = new StringBuilder(b.length + " bytes:");
    for (int i = 0; i < Math.min(b.length, 12); ++i) s.append(String.format(" %02X", b[i] & 0xFF));
    return s.toString();
  }

  public static void main(String[] args) throws Exception {
    Path dir = Paths.get(args[0]);
    List<String[]> cases = new ArrayList<>();
    for (String line : Files.readAllLines(dir.resolve("cases.tsv"))) {
      if (!line.isEmpty()) cases.add(line.split("\t", -1));
    }
    if (cases.isEmpty()) throw new IllegalStateException("no cases in " + dir);

    List<String> failures = new ArrayList<>();
    List<String[]> order = new ArrayList<>(cases);
    Collections.reverse(order);
    order.addAll(0, cases);
    for (String[] c : order) {
      String label = c[0];
      byte[] input = "-".equals(c[1]) ? null : Files.readAllBytes(dir.resolve(c[1]));
      long length = Long.parseLong(c[2]);
      String format = "<null>".equals(c[3]) ? null : c[3];
      int force = Integer.parseInt(c[4]);
      int compressed = Integer.parseInt(c[5]);
      byte[] expected = Files.readAllBytes(dir.resolve(c[6]));
      byte[] before = input == null ? null : input.clone();

      byte[] got = norluDaxoUtil.png2DaxoNDK(input, length, format, force, compressed);
      if (got == null) {
        failures.add(label + ": null instead of an array");
      } else if (!Arrays.equals(got, expected)) {
        failures.add(label + ": got " + describe(got) + ", expected " + describe(expected));
      }
      if (input != null && !Arrays.equals(input, before)) failures.add(label + ": the input array changed");
    }
    for (String f : failures) System.out.println("FAIL " + f);
    if (!failures.isEmpty()) System.exit(1);
    System.out.println("every case matches the native entry point");
  }
}
