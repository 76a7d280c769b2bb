package engine.standin;

import java.util.ArrayList;
import java.util.Collections;
import java.util.LinkedHashMap;
import java.util.List;
import java.util.Map;
import java.util.Set;

/**
 * What the stand-in answers, per method: a list of answers (each after a delay), a return value, or an error
 * thrown at the caller. A "sequence" gives one such behaviour per call; calls past its end repeat the last one.
 */
final class Scenario {
    static final class Answer {
        long delayMs;
        Object answer;          // JSON value sent as the answer text
        String raw;             // or this text as it is
        Integer resultCode;     // first onResult argument; default: the answer's "code"
        String message;         // second onResult argument; default: the answer's "msg"
        String generate;        // "products": fills "result" from the first argument (product ids)
        String sceneObject;     // or a text message to a scene object, sent through SceneMessages.send
        String sceneMethod;
        String sceneText;

        boolean isSceneMessage() {
            return sceneObject != null;
        }
    }

    static final class Behaviour {
        List<Answer> answers = new ArrayList<>();
        boolean hasReturns;
        String returns;
        String throwsMessage;
    }

    static final class Entry {
        List<Behaviour> sequence = new ArrayList<>();

        Behaviour forCall(int callIndex) {
            return sequence.get(Math.min(callIndex, sequence.size() - 1));
        }
    }

    final boolean inheritDefault;
    final Map<String, Entry> methods;
    final String source;

    private Scenario(boolean inheritDefault, Map<String, Entry> methods, String source) {
        this.inheritDefault = inheritDefault;
        this.methods = methods;
        this.source = source;
    }

    static Scenario empty(String source) {
        return new Scenario(false, Collections.emptyMap(), source);
    }

    @SuppressWarnings("unchecked")
    static Scenario parse(String json, String source) {
        Object root;
        try {
            root = Json.parse(json);
        } catch (IllegalArgumentException e) {
            throw new IllegalArgumentException("scenario " + source + ": " + e.getMessage(), e);
        }
        Map<String, Object> top = asObject(root, "scenario " + source);
        checkMembers(top, Set.of("inherit_default", "methods", "comment"), "scenario " + source);
        boolean inherit = !Boolean.FALSE.equals(top.get("inherit_default"));
        Map<String, Entry> methods = new LinkedHashMap<>();
        Object m = top.get("methods");
        if (m != null) {
            for (Map.Entry<String, Object> e : asObject(m, "\"methods\"").entrySet()) {
                methods.put(e.getKey(), entry(e.getValue(), source + ": method " + e.getKey()));
            }
        }
        return new Scenario(inherit, methods, source);
    }

    /** The behaviour for "Class.method" or, failing that, "method"; null when the scenario has neither. */
    Entry lookup(String cls, String method) {
        Entry e = methods.get(cls + "." + method);
        return e != null ? e : methods.get(method);
    }

    @SuppressWarnings("unchecked")
    private static Entry entry(Object v, String where) {
        Map<String, Object> o = asObject(v, where);
        Entry entry = new Entry();
        if (o.containsKey("sequence")) {
            checkMembers(o, Set.of("sequence", "comment"), where);
            Object seq = o.get("sequence");
            if (!(seq instanceof List) || ((List<Object>) seq).isEmpty()) {
                throw new IllegalArgumentException(where + ": \"sequence\" must be a non-empty array");
            }
            int i = 0;
            for (Object b : (List<Object>) seq) entry.sequence.add(behaviour(b, where + " call " + (i++)));
        } else {
            entry.sequence.add(behaviour(o, where));
        }
        return entry;
    }

    @SuppressWarnings("unchecked")
    private static Behaviour behaviour(Object v, String where) {
        Map<String, Object> o = asObject(v, where);
        checkMembers(o, Set.of("answers", "no_answer", "returns", "throws", "comment"), where);
        Behaviour b = new Behaviour();
        if (o.containsKey("returns")) {
            Object r = o.get("returns");
            if (r != null && !(r instanceof String)) throw new IllegalArgumentException(where + ": \"returns\" must be text or null");
            b.hasReturns = true;
            b.returns = (String) r;
        }
        if (o.containsKey("throws")) {
            Object t = o.get("throws");
            if (!(t instanceof String)) throw new IllegalArgumentException(where + ": \"throws\" must be text");
            b.throwsMessage = (String) t;
        }
        if (Boolean.TRUE.equals(o.get("no_answer"))) {
            if (o.containsKey("answers")) throw new IllegalArgumentException(where + ": both \"answers\" and \"no_answer\"");
            return b;
        }
        Object answers = o.get("answers");
        if (answers == null) return b;
        if (!(answers instanceof List)) throw new IllegalArgumentException(where + ": \"answers\" must be an array");
        int i = 0;
        for (Object a : (List<Object>) answers) b.answers.add(answer(a, where + " answer " + (i++)));
        return b;
    }

    private static Answer answer(Object v, String where) {
        Map<String, Object> o = asObject(v, where);
        checkMembers(o, Set.of("delay_ms", "answer", "raw", "scene_message", "result_code", "message", "generate", "comment"),
            where);
        Answer a = new Answer();
        Object d = o.get("delay_ms");
        if (d != null) {
            if (!(d instanceof Number) || ((Number) d).longValue() < 0) {
                throw new IllegalArgumentException(where + ": \"delay_ms\" must be a number >= 0");
            }
            a.delayMs = ((Number) d).longValue();
        }
        int kinds = (o.containsKey("answer") ? 1 : 0) + (o.containsKey("raw") ? 1 : 0)
            + (o.containsKey("scene_message") ? 1 : 0);
        if (kinds != 1) {
            throw new IllegalArgumentException(where + ": give exactly one of \"answer\" and \"raw\", or a \"scene_message\" alone");
        }
        if (o.containsKey("scene_message")) {
            Map<String, Object> m = asObject(o.get("scene_message"), where + " scene_message");
            checkMembers(m, Set.of("object", "method", "text"), where + " scene_message");
            for (String k : new String[] {"object", "method", "text"}) {
                if (!(m.get(k) instanceof String)) {
                    throw new IllegalArgumentException(where + ": scene_message \"" + k + "\" must be text");
                }
            }
            a.sceneObject = (String) m.get("object");
            a.sceneMethod = (String) m.get("method");
            a.sceneText = (String) m.get("text");
        } else if (o.containsKey("raw")) {
            if (!(o.get("raw") instanceof String)) throw new IllegalArgumentException(where + ": \"raw\" must be text");
            a.raw = (String) o.get("raw");
        } else {
            a.answer = o.get("answer");
        }
        Object rc = o.get("result_code");
        if (rc != null) {
            if (!(rc instanceof Long)) throw new IllegalArgumentException(where + ": \"result_code\" must be an integer");
            a.resultCode = ((Long) rc).intValue();
        }
        Object msg = o.get("message");
        if (msg != null) {
            if (!(msg instanceof String)) throw new IllegalArgumentException(where + ": \"message\" must be text");
            a.message = (String) msg;
        }
        Object gen = o.get("generate");
        if (gen != null) {
            if (!"products".equals(gen)) throw new IllegalArgumentException(where + ": unknown \"generate\" " + gen);
            a.generate = (String) gen;
        }
        return a;
    }

    @SuppressWarnings("unchecked")
    private static Map<String, Object> asObject(Object v, String where) {
        if (!(v instanceof Map)) throw new IllegalArgumentException(where + ": a JSON object is expected");
        return (Map<String, Object>) v;
    }

    private static void checkMembers(Map<String, Object> o, Set<String> allowed, String where) {
        for (String k : o.keySet()) {
            if (!allowed.contains(k)) throw new IllegalArgumentException(where + ": unknown member \"" + k + "\"");
        }
    }
}
