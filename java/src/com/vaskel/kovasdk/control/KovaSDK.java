package com.vaskel.kovasdk.control;

import android.app.Activity;
import com.vaskel.kovasdk.bean.QDOrderInfoBean;
import com.vaskel.kovasdk.callback.QDCommonCallback;
import engine.standin.StandIn;

/** The SDK singleton. Each request answers later, on an SDK thread, through its callback. */
public final class KovaSDK {
    private static final String CLASS = "KovaSDK";
    private static final KovaSDK INSTANCE = new KovaSDK();

    private KovaSDK() {}

    public static KovaSDK getInstance() {
        StandIn.record(CLASS, null, "getInstance");
        return INSTANCE;
    }

    public void init(Activity activity, String appId, String appKey, String requestUrl, boolean flag,
            QDCommonCallback callback) {
        StandIn.call(CLASS, "init", callback, activity, appId, appKey, requestUrl, flag, callback);
    }

    public void login(QDCommonCallback callback) {
        StandIn.call(CLASS, "login", callback, callback);
    }

    public void reLogin(QDCommonCallback callback) {
        StandIn.call(CLASS, "reLogin", callback, callback);
    }

    public void explicitLogin(String termsUrl, String privacyUrl, QDCommonCallback callback) {
        StandIn.call(CLASS, "explicitLogin", callback, termsUrl, privacyUrl, callback);
    }

    public void switchAccount(String termsUrl, String privacyUrl, QDCommonCallback callback) {
        StandIn.call(CLASS, "switchAccount", callback, termsUrl, privacyUrl, callback);
    }

    public void logout(QDCommonCallback callback) {
        StandIn.call(CLASS, "logout", callback, callback);
    }

    public void deleteAccount(QDCommonCallback callback) {
        StandIn.call(CLASS, "deleteAccount", callback, callback);
    }

    public void getBindList(QDCommonCallback callback) {
        StandIn.call(CLASS, "getBindList", callback, callback);
    }

    public void bindThird(int provider, QDCommonCallback callback) {
        StandIn.call(CLASS, "bindThird", callback, provider, callback);
    }

    public String getAvatar(int provider, QDCommonCallback callback) {
        String r = StandIn.call(CLASS, "getAvatar", callback, provider, callback);
        return r == null ? "" : r;
    }

    public void showUserInfo(QDCommonCallback callback) {
        StandIn.call(CLASS, "showUserInfo", callback, callback);
    }

    public void facebookGetUserInfo(QDCommonCallback callback) {
        StandIn.call(CLASS, "facebookGetUserInfo", callback, callback);
    }

    public void uploadRole(String serverId, String serverName, String roleId, String roleName, String vip,
            String level, QDCommonCallback callback) {
        StandIn.call(CLASS, "uploadRole", callback, serverId, serverName, roleId, roleName, vip, level, callback);
    }

    public void pay(QDOrderInfoBean order, QDCommonCallback callback) {
        StandIn.call(CLASS, "pay", callback, order, callback);
    }

    public void alipay(QDOrderInfoBean order, QDCommonCallback callback) {
        StandIn.call(CLASS, "alipay", callback, order, callback);
    }

    public void wxpay(QDOrderInfoBean order, QDCommonCallback callback) {
        StandIn.call(CLASS, "wxpay", callback, order, callback);
    }

    public void recover() {
        StandIn.call(CLASS, "recover", null);
    }

    public void getInAPPSkuDetail(String[] productIds, QDCommonCallback callback) {
        StandIn.call(CLASS, "getInAPPSkuDetail", callback, productIds, callback);
    }

    public void getSUBSSkuDetail(String[] productIds, QDCommonCallback callback) {
        StandIn.call(CLASS, "getSUBSSkuDetail", callback, productIds, callback);
    }

    public void questionnaire(String code, QDCommonCallback callback) {
        StandIn.call(CLASS, "questionnaire", callback, code, callback);
    }

    public void getPushToken(QDCommonCallback callback) {
        StandIn.call(CLASS, "getPushToken", callback, callback);
    }

    public void setCustomerServiceUserInfo(String[] userInfo) {
        StandIn.call(CLASS, "setCustomerServiceUserInfo", null, (Object) userInfo);
    }

    public void showCustomerServiceChat() {
        StandIn.call(CLASS, "showCustomerServiceChat", null);
    }

    public void showCustomerServiceFAQs() {
        StandIn.call(CLASS, "showCustomerServiceFAQs", null);
    }
}
