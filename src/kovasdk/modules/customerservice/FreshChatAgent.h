#pragma once
// Customer service through the native SDK: user information, chat and FAQ, none answered.
// Holds the native SDK singleton, taken by the constructor. Instance is a second object of the class,
// made on first use, that the factory never hands out.
#include <memory>
#include <string>

#include "kovasdk/modules/customerservice/BaseCustomerServiceAgent.h"
#include "platform/jni/Java.h"

namespace KovaSDK::Modules::CustomerService {

class FreshChatAgent : public BaseCustomerServiceAgent {
public:
    FreshChatAgent();
    static std::shared_ptr<FreshChatAgent> Instance();

    // One String[] argument: key, value, key, value ... in insertion order, each value by its text form.
    void SetCustomerServiceUserInfo(const UserInfo& properties) override;
    void Chat() override;
    void FAQ() override;
    std::string ToString() const override { return "KovaSDK.Modules.CustomerService.FreshChatAgent"; }

private:
    platform::jni::JavaObject _kovaSDK;
};

}  // namespace KovaSDK::Modules::CustomerService
