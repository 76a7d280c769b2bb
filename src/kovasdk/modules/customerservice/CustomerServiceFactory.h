#pragma once
// The customer service module's agent: a new object of the first entry of the configuration's "CustomerService" list,
// or null (with a warning) when the list is empty. Errors as BaseFactory's.
#include <memory>

#include "kovasdk/modules/BaseFactory.h"
#include "kovasdk/modules/customerservice/BaseCustomerServiceAgent.h"

namespace KovaSDK::Modules::CustomerService {

class CustomerServiceFactory : public BaseFactory {
public:
    static std::shared_ptr<KovaSDK::Modules::CustomerService::BaseCustomerServiceAgent> GetInstance();
};

}  // namespace KovaSDK::Modules::CustomerService
