package engine.bridge;

/** Checks for tests and tools: live proxies, threads. */
public final class Diagnostics {
    private Diagnostics() {}

    /** Runs the collector until at most target proxies are alive or the time runs out; returns the live count. */
    public static int collectProxies(int target, long timeoutMs) throws InterruptedException {
        long end = System.nanoTime() + timeoutMs * 1_000_000L;
        while (NativeInvocationHandler.liveCount() > target && System.nanoTime() < end) {
            System.gc();
            Thread.sleep(10);
        }
        return NativeInvocationHandler.liveCount();
    }

    public static boolean isThreadAlive(String name) {
        for (Thread t : Thread.getAllStackTraces().keySet()) {
            if (t.getName().equals(name) && t.isAlive()) return true;
        }
        return false;
    }

    public static String currentThreadName() {
        return Thread.currentThread().getName();
    }
}
