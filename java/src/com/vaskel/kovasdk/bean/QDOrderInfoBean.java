package com.vaskel.kovasdk.bean;

import engine.standin.StandIn;
import java.util.LinkedHashMap;
import java.util.Map;

/** One purchase order. Every setter call is journaled. */
public class QDOrderInfoBean {
    private static final String CLASS = "QDOrderInfoBean";

    private String productID;
    private String oldPurchaseID;
    private int price;
    private String extendInfo;
    private String serverId;
    private String serverName;
    private String roleId;
    private String roleName;
    private String roleVIP;
    private String roleLevel;
    private String isSubscription;
    private String payNotifyUrl;
    private String productName;

    public QDOrderInfoBean() {
        StandIn.record(CLASS, this, "<init>");
    }

    public void setProductID(String v) { StandIn.record(CLASS, this, "setProductID", v); productID = v; }
    public void setOldPurchaseID(String v) { StandIn.record(CLASS, this, "setOldPurchaseID", v); oldPurchaseID = v; }
    public void setPrice(int v) { StandIn.record(CLASS, this, "setPrice", v); price = v; }
    public void setExtendInfo(String v) { StandIn.record(CLASS, this, "setExtendInfo", v); extendInfo = v; }
    public void setServerId(String v) { StandIn.record(CLASS, this, "setServerId", v); serverId = v; }
    public void setServerName(String v) { StandIn.record(CLASS, this, "setServerName", v); serverName = v; }
    public void setRoleId(String v) { StandIn.record(CLASS, this, "setRoleId", v); roleId = v; }
    public void setRoleName(String v) { StandIn.record(CLASS, this, "setRoleName", v); roleName = v; }
    public void setRoleVIP(String v) { StandIn.record(CLASS, this, "setRoleVIP", v); roleVIP = v; }
    public void setRoleLevel(String v) { StandIn.record(CLASS, this, "setRoleLevel", v); roleLevel = v; }
    public void setIsSubscription(String v) { StandIn.record(CLASS, this, "setIsSubscription", v); isSubscription = v; }
    public void setPayNotifyUrl(String v) { StandIn.record(CLASS, this, "setPayNotifyUrl", v); payNotifyUrl = v; }
    public void setProductName(String v) { StandIn.record(CLASS, this, "setProductName", v); productName = v; }

    public String getProductID() { return productID; }
    public String getOldPurchaseID() { return oldPurchaseID; }
    public int getPrice() { return price; }
    public String getExtendInfo() { return extendInfo; }
    public String getServerId() { return serverId; }
    public String getServerName() { return serverName; }
    public String getRoleId() { return roleId; }
    public String getRoleName() { return roleName; }
    public String getRoleVIP() { return roleVIP; }
    public String getRoleLevel() { return roleLevel; }
    public String getIsSubscription() { return isSubscription; }
    public String getPayNotifyUrl() { return payNotifyUrl; }
    public String getProductName() { return productName; }

    /** Journal form: the bean's identity and its fields. */
    public Map<String, Object> toJson() {
        Map<String, Object> m = new LinkedHashMap<>();
        m.put("bean", CLASS);
        m.put("object", (long) System.identityHashCode(this));
        m.put("productID", productID);
        m.put("oldPurchaseID", oldPurchaseID);
        m.put("price", price);
        m.put("extendInfo", extendInfo);
        m.put("serverId", serverId);
        m.put("serverName", serverName);
        m.put("roleId", roleId);
        m.put("roleName", roleName);
        m.put("roleVIP", roleVIP);
        m.put("roleLevel", roleLevel);
        m.put("isSubscription", isSubscription);
        m.put("payNotifyUrl", payNotifyUrl);
        m.put("productName", productName);
        return m;
    }
}
