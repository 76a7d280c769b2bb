package engine.bridge;

import java.lang.ref.Cleaner;
import java.lang.ref.Reference;
import java.lang.reflect.InvocationHandler;
import java.lang.reflect.Method;
import java.lang.reflect.Proxy;
import java.util.concurrent.atomic.AtomicInteger;

/**
 * Invocation handler of proxies implemented in native code. Each proxy owns one native handle; the handle is
 * released once the proxy is unreachable.
 */
public final class NativeInvocationHandler implements InvocationHandler {
    private static final Object[] NO_ARGS = new Object[0];
    private static final AtomicInteger LIVE = new AtomicInteger();
    private static final Cleaner CLEANER = Cleaner.create(r -> {
        Thread t = new Thread(r, "lantern-proxy-cleaner");
        t.setDaemon(true);
        return t;
    });

    private final long handle;
    private final String interfaceName;

    private NativeInvocationHandler(long handle, String interfaceName) {
        this.handle = handle;
        this.interfaceName = interfaceName;
    }

    /** Makes a proxy of the interface whose calls go to the native handle. Called from native code. */
    public static Object create(String interfaceName, long handle) throws ClassNotFoundException {
        Class<?> iface = Class.forName(interfaceName, false, NativeInvocationHandler.class.getClassLoader());
        if (!iface.isInterface()) {
            throw new IllegalArgumentException(interfaceName + " is not an interface");
        }
        Object proxy = Proxy.newProxyInstance(iface.getClassLoader(), new Class<?>[] {iface},
                new NativeInvocationHandler(handle, interfaceName));
        LIVE.incrementAndGet();
        CLEANER.register(proxy, new Release(handle));
        return proxy;
    }

    /** Proxies made and not yet collected. */
    public static int liveCount() {
        return LIVE.get();
    }

    @Override
    public Object invoke(Object proxy, Method method, Object[] args) throws Throwable {
        if (method.getDeclaringClass() == Object.class) {
            switch (method.getName()) {
                case "equals":
                    return proxy == args[0];
                case "hashCode":
                    return System.identityHashCode(proxy);
                case "toString":
                    return interfaceName + "$NativeProxy@" + Integer.toHexString(System.identityHashCode(proxy));
                default:
                    break;
            }
        }
        try {
            Object result = dispatch(handle, method.getName(), args == null ? NO_ARGS : args);
            return coerce(result, method.getReturnType());
        } finally {
            // The native side may still use the handle until dispatch returns.
            Reference.reachabilityFence(proxy);
        }
    }

    private static Object coerce(Object value, Class<?> type) {
        if (type == void.class) return null;
        if (type.isPrimitive()) {
            if (type == boolean.class) return value instanceof Boolean ? value : Boolean.FALSE;
            if (type == char.class) {
                return value instanceof Character ? value : (char) (value instanceof Number ? ((Number) value).intValue() : 0);
            }
            Number n = value instanceof Number ? (Number) value : Integer.valueOf(0);
            if (type == int.class) return n.intValue();
            if (type == long.class) return n.longValue();
            if (type == double.class) return n.doubleValue();
            if (type == float.class) return n.floatValue();
            if (type == short.class) return n.shortValue();
            if (type == byte.class) return n.byteValue();
        }
        if (value == null || type.isInstance(value)) return value;
        if (type == String.class) return value.toString();
        if (value instanceof Number) {
            Number n = (Number) value;
            if (type == Integer.class) return n.intValue();
            if (type == Long.class) return n.longValue();
            if (type == Double.class) return n.doubleValue();
            if (type == Float.class) return n.floatValue();
        }
        throw new ClassCastException("native proxy returned " + value.getClass().getName() + " where "
                + type.getName() + " is expected");
    }

    private static final class Release implements Runnable {
        private final long handle;

        Release(long handle) {
            this.handle = handle;
        }

        @Override
        public void run() {
            LIVE.decrementAndGet();
            release(handle);
        }
    }

    private static native Object dispatch(long handle, String method, Object[] args);

    private static native void release(long handle);
}
