package benchjni;

import com.vaskel.kovasdk.callback.QDCommonCallback;
import java.util.concurrent.ArrayBlockingQueue;
import java.util.concurrent.BlockingQueue;

/** A service that answers each request on its own thread, as the native SDK does. */
public final class Service {
    private static final class Request {
        final String text;
        final QDCommonCallback callback;

        Request(String text, QDCommonCallback callback) {
            this.text = text;
            this.callback = callback;
        }
    }

    private final BlockingQueue<Request> queue = new ArrayBlockingQueue<>(1024);

    public Service() {
        Thread worker = new Thread(() -> {
            try {
                while (true) {
                    Request r = queue.take();
                    r.callback.onResult(1, "Success", r.text);
                }
            } catch (InterruptedException e) {
                Thread.currentThread().interrupt();
            }
        }, "bench-service");
        worker.setDaemon(true);
        worker.start();
    }

    public void ask(String text, QDCommonCallback callback) throws InterruptedException {
        queue.put(new Request(text, callback));
    }
}
