// GameMain's registration: the entry type and the launcher scene.
#include "InitialSettings.h"
#include "LauncherScene.h"
#include "platform/hotupdate/ModuleApi.h"

LANTERN_CODE_MODULE("GameMain")

void LanternRegisterModule(platform::hotupdate::ModuleRegistrar& module) {
    module.Type("Lantern.InitialSettings")
        .Method("SetInitials", &Lantern::InitialSettings::SetInitials)
        .Method("CallCount", &Lantern::InitialSettings::CallCount);
    module.Scene(Lantern::kLauncherScenePath, &Lantern::BuildLauncherScene);
}
