/*
 * Checks the plain records and the manager lookup through their public methods. The UserInfo and
 * OrderInfo tests build a record, change it through its setters and compare IsValid() or the exact
 * ToString() text, so a changed label or separator fails them. The manager test expects a process
 * in which nothing has installed an SDK implementation.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "gantry/OrderInfo.h"
#include "gantry/SdkManager.h"
#include "gantry/UserInfo.h"

TEST(UserInfoTest, ValidOnlyWithPositiveIdAndNonEmptyAccountAndToken) {
    struct Case {
        std::int32_t id;
        std::optional<std::string> account, token;
        bool valid;
    };
    // The first row is valid; the next six break one condition at a time, so a failure points to
    // the check that went missing.
    const Case cases[] = {
        {1, "acc", "tok", true},
        {0, "acc", "tok", false},
        {-5, "acc", "tok", false},
        {1, "acc", "", false},
        {1, "acc", std::nullopt, false},
        {1, "", "tok", false},
        {1, std::nullopt, "tok", false},
        {0, std::nullopt, std::nullopt, false},
    };
    for (const auto& c : cases) {
        UserInfo user(c.id, c.account, c.token, "d");
        EXPECT_EQ(user.IsValid(), c.valid) << user.ToString();
    }
    // Validity follows the current fields: raising the id from 0 to 9 makes the record valid, and
    // dropping the token makes it invalid again.
    UserInfo user(0, "a", "t", "d");
    user.SetId(9);
    EXPECT_TRUE(user.IsValid());
    user.SetToken(std::nullopt);
    EXPECT_FALSE(user.IsValid());
}

TEST(UserInfoTest, TextFormMasksAllButTheLastFourTokenUnits) {
    struct Case {
        std::optional<std::string> token;
        std::string shown;
    };
    // With n units, n - 4 become stars when n is above 4; otherwise the whole token is hidden. So
    // 5 units show "*bcde", but 4 units show "****".
    const Case cases[] = {
        {"abcdefghijklmnopqrst", std::string(16, '*') + "qrst"},
        {"abcde", "*bcde"},
        {"abcd", "****"},
        {"ab", "**"},
        {"", ""},
        {std::nullopt, ""},
        // Counted in UTF-16 units: each emoji is two units, each accented letter one.
        {"\xF0\x9F\x98\x80\xF0\x9F\x98\x80wxyz", "****wxyz"},
        {"\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9", "*\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9"},
        {"ab\xF0\x9F\x98\x80", "****"},
    };
    for (const auto& c : cases) {
        UserInfo user(42, "acc", c.token, "dist");
        EXPECT_EQ(user.ToString(), "Id: 42, Account: acc, Token: " + c.shown + ", DistinctID: dist");
    }
    // "secret-token" has 12 units, hence 8 stars and "oken".
    EXPECT_EQ(UserInfo(0, std::nullopt, "secret-token", std::nullopt).ToString(),
              "Id: 0, Account: , Token: ********oken, DistinctID: ");
}

TEST(OrderInfoTest, TextFormFillsElevenPlacesAndLeavesAbsentTextsEmpty) {
    OrderInfo order("gem.100", 499, "r1", "Hero", "12", "3", "ext", "Gems", "https://pay.example/notify", "s1", "Server 1");
    EXPECT_EQ(order.ToString(),
              "OrderInfo With ProductId: gem.100, Price: 499, RoleId: r1, RoleName: Hero, RoleLevel: 12, RoleVIP: 3, "
              "ExtendInfo: ext, ProductName: Gems, PayNotifyUrl: https://pay.example/notify, ServerId: s1, "
              "ServerName: Server 1");
    EXPECT_EQ(OrderInfo().ToString(),
              "OrderInfo With ProductId: , Price: 0, RoleId: , RoleName: , RoleLevel: , RoleVIP: , ExtendInfo: , "
              "ProductName: , PayNotifyUrl: , ServerId: , ServerName: ");
    OrderInfo partial;
    partial.SetPrice(-1);
    // The braces must come out unchanged: a value holding "{0}" may not be filled in as a
    // placeholder.
    partial.SetServerName("{0} literal");
    EXPECT_EQ(partial.ToString(),
              "OrderInfo With ProductId: , Price: -1, RoleId: , RoleName: , RoleLevel: , RoleVIP: , ExtendInfo: , "
              "ProductName: , PayNotifyUrl: , ServerId: , ServerName: {0} literal");
    // An unset text prints as empty but is still reported as absent.
    EXPECT_FALSE(partial.ProductId().has_value());
}

TEST(SdkManagerTest, NoInstanceBeforeAnImplementationInstallsItself) { EXPECT_EQ(SdkManager::Instance(), nullptr); }
