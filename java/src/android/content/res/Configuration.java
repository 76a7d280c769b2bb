package android.content.res;

import java.util.Locale;

/** Device configuration; only the locale is modelled. */
public class Configuration {
    public Locale locale;

    public Configuration() {
        this(Locale.getDefault());
    }

    public Configuration(Locale locale) {
        this.locale = locale;
    }
}
