package com.vaskel.kovaAd;

import com.vaskel.kovaAd.constant.ADPlatform;
import com.vaskel.kovasdk.callback.QDCommonCallback;
import engine.standin.StandIn;

/** Shows ads; answers once per ad event through the callback. */
public final class KovaAD {
    private static final String CLASS = "KovaAD";

    private KovaAD() {}

    public static void showRewardAd(String placement, ADPlatform platform, QDCommonCallback callback) {
        StandIn.call(CLASS, "showRewardAd", callback, placement, platform, callback);
    }

    public static void showInterstitialAd(ADPlatform platform, QDCommonCallback callback) {
        StandIn.call(CLASS, "showInterstitialAd", callback, platform, callback);
    }

    public static void showRewardedInterstitialAd(ADPlatform platform, QDCommonCallback callback) {
        StandIn.call(CLASS, "showRewardedInterstitialAd", callback, platform, callback);
    }
}
