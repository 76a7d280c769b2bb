package bridgetest;

import java.util.ArrayList;
import java.util.List;
import java.util.concurrent.atomic.AtomicLong;

/** Calls listeners from Java threads, as a native SDK would. */
public final class Caller {
    private static final List<Object> held = new ArrayList<>();
    public static final AtomicLong hammered = new AtomicLong();

    private Caller() {}

    /** Calls onEvent(i, "event i") times times on a new thread; returns that thread's name. */
    public static String callOnThread(Listener l, int times) throws InterruptedException {
        Thread t = new Thread(() -> {
            for (int i = 0; i < times; i++) l.onEvent(i, "event " + i);
        }, "bridgetest-caller");
        t.start();
        t.join();
        return t.getName();
    }

    /** Calls onEvent once and returns what it threw, "" when nothing. */
    public static String callCatching(Listener l) {
        try {
            l.onEvent(1, "one");
            return "";
        } catch (Throwable t) {
            return t.getClass().getName() + ": " + t.getMessage();
        }
    }

    public static String name(Listener l) { return l.name(); }
    public static int add(Listener l, int a, int b) { return l.add(a, b); }
    public static long scale(Listener l, long v, double f) { return l.scale(v, f); }

    public static String objectMethods(Listener a, Listener b) {
        return (a.equals(a) ? "eq" : "ne") + "," + (a.equals(b) ? "eq" : "ne") + ","
                + (a.hashCode() == System.identityHashCode(a) ? "hash" : "nohash") + "," + a.toString();
    }

    public static synchronized void hold(Object o) { held.add(o); }
    public static synchronized void dropAll() { held.clear(); }

    /** Calls onEvent(n, "held") on every held listener; returns how many were called. */
    public static synchronized int callHeld(int n) {
        int count = 0;
        for (Object o : held) {
            if (o instanceof Listener) {
                ((Listener) o).onEvent(n, "held");
                count++;
            }
        }
        return count;
    }

    /** Calls the listener without pause on a daemon thread until the process ends. */
    public static void hammer(Listener l) {
        Thread t = new Thread(() -> {
            while (true) {
                try {
                    l.onEvent(0, "tick");
                    hammered.incrementAndGet();
                } catch (RuntimeException e) {
                    // refused during process exit
                }
            }
        }, "bridgetest-hammer");
        t.setDaemon(true);
        t.start();
    }

    public static long hammered() { return hammered.get(); }
}
