/*
 * Takes code modules from raw bytes or from library files to running types and scenes, and checks
 * what every refusal leaves behind. Loading from bytes needs a fixed order: the metadata of
 * liblantern.so is registered first, then GameFrame is loaded, then GameMain, which links to it;
 * several tests leave out one step and expect the matching error. Loaded modules, registered types
 * and scene builders live in shared registries, so a failed load is judged by looking there as
 * well as at its message. Damaged images are also given to the ELF inspection directly, without
 * loading them.
 */
#include "platform/hotupdate/ModuleLoader.h"

#include <elf.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <mutex>
#include <random>

#include "Payloads.h"
#include "engine/App.h"
#include "engine/FrameLoop.h"
#include "engine/Log.h"
#include "engine/Scenes.h"
#include "engine/Time.h"
#include "engine/ui/HeadlessRenderer.h"
#include "foundation/FDataSaver.h"
#include "gantry/FakeSdkManager.h"
#include "platform/content/Bundle.h"
#include "platform/content/ContentBuilder.h"
#include "platform/hotupdate/ElfImage.h"
#include "platform/hotupdate/Errors.h"
#include "platform/hotupdate/Metadata.h"
#include "platform/hotupdate/TypeRegistry.h"
#include "support/FrameTest.h"
#include "support/LogCapture.h"

using namespace platform::hotupdate;
using namespace hotupdate_test;
namespace fs = std::filesystem;

namespace {

// The content catalog, the scene list of GameMain and the scene registry must all use this exact
// key.
constexpr const char* kLauncherScene = "Assets/_Project/Res/Scenes/Launcher.scene";

// Builds the sample game's content set (local or remote) with the content build and answers the bytes
// of each payload as read out of the bundle that holds it.
std::map<std::string, Bytes> BuildAndReadBundle(const std::string& location, const fs::path& out) {
    platform::content::BuildOptions options;
    options.manifestPath = std::string(LANTERN_GAME_PAYLOADS) + "/game-content." + location + ".json";
    options.outDir = out.string();
    options.version = "1.0.0";
    options.remotePrefix = "{CdnRoot}";
    auto result = platform::content::BuildContent(options);
    std::map<std::string, Bytes> payloads;
    for (const std::string& key : {kAotKey, kFrameKey, kGameKey}) {
        const auto* asset = result.catalog.FindAsset(key);
        if (!asset) throw std::runtime_error("the catalog has no asset " + key);
        const auto* bundle = result.catalog.FindBundle(asset->bundle);
        // Makes sure the manifest really put the payload in the requested set; otherwise comparing
        // the local with the remote payloads would prove nothing.
        if (bundle->remote != (location == "remote")) throw std::runtime_error("bundle in the wrong content set");
        // The build writes remote bundles and local ones to different folders, so the flag of the
        // bundle picks the folder.
        fs::path file = fs::path(bundle->remote ? result.cdnDir : result.runtimeDir) / bundle->name;
        auto raw = platform::content::BundleReader(file.string()).Read(key);
        // The reader's data is copied byte for byte into the std::byte container that the module
        // loader takes.
        payloads[key] = Bytes(reinterpret_cast<const std::byte*>(raw.data()), reinterpret_cast<const std::byte*>(raw.data()) + raw.size());
    }
    if (!result.catalog.FindScene(kLauncherScene)) throw std::runtime_error("the catalog has no launcher scene");
    return payloads;
}

class ModuleLoaderTest : public testsupport::FrameTest {
protected:
    // Runs the frame tests with a step of 1/60 second.
    ModuleLoaderTest() : FrameTest(1.0 / 60) {}

    void SetUp() override {
        FrameTest::SetUp();
    }

    // The library registers its own types (module "Tessera") when it loads; failed loads add none.
    const std::vector<std::string> modulesAtStart_ = TypeRegistry::Instance().Modules();

    // Counts log lines that contain the text, so a line holding it twice still counts once.
    int Count(const std::string& text) {
        auto lines = log_.Texts();
        return static_cast<int>(std::count_if(lines.begin(), lines.end(),
                                              [&](const std::string& l) { return l.find(text) != std::string::npos; }));
    }
    // A failed ASSERT leaves just this helper, not the calling test, which then goes on without
    // registered metadata.
    static void RegisterBuiltMetadata() {
        ASSERT_EQ(RegisterSupplementaryMetadata(ReadFile(PayloadFile(kAotKey)), MetadataMode::Superset), MetadataResult::Ok);
    }
    // Loads bytes that must be refused with an error of type E and returns its message. A
    // successful load or another kind of exception is recorded as a test failure and gives an
    // empty string, so the text checks of the caller fail too. The handler for E stands first
    // because handlers are tried in order and the one for std::exception would otherwise take it.
    template <class E>
    static std::string ErrorOf(const Bytes& bytes) {
        try {
            ModuleLoader::LoadFromBytes(bytes);
        } catch (const E& e) {
            return e.what();
        } catch (const std::exception& e) {
            ADD_FAILURE() << "unexpected error kind: " << e.what();
            return {};
        }
        ADD_FAILURE() << "the load succeeded";
        return {};
    }

    testsupport::LogCapture log_;
};

// A macro and not a function, so that a failure reports the line of the test and callers can
// stream more text after it. When the check fails, text is evaluated a second time for the
// message, so a load written as its argument runs again.
#define EXPECT_CONTAINS(text, part) EXPECT_NE(std::string(text).find(part), std::string::npos) << (text)

TEST_F(ModuleLoaderTest, SampleGameLoadsFromABundleAndRunsItsEntryAndScene) {
    // The process id keeps test processes that run at the same time out of each other's folders.
    fs::path dir = fs::path(::testing::TempDir()) / ("hotupdate-content-" + std::to_string(::getpid()));
    auto local = BuildAndReadBundle("local", dir / "local");
    auto remote = BuildAndReadBundle("remote", dir / "remote");
    // Local and remote differ in where the bundle lies, never in the bytes of a payload.
    EXPECT_EQ(local, remote);
    EXPECT_EQ(local[kGameKey], ReadFile(PayloadFile(kGameKey)));

    ASSERT_EQ(RegisterSupplementaryMetadata(local[kAotKey], MetadataMode::Superset), MetadataResult::Ok);
    // GameFrame goes first because GameMain needs libGameFrame.so to be loaded already.
    auto frame = ModuleLoader::LoadFromBytes(local[kFrameKey]);
    EXPECT_EQ(frame->name, "GameFrame");
    // A module loaded from bytes has no file, so its source is the word "memory"; one loaded by
    // name reports its path.
    EXPECT_EQ(frame->source, "memory");
    EXPECT_EQ(frame->types, std::vector<std::string>{"Lantern.Frame.StatusBoard"});
    Bytes gameBytes = local[kGameKey];
    auto game = ModuleLoader::LoadFromBytes(gameBytes);
    EXPECT_EQ(game->name, "GameMain");
    EXPECT_EQ(game->scenes, std::vector<std::string>{kLauncherScene});

    // SetInitials updates the saved GameLaunches record, so the saver needs its folder before the
    // first call.
    FDataSaver::Init((dir / "data").string());
    // Set to false first, so that the value true further down can only come from SetInitials.
    engine::App::SetRunInBackground(false);
    auto entry = TypeRegistry::Instance().Find("Lantern.InitialSettings, GameMain");
    ASSERT_TRUE(entry);
    EXPECT_EQ(entry->FindMethod("Missing"), nullptr);
    ASSERT_TRUE(entry->Invoke("SetInitials"));
    EXPECT_TRUE(engine::App::RunInBackground());
    EXPECT_EQ(FDataSaver::loadData<nlohmann::ordered_json>("GameLaunches")["launches"], 1);
    EXPECT_EQ(Count("Lantern.InitialSettings: SetInitials done"), 1);
    EXPECT_EQ(Count("GameFrame: SetInitials called"), 1);  // the game module reached its framework module
    ASSERT_TRUE(entry->Invoke("SetInitials"));
    // The count goes from 1 to 2, so the second call read back what the first one had saved.
    EXPECT_EQ(FDataSaver::loadData<nlohmann::ordered_json>("GameLaunches")["launches"], 2);

    // Loading the same bytes again (a retried phase) answers the module loaded before.
    auto again = ModuleLoader::LoadFromBytes(gameBytes);
    // Compares handles: the second load must answer the very module object of the first, not an
    // equal copy.
    EXPECT_EQ(again, game);
    // Registering the module again would show as a repeated type name here, as a new entry in the
    // next check or as a second log line.
    EXPECT_EQ(TypeRegistry::Instance().TypeNames("GameMain"), std::vector<std::string>{"Lantern.InitialSettings"});
    EXPECT_EQ(TypeRegistry::Instance().Find("Lantern.InitialSettings, GameMain"), entry);
    EXPECT_EQ(Count("code module 'GameMain' loaded"), 1);
    // GameFrame and GameMain; the repeated load of GameMain adds nothing.
    EXPECT_EQ(ModuleLoader::Loaded().size(), 2u);
    fs::remove_all(dir);
}

TEST_F(ModuleLoaderTest, GamesLauncherSceneShowsTheGameRunningWithTheFacade) {
    RegisterBuiltMetadata();
    ModuleLoader::LoadFromBytes(ReadFile(PayloadFile(kFrameKey)));
    ModuleLoader::LoadFromBytes(ReadFile(PayloadFile(kGameKey)));
    FakeSdkManager::CreateInstance();
    // Called once before the scene is loaded, which is where "ran 1 time(s)" on the screen comes
    // from.
    TypeRegistry::Instance().Find("Lantern.InitialSettings, GameMain")->Invoke("SetInitials");

    engine::Scenes::Load(kLauncherScene);
    // Three frames give "frame 3" on the screen, while the log line must appear once and not once
    // per frame.
    engine::FrameLoop::Instance().RunFrames(3);
    EXPECT_EQ(Count("GameMain: the game is running"), 1);
    std::string shown = engine::ui::HeadlessRenderer::RenderScenes();
    EXPECT_CONTAINS(shown, "The game is running");
    EXPECT_CONTAINS(shown, "frame 3 - SetInitials ran 1 time(s)");
    EXPECT_CONTAINS(shown, "SetInitials called");
    EXPECT_CONTAINS(shown, "login: Id: ");
    EXPECT_CONTAINS(shown, "no Global settings object");
}

TEST_F(ModuleLoaderTest, ModuleRefusesToLoadBeforeTheInterfaceMetadataIsRegistered) {
    Bytes frame = ReadFile(PayloadFile(kFrameKey));
    std::string error = ErrorOf<ModuleLoadError>(frame);
    EXPECT_CONTAINS(error, "interface metadata of liblantern.so");
    EXPECT_CONTAINS(error, "not registered");
    EXPECT_FALSE(TypeRegistry::Instance().HasModule("GameFrame"));
    // The refusal must come before anything is recorded, neither a module nor its types.
    EXPECT_TRUE(ModuleLoader::Loaded().empty());

    RegisterBuiltMetadata();
    // The same bytes load once the metadata is there, so an early refusal is not remembered
    // against them.
    EXPECT_EQ(ModuleLoader::LoadFromBytes(frame)->name, "GameFrame");
}

TEST_F(ModuleLoaderTest, GameModuleNeedsItsFrameworkModuleLoadedFirst) {
    RegisterBuiltMetadata();
    Bytes game = ReadFile(PayloadFile(kGameKey));
    // The message has to name the missing library, which tells the reader what to load first.
    EXPECT_CONTAINS(ErrorOf<ModuleLoadError>(game), "libGameFrame.so");
    EXPECT_FALSE(TypeRegistry::Instance().HasModule("GameMain"));

    ModuleLoader::LoadFromBytes(ReadFile(PayloadFile(kFrameKey)));
    // The bytes refused above load as soon as GameFrame is present.
    EXPECT_EQ(ModuleLoader::LoadFromBytes(game)->name, "GameMain");
}

TEST_F(ModuleLoaderTest, BytesThatAreNotAModuleForThisProcessGiveClearErrors) {
    // Registered first, so that no case can fail for missing metadata instead of for its bytes.
    RegisterBuiltMetadata();
    const Bytes module = ReadFile(PayloadFile(kFrameKey));
    // Returns a copy of a valid module with consecutive bytes replaced from the offset on; offset
    // is a copy too, so it can be advanced in the loop.
    auto patched = [&](std::size_t offset, std::initializer_list<unsigned char> values) {
        Bytes copy = module;
        for (unsigned char v : values) copy[offset++] = std::byte{v};
        return copy;
    };
    Bytes garbage(4096);
    // The fixed seed gives the same garbage in every run.
    std::mt19937 random(7);
    for (auto& b : garbage) b = std::byte(random() & 0xff);
    // Chosen relative to the machine the test runs on, so the case is a mismatch on both x86-64
    // and AArch64.
    const std::uint16_t otherMachine = HostMachine() == EM_AARCH64 ? EM_X86_64 : EM_AARCH64;

    struct Case {
        const char* what;
        Bytes bytes;
        const char* message;
    };
    // The damage goes from coarse to fine. Forty bytes keep the ELF magic but are shorter than the
    // 64 bytes of Elf64_Ehdr, half the file has a whole header whose tables or contents lie past
    // the end, and one missing byte must still be noticed. The patched fields are 16 bits wide and
    // stored low byte first: EM_AARCH64, 183, is written as 183 and 0. EI_CLASS is an index into
    // e_ident, which starts the file, so it serves as an offset directly.
    const Case cases[] = {
        {"garbage", garbage, "not a code module for this platform"},
        {"text", FromText("MZ this is not a module at all"), "not a code module for this platform"},
        {"empty", Bytes{}, "empty"},
        {"header only", Bytes(module.begin(), module.begin() + 40), "truncated"},
        {"first half", Bytes(module.begin(), module.begin() + module.size() / 2), "truncated"},
        {"last byte cut", Bytes(module.begin(), module.end() - 1), "truncated"},
        {"other architecture",
         patched(offsetof(Elf64_Ehdr, e_machine), {static_cast<unsigned char>(otherMachine & 0xff), static_cast<unsigned char>(otherMachine >> 8)}),
         "built for"},
        {"32-bit image", patched(EI_CLASS, {ELFCLASS32}), "32-bit"},
        {"not a shared object", patched(offsetof(Elf64_Ehdr, e_type), {ET_REL, 0}), "not a shared object"},
    };
    for (const auto& c : cases) {
        std::string error = ErrorOf<ModuleFormatError>(c.bytes);
        EXPECT_CONTAINS(error, c.message) << c.what;
    }
    // Index 6 is the "other architecture" case, so a case added before it moves this number; the
    // message must also name the foreign machine.
    EXPECT_CONTAINS(ErrorOf<ModuleFormatError>(cases[6].bytes), MachineName(otherMachine));
    EXPECT_TRUE(ModuleLoader::Loaded().empty());
    EXPECT_EQ(TypeRegistry::Instance().Modules(), modulesAtStart_);
    // The loader is still in working order.
    EXPECT_EQ(ModuleLoader::LoadFromBytes(module)->name, "GameFrame");
}

TEST(ElfInspection, DamagedImagesAreRefusedWithoutReadingOutsideTheBytes) {
    const Bytes module = ReadFile(PayloadFile(kFrameKey));
    // The header is copied out with memcpy because the byte buffer gives no guarantee of alignment
    // for Elf64_Ehdr.
    const auto header = [&] {
        Elf64_Ehdr h;
        std::memcpy(&h, module.data(), sizeof h);
        return h;
    }();
    // Damage the headers and the tables they point at; each result is an image or a format error.
    std::mt19937 random(11);
    // Offset and length of the file header, the program header table and the section header table,
    // taken from the undamaged module.
    const std::size_t regions[][2] = {{0, sizeof(Elf64_Ehdr)},
                                      {header.e_phoff, header.e_phnum * sizeof(Elf64_Phdr)},
                                      {header.e_shoff, header.e_shnum * sizeof(Elf64_Shdr)}};
    int refused = 0;
    for (int round = 0; round < 1000; ++round) {
        Bytes copy = module;
        // The rounds take turns: round 0 damages the file header, round 1 the program headers,
        // round 2 the section headers, round 3 the file header again.
        const auto& region = regions[round % 3];
        // Replaces one to four bytes; a random byte may equal the old one or hit a field without
        // influence, so a round may also end with a valid image.
        for (int flips = 1 + random() % 4; flips > 0; --flips)
            copy[region[0] + random() % region[1]] = std::byte(random() & 0xff);
        // Only the format error counts as a refusal; any other exception leaves the loop and fails
        // the test.
        try {
            InspectElf(copy);
        } catch (const ModuleFormatError&) {
            ++refused;
        }
    }
    // Shows that the damage reached fields that are checked; the exact number is left open because
    // some damaged copies may still be accepted.
    EXPECT_GT(refused, 0);
}

TEST_F(ModuleLoaderTest, LibrariesThatAreNotProperModulesAreRefused) {
    RegisterBuiltMetadata();
    // Each fixture library is paired with the part of the error that tells its defect; the
    // metadata is registered above, so its absence cannot be the reason.
    const std::pair<const char*, const char*> cases[] = {
        {"NoRegister", "no registration function 'lantern_module_register'"},
        {"OwnCopy", "code module 'OwnCopy' carries its own copy of the app library; it must link liblantern.so"},
        {"OtherAbi", "uses module interface 2"},
    };
    for (auto [fixture, message] : cases) {
        Bytes bytes = ReadFile(FixtureFile(fixture));
        EXPECT_CONTAINS(ErrorOf<ModuleLoadError>(bytes), message);
        EXPECT_CONTAINS(ErrorOf<ModuleLoadError>(bytes), message);  // a second try gets the same answer
    }
    EXPECT_TRUE(ModuleLoader::Loaded().empty());
    // Compared with the list taken at the start and not with an empty one, because the app
    // library's own types are registered already.
    EXPECT_EQ(TypeRegistry::Instance().Modules(), modulesAtStart_);
}

TEST_F(ModuleLoaderTest, FailingRegistrationLeavesNothingRegistered) {
    RegisterBuiltMetadata();
    Bytes bytes = ReadFile(FixtureFile("Throwing"));
    // The second attempt must fail in the same way: had the first left the module marked as
    // loaded, the load would succeed.
    for (int attempt = 0; attempt < 2; ++attempt) {
        try {
            ModuleLoader::LoadFromBytes(bytes);
            FAIL() << "the registration error must reach the caller";
        } catch (const ModuleRegistrationError& e) {
            // InnerMessage carries the text of the fixture's own error unchanged, while what()
            // adds the name of the module.
            EXPECT_EQ(e.InnerMessage(), "fixture registration fails on purpose");
            EXPECT_CONTAINS(e.what(), "code module 'Throwing'");
        }
        // After the throw the module, its type and its scene builder must all be missing, so a
        // registration that stops halfway leaves no usable part.
        EXPECT_FALSE(TypeRegistry::Instance().HasModule("Throwing"));
        EXPECT_FALSE(TypeRegistry::Instance().Find("Fixture.Half, Throwing"));
        EXPECT_FALSE(engine::Scenes::HasBuilder("Assets/Fixture/Half.scene"));
        EXPECT_EQ(ModuleLoader::Find("Throwing"), nullptr);
    }
}

TEST_F(ModuleLoaderTest, OtherBytesCannotReplaceALoadedModule) {
    RegisterBuiltMetadata();
    ModuleLoader::LoadFromBytes(ReadFile(PayloadFile(kFrameKey)));
    auto game = ModuleLoader::LoadFromBytes(ReadFile(PayloadFile(kGameKey)));
    auto entry = TypeRegistry::Instance().Find("Lantern.InitialSettings, GameMain");

    // Modules are told apart by the name they declare and not by their file: Impostor is refused
    // under the name 'GameMain' because its bytes differ from the loaded ones.
    EXPECT_CONTAINS(ErrorOf<ModuleLoadError>(ReadFile(FixtureFile("Impostor"))), "'GameMain' is already loaded from other bytes");
    EXPECT_EQ(ModuleLoader::Find("GameMain"), game);
    EXPECT_EQ(TypeRegistry::Instance().Find("Lantern.InitialSettings, GameMain"), entry);
    // Calling the entry found before the refused load shows that the first module's code still
    // runs.
    entry->Invoke("SetInitials");
    EXPECT_EQ(Count("Lantern.InitialSettings: SetInitials done"), 1);
}

TEST_F(ModuleLoaderTest, ModuleCannotTakeTheNameOfTheAppsOwnClasses) {
    RegisterBuiltMetadata();
    // The app takes the module name before the load; the loader must leave this registration alone
    // and refuse the module.
    TypeRegistry::Instance().Register("GameMain", TypeDefinition("App.Owned"));
    // With the framework module in place, the name is the only reason left for a refusal.
    ModuleLoader::LoadFromBytes(ReadFile(PayloadFile(kFrameKey)));
    EXPECT_CONTAINS(ErrorOf<ModuleLoadError>(ReadFile(PayloadFile(kGameKey))), "taken by classes the app registered itself");
    EXPECT_FALSE(TypeRegistry::Instance().Find("Lantern.InitialSettings, GameMain"));
    // The refused module must not leave its scene builder behind either.
    EXPECT_FALSE(engine::Scenes::HasBuilder(kLauncherScene));
}

TEST_F(ModuleLoaderTest, SymbolsOutsideTheRegisteredMetadataAreRefused) {
    Bytes frame = ReadFile(PayloadFile(kFrameKey));
    ElfImage image = InspectElf(frame);
    const auto& app = FindAppLibrary("liblantern.so")->Symbols();
    // Keeps the undefined symbols of GameFrame that liblantern.so exports; the others come from
    // other libraries and are not a matter for this metadata.
    std::set<std::string> used;
    for (const auto& s : image.undefinedSymbols)
        if (app.count(s)) used.insert(s);
    // Fatal, because *used.begin() below needs at least one element.
    ASSERT_FALSE(used.empty()) << "GameFrame should take symbols from liblantern.so";

    auto metadata = *DecodeMetadata(ReadFile(PayloadFile(kAotKey)));
    // Takes out a single symbol that the module needs. The set is sorted, so the same module gives
    // the same choice in every run.
    std::erase_if(metadata.symbols, [&](const std::string& s) { return s == *used.begin(); });
    // Registration accepts the payload although a symbol is missing from it; the gap is found only
    // when a module that uses the symbol is loaded.
    ASSERT_EQ(RegisterSupplementaryMetadata(FromText(EncodeMetadata(metadata)), MetadataMode::Superset), MetadataResult::Ok);

    std::string error = ErrorOf<ModuleLoadError>(frame);
    EXPECT_CONTAINS(error, "does not cover");
    EXPECT_CONTAINS(error, *used.begin());
    EXPECT_FALSE(TypeRegistry::Instance().HasModule("GameFrame"));
}

TEST_F(ModuleLoaderTest, ShippedModulesLoadByNameWithoutMetadata) {
    // The first folder does not exist, so the search has to pass over it and go on to the next
    // one.
    ModuleLoader::SetSearchPaths({"/nonexistent-dir", LANTERN_GAME_DIR});
    // Loading by name asks for no metadata, unlike loading from bytes, but the framework module
    // still goes first.
    auto frame = ModuleLoader::LoadByName("GameFrame");
    auto game = ModuleLoader::LoadByName("GameMain");
    EXPECT_EQ(game->source, std::string(LANTERN_GAME_DIR) + "/libGameMain.so");
    ASSERT_TRUE(TypeRegistry::Instance().Find("Lantern.InitialSettings, GameMain"));
    EXPECT_TRUE(TypeRegistry::Instance().Find("Lantern.InitialSettings, GameMain")->Invoke("SetInitials"));

    // The payload holds the same image: it is the module already loaded.
    RegisterBuiltMetadata();
    // Registered metadata is needed again here because this load starts from bytes; identical
    // contents then lead to the module that came from the file.
    EXPECT_EQ(ModuleLoader::LoadFromBytes(ReadFile(PayloadFile(kGameKey))), game);
    EXPECT_EQ(ModuleLoader::LoadByName("GameMain"), game);

    // An unknown name and names with a slash all end in ModuleLoadError; a name is not accepted as
    // a path, even where "../GameMain" mentions an existing module.
    for (const char* name : {"Nope", "../GameMain", "", "a/b"}) {
        try {
            ModuleLoader::LoadByName(name);
            ADD_FAILURE() << name;
        } catch (const ModuleLoadError& e) {
            EXPECT_CONTAINS(e.what(), name);
        }
    }
}

}  // namespace
