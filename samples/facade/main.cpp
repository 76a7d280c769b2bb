// A game that runs without the publisher SDK: installs the offline facade, logs in and prints what the
// facade reports about the device. Usage: lantern-facade-sample [--data-dir DIR]
#include <iostream>

#include "engine/App.h"
#include "engine/FrameLoop.h"
#include "engine/Log.h"
#include "engine/Scenes.h"
#include "gantry/FakeSdkManager.h"

int main(int argc, char** argv) {
    engine::App::Configure(argc, argv);
    engine::FrameLoop::Instance().SetClock(std::make_unique<engine::ManualClock>(1.0 / 60));
    engine::Log::SetConsoleEnabled(false);

    FakeSdkManager::CreateInstance();
    SdkManager* sdk = SdkManager::Instance();
    if (!sdk) {
        std::cerr << "no facade installed\n";
        return 1;
    }

    sdk->InitSDK([](const std::string& message) { std::cout << "init: " << message << "\n"; },
                 [](const std::string& message) { std::cout << "init failed: " << message << "\n"; });
    sdk->Login(
        [](const UserInfo& user) {
            std::cout << "login: " << user.ToString() << (user.IsValid() ? "" : " (placeholder, not valid)") << "\n";
        },
        [](const std::string& message) { std::cout << "login failed: " << message << "\n"; });

    foundation::Dictionary info = sdk->GetDeviceInfo();
    std::cout << "device information (" << info.Size() << " entries):\n";
    for (const auto& [key, value] : info) std::cout << "  " << key << " = " << value.ToString() << "\n";

    sdk->GetPushToken([](const std::string& token, const std::string&) {
        std::cout << "push token: " << (token.empty() ? "(none)" : "received") << "\n";
    });

    engine::FrameLoop::Instance().RunFrames(1);
    engine::Scenes::Reset();
    return 0;
}
