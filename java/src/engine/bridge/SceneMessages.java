package engine.bridge;

/** Text messages from Java to a method of a named scene object, delivered on the engine's main thread. */
public final class SceneMessages {
    private SceneMessages() {}

    /** Queues the message; returns at once. Any thread. */
    public static native void send(String objectName, String method, String text);
}
