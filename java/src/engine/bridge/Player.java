package engine.bridge;

import android.app.Activity;

/** The engine's player: holds the activity the app currently runs in. */
public final class Player {
    public static volatile Activity currentActivity = new Activity();

    private Player() {}
}
