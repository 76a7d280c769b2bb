/*
 * Resolves the share agent by giving FirstAgent the list's name, its configuration member and the
 * required base type.
 */
#include "kovasdk/modules/share/ShareFactory.h"

namespace KovaSDK::Modules::Share {

std::shared_ptr<KovaSDK::Modules::Share::BaseShareAgent> ShareFactory::GetInstance() {
    return FirstAgent<KovaSDK::Modules::Share::BaseShareAgent>("Share", &Module::Share, "share", Creation::NewObject,
                                                               "KovaSDK.Modules.Share.BaseShareAgent");
}

}  // namespace KovaSDK::Modules::Share
