package com.vaskel.kovasdk.callback;

/** Receives the answer of one request: a code, a message and the answer JSON. */
public interface QDCommonCallback {
    void onResult(int resultCode, String msg, String result);
}
