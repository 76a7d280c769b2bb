package com.vaskel.kovasdk.callback;

/** Supplies analytics properties computed at the time of each event, as JSON text. */
public interface QDDynamicSuperPropertiesHandler {
    String getDynamicSuperProperties();
}
