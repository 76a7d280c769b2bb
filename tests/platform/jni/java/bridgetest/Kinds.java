package bridgetest;

import java.util.ArrayList;
import java.util.List;

/** Members of every kind the bridge passes, for the bridge's tests. */
public class Kinds {
    public static int staticInt = 7;
    public static long staticLong = 1L << 40;
    public static boolean staticBool = true;
    public static double staticDouble = 2.5;
    public static float staticFloat = 1.25f;
    public static String staticText = "static text";
    public static String staticNull = null;
    public static String[] staticTexts = {"a", "b"};
    public static CharSequence staticSequence = "sequence";
    public static final Kinds SHARED = new Kinds("shared", 1);

    public String label;
    public int number;
    public List<String> log = new ArrayList<>();

    public Kinds() {
        this("default", 0);
    }

    public Kinds(String label, int number) {
        this.label = label;
        this.number = number;
    }

    public Kinds(String[] parts) {
        this(String.join("+", parts), parts.length);
    }

    public static int addInts(int a, int b) { return a + b; }
    public static long addLongs(long a, long b) { return a + b; }
    public static boolean not(boolean b) { return !b; }
    public static double half(double d) { return d / 2; }
    public static float twice(float f) { return f * 2; }
    public static String upper(String s) { return s == null ? "<null>" : s.toUpperCase(); }
    public static String echo(String s) { return s; }
    public static String[] reversed(String[] in) {
        String[] out = new String[in.length];
        for (int i = 0; i < in.length; i++) out[i] = in[in.length - 1 - i];
        return out;
    }
    public static String[] withNull() { return new String[] {"x", null}; }
    public static int length(String s) { return s.length(); }
    public static int codePoint(String s, int index) { return s.codePointAt(index); }
    public static String fromCodePoints(int[] cps) { return new String(cps, 0, cps.length); }
    public static String emojiAndNul() { return "a\u0000b\uD83D\uDE00"; }
    public static boolean isNull(Object o) { return o == null; }
    public static String describe(CharSequence s) { return "CharSequence:" + s; }
    public static String describe(Object o) { return "Object:" + o; }
    public static String describe(int i) { return "int:" + i; }
    public static String describe(long l) { return "long:" + l; }
    public static String describe(String s) { return "String:" + s; }
    public static Object makeList(String a, String b) {
        List<String> l = new ArrayList<>();
        l.add(a);
        l.add(b);
        return l;
    }
    public static int sizeOf(java.util.Collection<?> c) { return c.size(); }
    public static String bigString(int n) { return "x".repeat(n); }
    public static String join(String a, int b, long c, boolean d, double e, float f, String[] g) {
        return a + "|" + b + "|" + c + "|" + d + "|" + e + "|" + f + "|" + String.join(",", g);
    }

    public static void fail(String message) {
        throw new IllegalStateException(message);
    }

    public static int failChecked() throws java.io.IOException {
        throw new java.io.IOException("disk gone");
    }

    public static String lookUp(String method) throws NoSuchMethodException {
        return Kinds.class.getMethod(method).getName();
    }

    public String label() { return label; }
    public String describeSelf(String prefix) { return prefix + label + "#" + number; }
    public void note(String s) { log.add(s); }
    public int noted() { return log.size(); }
    public Kinds copyWith(int n) { return new Kinds(label, n); }
    public boolean sameAs(Kinds other) { return other == this; }
}
