package bridgetest;

/** An interface implemented by C++ proxies in the bridge's tests. */
public interface Listener {
    void onEvent(int n, String text);

    String name();

    int add(int a, int b);

    long scale(long v, double factor);
}
