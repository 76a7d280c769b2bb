package engine.standin;

import android.app.Activity;
import com.vaskel.kovaAd.constant.ADPlatform;
import engine.bridge.SceneMessages;
import com.vaskel.kovasdk.bean.QDOrderInfoBean;
import com.vaskel.kovasdk.callback.QDCommonCallback;
import java.io.IOException;
import java.io.InputStream;
import java.lang.reflect.Proxy;
import java.nio.charset.StandardCharsets;
import java.nio.file.Files;
import java.nio.file.Path;
import java.util.ArrayList;
import java.util.HashMap;
import java.util.LinkedHashMap;
import java.util.List;
import java.util.Map;
import java.util.UUID;
import java.util.concurrent.ScheduledThreadPoolExecutor;
import java.util.concurrent.TimeUnit;
import java.util.concurrent.atomic.AtomicInteger;
import java.util.regex.Matcher;
import java.util.regex.Pattern;

/**
 * The native SDK stand-in's core: every call is journaled, then answered as the scenario says, on the stand-in's
 * own worker threads. The scenario comes from the system property "kovasdk.scenario" or the environment variable
 * LANTERN_KOVA_SCENARIO (a file), else the built-in default; tests replace it with loadScenario.
 */
public final class StandIn {
    public static final String SCENARIO_PROPERTY = "kovasdk.scenario";
    public static final String SCENARIO_ENV = "LANTERN_KOVA_SCENARIO";

    private static final Object LOCK = new Object();
    private static final Pattern PLACEHOLDER = Pattern.compile("\\$\\{(arg\\d+|uuid|call)\\}");
    private static final Scenario DEFAULT = loadDefault();
    private static final ScheduledThreadPoolExecutor WORKERS = makeWorkers();
    private static final AtomicInteger HELD_CALLBACKS = new AtomicInteger();

    private static Scenario scenario;
    private static final List<Map<String, Object>> journal = new ArrayList<>();
    private static final List<Map<String, Object>> deliveryErrors = new ArrayList<>();
    private static final Map<String, Integer> callCounts = new HashMap<>();
    private static int pending;
    private static long nextSeq = 1;

    static {
        String file = System.getProperty(SCENARIO_PROPERTY);
        if (file == null || file.isEmpty()) file = System.getenv(SCENARIO_ENV);
        scenario = file == null || file.isEmpty() ? DEFAULT : readFile(file);
    }

    private StandIn() {}

    // ---- control surface for tests and tools ----

    /** Replaces the scenario; call counters restart. Throws IllegalArgumentException for a malformed scenario. */
    public static void loadScenario(String json) {
        Scenario s = Scenario.parse(json, "(test)");
        synchronized (LOCK) {
            scenario = s;
            callCounts.clear();
        }
    }

    public static void loadScenarioFile(String path) {
        Scenario s = readFile(path);
        synchronized (LOCK) {
            scenario = s;
            callCounts.clear();
        }
    }

    public static void resetScenario() {
        synchronized (LOCK) {
            scenario = DEFAULT;
            callCounts.clear();
        }
    }

    public static String scenarioSource() {
        synchronized (LOCK) {
            return scenario.source;
        }
    }

    /** Every call so far as a JSON array of {"seq", "class", "object"?, "method", "args", "thread"}. */
    public static String journal() {
        synchronized (LOCK) {
            return Json.write(journal);
        }
    }

    public static void clearJournal() {
        synchronized (LOCK) {
            journal.clear();
            deliveryErrors.clear();
        }
    }

    /** Errors thrown back by callbacks: JSON array of {"method", "error", "thread"}. */
    public static String deliveryErrors() {
        synchronized (LOCK) {
            return Json.write(deliveryErrors);
        }
    }

    /** Calls whose answers are still to come. */
    public static int pendingAnswers() {
        synchronized (LOCK) {
            return pending;
        }
    }

    /** Callbacks the stand-in still holds (released after their last answer). */
    public static int heldCallbacks() {
        return HELD_CALLBACKS.get();
    }

    /** Waits until every scheduled answer has been delivered; false on time-out. */
    public static boolean awaitIdle(long timeoutMs) throws InterruptedException {
        long end = System.nanoTime() + timeoutMs * 1_000_000L;
        synchronized (LOCK) {
            while (pending > 0) {
                long left = (end - System.nanoTime()) / 1_000_000L;
                if (left <= 0) return false;
                LOCK.wait(left);
            }
            return true;
        }
    }

    // ---- the SDK's side ----

    /** Journals a call of an object without scenario behaviour (bean setters). */
    public static void record(String cls, Object object, String method, Object... args) {
        Scenario.Behaviour b = behaviour(cls, method, journalEntry(cls, object, method, args));
        if (b != null && b.throwsMessage != null) throw new IllegalStateException(b.throwsMessage);
    }

    /**
     * Journals the call and follows the scenario: throws when it says so, schedules the answers to cb, and returns
     * the scenario's return text (null when none).
     */
    public static String call(String cls, String method, QDCommonCallback cb, Object... args) {
        Map<String, Object> entry = journalEntry(cls, null, method, args);
        int callIndex = ((Number) entry.get("call")).intValue();
        Scenario.Behaviour b = behaviour(cls, method, entry);
        if (b == null) return null;
        if (b.throwsMessage != null) throw new IllegalStateException(b.throwsMessage);
        String uuid = UUID.randomUUID().toString();
        boolean sendsMessages = false;
        for (Scenario.Answer a : b.answers) sendsMessages |= a.isSceneMessage();
        if ((cb != null || sendsMessages) && !b.answers.isEmpty()) {
            List<Object[]> answers = new ArrayList<>();
            for (Scenario.Answer a : b.answers) answers.add(render(a, args, uuid, callIndex));
            synchronized (LOCK) {
                pending++;
            }
            if (cb != null) HELD_CALLBACKS.incrementAndGet();
            schedule(new Delivery(cls + "." + method, cb, b.answers, answers), 0);
        }
        if (!b.hasReturns || b.returns == null) return null;
        Object r = substitute(b.returns, args, uuid, callIndex);
        return r instanceof String ? (String) r : Json.write(r);
    }

    private static Map<String, Object> journalEntry(String cls, Object object, String method, Object[] args) {
        Map<String, Object> e = new LinkedHashMap<>();
        List<Object> jsonArgs = new ArrayList<>();
        for (Object a : args) jsonArgs.add(toJson(a));
        synchronized (LOCK) {
            String key = cls + "." + method;
            int n = callCounts.getOrDefault(key, 0);
            callCounts.put(key, n + 1);
            e.put("seq", nextSeq++);
            e.put("class", cls);
            if (object != null) e.put("object", (long) System.identityHashCode(object));
            e.put("method", method);
            e.put("args", jsonArgs);
            e.put("thread", Thread.currentThread().getName());
            journal.add(e);
            Map<String, Object> withCall = new LinkedHashMap<>(e);
            withCall.put("call", n);
            return withCall;
        }
    }

    private static Scenario.Behaviour behaviour(String cls, String method, Map<String, Object> entry) {
        Scenario.Entry found;
        synchronized (LOCK) {
            found = scenario.lookup(cls, method);
            if (found == null && scenario.inheritDefault && scenario != DEFAULT) found = DEFAULT.lookup(cls, method);
        }
        return found == null ? null : found.forCall(((Number) entry.get("call")).intValue());
    }

    /** Turns an argument into its journal form. */
    public static Object toJson(Object a) {
        if (a == null || a instanceof String || a instanceof Boolean || a instanceof Integer || a instanceof Long
                || a instanceof Double || a instanceof Float) {
            return a;
        }
        if (a instanceof String[]) {
            List<Object> l = new ArrayList<>();
            for (String s : (String[]) a) l.add(s);
            return l;
        }
        if (a instanceof QDOrderInfoBean) return ((QDOrderInfoBean) a).toJson();
        if (a instanceof ADPlatform) return ((ADPlatform) a).name();
        Map<String, Object> m = new LinkedHashMap<>();
        if (a instanceof Activity) {
            m.put("activity", ((Activity) a).getResources().getConfiguration().locale.toLanguageTag());
        } else if (Proxy.isProxyClass(a.getClass())) {
            m.put("callback", a.getClass().getInterfaces()[0].getName());
        } else if (a instanceof QDCommonCallback) {
            m.put("callback", a.getClass().getName());
        } else {
            m.put("object", a.getClass().getName());
        }
        return m;
    }

    // Answer text and the two leading onResult arguments.
    @SuppressWarnings("unchecked")
    private static Object[] render(Scenario.Answer a, Object[] args, String uuid, int callIndex) {
        if (a.isSceneMessage()) {
            return new Object[] {text(a.sceneObject, args, uuid, callIndex), text(a.sceneMethod, args, uuid, callIndex),
                text(a.sceneText, args, uuid, callIndex)};
        }
        if (a.raw != null) {
            return new Object[] {a.resultCode != null ? a.resultCode : 0, a.message != null ? a.message : "",
                a.raw};
        }
        Object answer = substitute(a.answer, args, uuid, callIndex);
        if ("products".equals(a.generate) && answer instanceof Map) {
            ((Map<String, Object>) answer).put("result", products(args.length > 0 ? args[0] : null, a));
        }
        int code = 0;
        String msg = "";
        if (answer instanceof Map) {
            Object c = ((Map<String, Object>) answer).get("code");
            if (c instanceof Number) code = ((Number) c).intValue();
            Object m = ((Map<String, Object>) answer).get("msg");
            if (m instanceof String) msg = (String) m;
        }
        return new Object[] {a.resultCode != null ? a.resultCode : code, a.message != null ? a.message : msg,
            Json.write(answer)};
    }

    private static String text(String template, Object[] args, String uuid, int callIndex) {
        Object r = substitute(template, args, uuid, callIndex);
        return r instanceof String ? (String) r : Json.write(r);
    }

    @SuppressWarnings("unchecked")
    private static Object substitute(Object v, Object[] args, String uuid, int callIndex) {
        if (v instanceof String) {
            String s = (String) v;
            Matcher whole = PLACEHOLDER.matcher(s);
            if (whole.matches() && whole.group(1).startsWith("arg")) {
                int i = Integer.parseInt(whole.group(1).substring(3));
                return i < args.length ? toJson(args[i]) : null;
            }
            Matcher m = PLACEHOLDER.matcher(s);
            StringBuilder b = new StringBuilder();
            while (m.find()) {
                String name = m.group(1);
                String text;
                if (name.equals("uuid")) text = uuid;
                else if (name.equals("call")) text = Integer.toString(callIndex);
                else {
                    int i = Integer.parseInt(name.substring(3));
                    Object arg = i < args.length ? toJson(args[i]) : null;
                    text = arg == null ? "" : arg instanceof String ? (String) arg : Json.write(arg);
                }
                m.appendReplacement(b, Matcher.quoteReplacement(text));
            }
            m.appendTail(b);
            return b.toString();
        }
        if (v instanceof Map) {
            Map<String, Object> out = new LinkedHashMap<>();
            for (Map.Entry<String, Object> e : ((Map<String, Object>) v).entrySet()) {
                out.put(e.getKey(), substitute(e.getValue(), args, uuid, callIndex));
            }
            return out;
        }
        if (v instanceof List) {
            List<Object> out = new ArrayList<>();
            for (Object o : (List<Object>) v) out.add(substitute(o, args, uuid, callIndex));
            return out;
        }
        return v;
    }

    private static List<Object> products(Object ids, Scenario.Answer a) {
        List<Object> out = new ArrayList<>();
        if (!(ids instanceof String[])) return out;
        int i = 0;
        for (String id : (String[]) ids) {
            long micros = 990_000L + 1_000_000L * i++;
            Map<String, Object> offer = new LinkedHashMap<>();
            offer.put("priceAmountMicros", micros);
            offer.put("priceCurrencyCode", "USD");
            offer.put("formattedPrice", String.format("$%d.%02d", micros / 1_000_000L, (micros / 10_000L) % 100));
            Map<String, Object> p = new LinkedHashMap<>();
            p.put("productId", id);
            p.put("type", "inapp");
            p.put("title", "Product " + id);
            p.put("name", "Product " + id);
            p.put("description", "A product of the stand-in store");
            p.put("oneTimePurchaseOfferDetails", offer);
            out.add(p);
        }
        return out;
    }

    private static final class Delivery implements Runnable {
        final String method;
        final QDCommonCallback cb;
        final List<Scenario.Answer> plan;
        final List<Object[]> answers;
        int next;

        Delivery(String method, QDCommonCallback cb, List<Scenario.Answer> plan, List<Object[]> answers) {
            this.method = method;
            this.cb = cb;
            this.plan = plan;
            this.answers = answers;
        }

        @Override
        public void run() {
            boolean sceneMessage = plan.get(next).isSceneMessage();
            Object[] a = answers.get(next++);
            try {
                if (sceneMessage) {
                    SceneMessages.send((String) a[0], (String) a[1], (String) a[2]);
                } else if (cb != null) {
                    cb.onResult((Integer) a[0], (String) a[1], (String) a[2]);
                }
            } catch (Throwable t) {
                Map<String, Object> e = new LinkedHashMap<>();
                e.put("method", method);
                e.put("error", t.toString());
                e.put("thread", Thread.currentThread().getName());
                synchronized (LOCK) {
                    deliveryErrors.add(e);
                }
            }
            if (next < answers.size()) {
                schedule(this, next);
            } else {
                if (cb != null) HELD_CALLBACKS.decrementAndGet();
                synchronized (LOCK) {
                    pending--;
                    LOCK.notifyAll();
                }
            }
        }
    }

    private static void schedule(Delivery d, int index) {
        WORKERS.schedule(d, d.plan.get(index).delayMs, TimeUnit.MILLISECONDS);
    }

    private static ScheduledThreadPoolExecutor makeWorkers() {
        AtomicInteger n = new AtomicInteger();
        ScheduledThreadPoolExecutor pool = new ScheduledThreadPoolExecutor(2, r -> {
            Thread t = new Thread(r, "kova-sdk-" + n.incrementAndGet());
            t.setDaemon(true);
            return t;
        });
        pool.setRemoveOnCancelPolicy(true);
        return pool;
    }

    private static Scenario readFile(String path) {
        try {
            return Scenario.parse(Files.readString(Path.of(path), StandardCharsets.UTF_8), path);
        } catch (IOException e) {
            throw new IllegalArgumentException("cannot read scenario " + path + ": " + e, e);
        }
    }

    private static Scenario loadDefault() {
        try (InputStream in = StandIn.class.getResourceAsStream("default-scenario.json")) {
            if (in == null) throw new IllegalStateException("default-scenario.json missing from the jar");
            return Scenario.parse(new String(in.readAllBytes(), StandardCharsets.UTF_8), "default");
        } catch (IOException e) {
            throw new IllegalStateException("cannot read the default scenario: " + e, e);
        }
    }
}
