/*
 * Resolves the customer service agent by giving FirstAgent the list's name, the configuration
 * member that holds the list, and the base type the result must have.
 */
#include "kovasdk/modules/customerservice/CustomerServiceFactory.h"

namespace KovaSDK::Modules::CustomerService {

std::shared_ptr<KovaSDK::Modules::CustomerService::BaseCustomerServiceAgent> CustomerServiceFactory::GetInstance() {
    return FirstAgent<KovaSDK::Modules::CustomerService::BaseCustomerServiceAgent>(
        "CustomerService", &Module::CustomerService, "customer service", Creation::NewObject,
        "KovaSDK.Modules.CustomerService.BaseCustomerServiceAgent");
}

}  // namespace KovaSDK::Modules::CustomerService
