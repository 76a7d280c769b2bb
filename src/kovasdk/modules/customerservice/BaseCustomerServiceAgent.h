#pragma once
// Customer service: no answers come back.
#include "common/Value.h"
#include "platform/hotupdate/TypeRegistry.h"

namespace KovaSDK::Interfaces {

class ICustomerService {
public:
    virtual ~ICustomerService() = default;
    virtual void Chat() = 0;
    virtual void FAQ() = 0;
};

}  // namespace KovaSDK::Interfaces

namespace KovaSDK::Modules::CustomerService {

class BaseCustomerServiceAgent : public platform::hotupdate::Reflectable, public KovaSDK::Interfaces::ICustomerService {
public:
    // Text keys to values (sent by their text form), in the order they were added.
    using UserInfo = common::Dictionary;

    virtual void SetCustomerServiceUserInfo(const UserInfo& properties) = 0;
    void Chat() override = 0;
    void FAQ() override = 0;
};

}  // namespace KovaSDK::Modules::CustomerService
