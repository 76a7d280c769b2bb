package android.content.res;

/** The app's resources; only the configuration is modelled. */
public class Resources {
    private final Configuration configuration;

    public Resources(Configuration configuration) {
        this.configuration = configuration;
    }

    public Configuration getConfiguration() {
        return configuration;
    }
}
