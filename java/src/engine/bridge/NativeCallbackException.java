package engine.bridge;

/** A native handler of a proxy call failed; the message is the native error's text. */
public class NativeCallbackException extends RuntimeException {
    private static final long serialVersionUID = 1L;

    public NativeCallbackException(String message) {
        super(message);
    }
}
