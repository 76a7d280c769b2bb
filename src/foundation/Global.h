#pragma once
// Global: the framework's scene singleton holding the shared settings objects. DontDestroyOnLoad: keeps
// its (root) object alive across scene loads. Main thread only.
#include <memory>
#include <string>

#include "engine/Component.h"
#include "engine/Object.h"
#include "foundation/GlobalSettings.h"

class Global : public engine::Component {
public:
    std::shared_ptr<::GlobalSettings> GlobalSettings = std::make_shared<::GlobalSettings>();
    std::shared_ptr<::DebugSettings> DebugSettings = std::make_shared<::DebugSettings>();

    // The registered Global, else the first active one in the loaded scenes (registered then). Throws
    // foundation::NullReferenceError when there is none.
    static Global& Instance();

    // Applies <persistent-data>/<externalUri> over fresh DebugSettings defaults when useExternalFile.
    // A file that cannot be read or applied is reported as one warning and changes nothing.
    void SetExternalDebug(bool useExternalFile, const std::string& externalUri);

protected:
    void OnStart() override;
    void OnDestroy() override;

private:
    static engine::Ref<Global> m_Instance;
};

class DontDestroyOnLoad : public engine::Component {
protected:
    void OnStart() override;
};
