package benchjni;

import com.vaskel.kovasdk.callback.QDCommonCallback;
import engine.standin.Json;
import java.util.Map;
import java.util.concurrent.Semaphore;

/** The same round trip with a Java caller and a Java callback: the floor the bridge is measured against. */
public final class Floor {
    private Floor() {}

    /** Runs calls round trips; returns each one's latency in nanoseconds. */
    public static long[] run(Service service, String text, int calls) throws InterruptedException {
        Semaphore answered = new Semaphore(0);
        int[] sink = new int[1];
        QDCommonCallback callback = (code, msg, result) -> {
            sink[0] += result.length() + code;
            answered.release();
        };
        long[] latencies = new long[calls];
        for (int i = 0; i < calls; i++) {
            long t0 = System.nanoTime();
            service.ask(text, callback);
            answered.acquire();
            latencies[i] = System.nanoTime() - t0;
        }
        if (sink[0] == 42) System.out.print("");
        return latencies;
    }

    /** The same, with a callback that reads the answer with the stand-in's JSON reader. */
    public static long[] runParsing(Service service, String text, int calls) throws InterruptedException {
        Semaphore answered = new Semaphore(0);
        int[] sink = new int[1];
        QDCommonCallback callback = (code, msg, result) -> {
            Object answer = Json.parse(result);
            sink[0] += ((Map<?, ?>) answer).size() + code;
            answered.release();
        };
        long[] latencies = new long[calls];
        for (int i = 0; i < calls; i++) {
            long t0 = System.nanoTime();
            service.ask(text, callback);
            answered.acquire();
            latencies[i] = System.nanoTime() - t0;
        }
        if (sink[0] == 42) System.out.print("");
        return latencies;
    }
}
