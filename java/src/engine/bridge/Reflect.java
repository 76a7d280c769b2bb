package engine.bridge;

import java.io.PrintWriter;
import java.io.StringWriter;
import java.lang.reflect.Constructor;
import java.lang.reflect.Executable;
import java.lang.reflect.Field;
import java.lang.reflect.Method;
import java.lang.reflect.Modifier;
import java.util.ArrayList;
import java.util.List;

/**
 * Member lookup for native callers that know their arguments' kinds but not the declared types. Kinds are JNI
 * type descriptors; "L*" stands for any reference type (a null or an object of unknown declared type), and an
 * object descriptor matches every parameter type it is assignable to.
 */
public final class Reflect {
    private Reflect() {}

    public static Executable findMethod(Class<?> cls, String name, String[] argKinds, String returnKind,
            boolean isStatic) throws NoSuchMethodException {
        List<Executable> candidates = new ArrayList<>();
        if (name.equals("<init>")) {
            for (Constructor<?> c : cls.getConstructors()) candidates.add(c);
        } else {
            for (Method m : allMethods(cls)) {
                if (m.getName().equals(name) && Modifier.isStatic(m.getModifiers()) == isStatic) candidates.add(m);
            }
        }
        Executable best = null;
        int bestScore = Integer.MAX_VALUE;
        for (Executable e : candidates) {
            int score = score(e, argKinds, returnKind);
            if (score >= 0 && score < bestScore) {
                best = e;
                bestScore = score;
            }
        }
        if (best != null) {
            best.setAccessible(true);
            return best;
        }
        throw new NoSuchMethodException(describeMiss(cls, name, argKinds, returnKind, isStatic, candidates));
    }

    /** For writes, kind is the value's kind and the field's type must accept it. */
    public static Field findField(Class<?> cls, String name, String kind, boolean isStatic, boolean forWrite)
            throws NoSuchFieldException {
        Field f;
        try {
            f = cls.getField(name);
        } catch (NoSuchFieldException e) {
            f = null;
            for (Class<?> c = cls; c != null && f == null; c = c.getSuperclass()) {
                try {
                    f = c.getDeclaredField(name);
                } catch (NoSuchFieldException ignored) {
                    // keep looking in the superclass
                }
            }
        }
        if (f == null || Modifier.isStatic(f.getModifiers()) != isStatic) {
            throw new NoSuchFieldException("Java field not found: " + (isStatic ? "static " : "") + cls.getName() + "."
                    + name);
        }
        if (forWrite ? paramScore(f.getType(), kind) < 0 : !returnMatches(f.getType(), kind)) {
            throw new NoSuchFieldException("Java field " + cls.getName() + "." + name + " is of type "
                    + f.getType().getTypeName() + ", not " + readable(kind));
        }
        f.setAccessible(true);
        return f;
    }

    public static String stackTrace(Throwable t) {
        StringWriter w = new StringWriter();
        t.printStackTrace(new PrintWriter(w));
        return w.toString();
    }

    private static List<Method> allMethods(Class<?> cls) {
        List<Method> out = new ArrayList<>();
        for (Method m : cls.getMethods()) out.add(m);
        for (Class<?> c = cls; c != null; c = c.getSuperclass()) {
            for (Method m : c.getDeclaredMethods()) {
                if (!Modifier.isPublic(m.getModifiers()) && !m.isSynthetic()) out.add(m);
            }
        }
        return out;
    }

    // -1: no match; otherwise lower is a closer match.
    private static int score(Executable e, String[] argKinds, String returnKind) {
        Class<?>[] params = e.getParameterTypes();
        if (params.length != argKinds.length) return -1;
        int score = 0;
        for (int i = 0; i < params.length; i++) {
            int s = paramScore(params[i], argKinds[i]);
            if (s < 0) return -1;
            score += s;
        }
        if (e instanceof Method && !returnMatches(((Method) e).getReturnType(), returnKind)) return -1;
        if (!Modifier.isPublic(e.getModifiers())) score += 1000;
        return score;
    }

    private static int paramScore(Class<?> param, String kind) {
        if (kind.equals("L*")) return param.isPrimitive() ? -1 : 1;
        Class<?> argType = typeOf(kind);
        if (argType == null) return -1;
        if (param.isPrimitive() || argType.isPrimitive()) return param == argType ? 0 : -1;
        if (param == argType) return 0;
        if (!param.isAssignableFrom(argType)) return -1;
        // Closest superclass first, then interfaces, then Object.
        if (param == Object.class) return 100;
        if (param.isInterface()) return 50;
        return 1 + depth(argType) - depth(param);
    }

    private static int depth(Class<?> c) {
        int d = 0;
        for (; c != null; c = c.getSuperclass()) d++;
        return d;
    }

    private static boolean returnMatches(Class<?> type, String kind) {
        if (kind == null || kind.isEmpty()) return true;
        if (kind.equals("L*")) return !type.isPrimitive();
        Class<?> want = typeOf(kind);
        return want != null && (type == want || (!type.isPrimitive() && want.isAssignableFrom(type)));
    }

    private static Class<?> typeOf(String kind) {
        switch (kind) {
            case "V": return void.class;
            case "Z": return boolean.class;
            case "B": return byte.class;
            case "C": return char.class;
            case "S": return short.class;
            case "I": return int.class;
            case "J": return long.class;
            case "F": return float.class;
            case "D": return double.class;
            default: break;
        }
        String name = kind.startsWith("L") && kind.endsWith(";") ? kind.substring(1, kind.length() - 1).replace('/', '.')
                : kind.replace('/', '.');
        try {
            return Class.forName(name, false, Reflect.class.getClassLoader());
        } catch (ClassNotFoundException e) {
            return null;
        }
    }

    private static String readable(String kind) {
        if (kind == null || kind.isEmpty()) return "any";
        if (kind.equals("L*")) return "Object";
        Class<?> c = typeOf(kind);
        if (c == null) return kind;
        String name = c.getTypeName();
        return name.startsWith("java.lang.") && name.indexOf('.', 10) < 0 ? name.substring(10) : name;
    }

    private static String describeMiss(Class<?> cls, String name, String[] argKinds, String returnKind, boolean isStatic,
            List<Executable> candidates) {
        StringBuilder b = new StringBuilder(name.equals("<init>") ? "Java constructor not found: " : "Java method not found: ");
        if (isStatic) b.append("static ");
        if (!name.equals("<init>") && returnKind != null && !returnKind.isEmpty()) b.append(readable(returnKind)).append(' ');
        b.append(cls.getName());
        if (!name.equals("<init>")) b.append('.').append(name);
        b.append('(');
        for (int i = 0; i < argKinds.length; i++) {
            if (i > 0) b.append(", ");
            b.append(readable(argKinds[i]));
        }
        b.append(')');
        if (!candidates.isEmpty()) {
            b.append("; candidates:");
            for (Executable e : candidates) b.append(' ').append(e.toGenericString()).append(';');
        }
        return b.toString();
    }
}
