package com.vaskel.kovaAd.constant;

/** Ad networks the ad class can show through. */
public enum ADPlatform {
    ADMOB,
    APPLOVIN
}
