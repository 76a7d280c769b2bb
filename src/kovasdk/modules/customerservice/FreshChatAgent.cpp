/*
 * Passes customer service requests to the native SDK object held by the agent, and declares the
 * class to the type registry with an Instance property.
 */
#include "kovasdk/modules/customerservice/FreshChatAgent.h"

#include <vector>

#include "kovasdk/core/NativeSdk.h"
#include "kovasdk/modules/TesseraTypes.h"

namespace KovaSDK::Modules::CustomerService {

FreshChatAgent::FreshChatAgent() : _kovaSDK(NativeSdk::Instance()) {}

std::shared_ptr<FreshChatAgent> FreshChatAgent::Instance() {
    return platform::hotupdate::SharedInstance<FreshChatAgent>();
}

void FreshChatAgent::SetCustomerServiceUserInfo(const UserInfo& properties) {
    std::vector<std::string> texts;
    // Two slots per entry: two entries reserve 4 and go out as key, value, key, value. An empty
    // dictionary still makes the call, with an empty list.
    texts.reserve(properties.Size() * 2);
    for (const auto& [key, value] : properties) {
        texts.push_back(key);
        texts.push_back(value.ToString());
    }
    _kovaSDK.Call(NativeSdk::kSetCustomerServiceUserInfo, texts);
}

void FreshChatAgent::Chat() { _kovaSDK.Call(NativeSdk::kShowCustomerServiceChat); }

void FreshChatAgent::FAQ() { _kovaSDK.Call(NativeSdk::kShowCustomerServiceFAQs); }

namespace {

const KovaSDK::Modules::TesseraType kType(
    KovaSDK::Modules::NewAgentType<FreshChatAgent>("KovaSDK.Modules.CustomerService.FreshChatAgent")
        .Property("Instance", [] {
            // The upcast gives the property a Reflectable pointer that shares ownership with the
            // agent.
            return std::static_pointer_cast<platform::hotupdate::Reflectable>(FreshChatAgent::Instance());
        }));

}  // namespace

}  // namespace KovaSDK::Modules::CustomerService
