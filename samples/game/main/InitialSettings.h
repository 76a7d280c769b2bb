#pragma once
// The game's entry: the launcher calls Lantern.InitialSettings.SetInitials once, by name, before it
// loads the game's launcher scene.
namespace Lantern {

class InitialSettings {
public:
    static void SetInitials();
    // How often SetInitials ran in this process.
    static int CallCount();
};

}  // namespace Lantern
