package android.app;

import android.content.res.Configuration;
import android.content.res.Resources;
import java.util.Locale;

/** A minimal activity: resources with a configuration that carries the locale. */
public class Activity {
    private final Resources resources;

    public Activity() {
        this(Locale.getDefault());
    }

    public Activity(Locale locale) {
        resources = new Resources(new Configuration(locale));
    }

    /** Language tag form, e.g. "de-DE". */
    public Activity(String languageTag) {
        this(Locale.forLanguageTag(languageTag));
    }

    public Resources getResources() {
        return resources;
    }

    @Override
    public String toString() {
        return "Activity(" + resources.getConfiguration().locale + ")";
    }
}
