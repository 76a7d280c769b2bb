#pragma once
// The launcher's settings object, loaded from the packaged asset "LocalSettings" (resources/LocalSettings.json).
// The defaults below are those of a new object; the shipped asset carries the authored values.
#include <string>
#include <vector>

#include "engine/Settings.h"

struct LocalSettings {
    bool EnableHybrid = false;
    bool EnableRemoteBundles = false;
    bool EnableExternalDebugSettings = false;
    bool EnableVMS = false;
    bool IsDevelopment = false;
    std::string ExternalDebugSettingsUri = "Settings/DebugSettings.json";
    bool EnableExternalVMS = false;
    std::string VMSConfigName = "resversion.json";
    std::string ExternalVMSConfigUri = "Settings/resversion.json";
    bool RunInBackground = false;
    bool NeverSleep = false;
    std::string LocalLabel = "Local";
    std::string LocalRuntimePrefix = "{RuntimePath}";
    // No real content address starts with it (.invalid never resolves).
    std::string RemoteDefaultRuntimePrefix = "http://content.placeholder.invalid/lantern";
    std::string LocalResCatalogName = "LocalResCatalog.json";
    std::string LauncherPath = "Assets/_Project/Res/Scenes/Launcher.scene";
    std::string HybridTargetAOTDir = "_Project/Res/AOT";
    std::string HybridTargetHotFrameDir = "_Project/Res/HotFrame";
    std::string HybridTargetHotGameDir = "_Project/Res/HotGame";
    std::vector<std::string> HybridAOTAssemblies;
    std::vector<std::string> HybridHotFrameAssemblies;
    std::vector<std::string> HybridHotGameAssemblies;
    // A version-service request that has no answer after this long is a failed try.
    float VMSRequestTimeoutSeconds = 15;

    // Name of the packaged asset.
    static constexpr const char* kAssetName = "LocalSettings";
};

LANTERN_SETTINGS(LocalSettings, EnableHybrid, EnableRemoteBundles, EnableExternalDebugSettings, EnableVMS,
                 IsDevelopment, ExternalDebugSettingsUri, EnableExternalVMS, VMSConfigName, ExternalVMSConfigUri,
                 RunInBackground, NeverSleep, LocalLabel, LocalRuntimePrefix, RemoteDefaultRuntimePrefix,
                 LocalResCatalogName, LauncherPath, HybridTargetAOTDir, HybridTargetHotFrameDir,
                 HybridTargetHotGameDir, HybridAOTAssemblies, HybridHotFrameAssemblies, HybridHotGameAssemblies,
                 VMSRequestTimeoutSeconds)
