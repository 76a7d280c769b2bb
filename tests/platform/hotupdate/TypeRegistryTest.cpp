/*
 * Exercises a type registry from registration to use: a test describes a type under a module name,
 * looks it up by text, then invokes a method, makes an object or reads a property through the
 * handle it gets back. Small Reflectable classes serve as the types being made, and some count or
 * refuse construction so that the tests can see what the registry did. Each test builds its own
 * registry, but the counters are static and outlive a test.
 */
#include "platform/hotupdate/TypeRegistry.h"

#include <gtest/gtest.h>

#include <stdexcept>

#include "common/Error.h"

using namespace platform::hotupdate;

namespace {

class Agent : public Reflectable {
public:
    Agent() { ++s_Made; }
    // Counts for the whole process, across tests, so a test that compares it has to reset it
    // first.
    static inline int s_Made = 0;
};

class Faulty : public Reflectable {
public:
    Faulty() { throw std::runtime_error("constructor refuses"); }
};

// Overrides the text form; Agent leaves it alone, so the two together show both the default and
// the custom result.
class Named : public Reflectable {
public:
    std::string ToString() const override { return "custom text"; }
};

TEST(TypeRegistry, FindsTypesByQualifiedNameAndByNameWithinAModule) {
    TypeRegistry registry;
    registry.Register("Tessera", TypeDefinition("KovaSDK.Modules.Billing.GoogleBillingAgent").Constructor<Agent>());
    registry.Register("GameMain", TypeDefinition("Lantern.InitialSettings").Method("SetInitials", [] {}));

    // Spaces around either part and a missing space after the comma must not matter: the three
    // spellings reach one type, and QualifiedName always gives back the "name, module" form with a
    // single space.
    for (const char* name : {"KovaSDK.Modules.Billing.GoogleBillingAgent, Tessera",
                             "KovaSDK.Modules.Billing.GoogleBillingAgent,Tessera",
                             "  KovaSDK.Modules.Billing.GoogleBillingAgent ,  Tessera "}) {
        auto type = registry.Find(name);
        ASSERT_TRUE(type) << name;
        EXPECT_EQ(type->FullName(), "KovaSDK.Modules.Billing.GoogleBillingAgent");
        EXPECT_EQ(type->ModuleName(), "Tessera");
        EXPECT_EQ(type->QualifiedName(), "KovaSDK.Modules.Billing.GoogleBillingAgent, Tessera");
    }
    ASSERT_TRUE(registry.Find("GameMain", "Lantern.InitialSettings"));
    // Compares handles, not contents: both ways of looking up must lead to the same registered
    // object.
    EXPECT_EQ(registry.Find("Lantern.InitialSettings, GameMain"), registry.Find("GameMain", "Lantern.InitialSettings"));
}

// A failed lookup is an ordinary answer here. Find gives an empty handle, Invoke gives false, and
// properties and factories report absence without throwing, so callers have to test the result.
TEST(TypeRegistry, UnknownNamesAreNoneNotErrors) {
    TypeRegistry registry;
    registry.Register("GameMain", TypeDefinition("Lantern.InitialSettings").Method("SetInitials", [] {}));

    for (const char* name : {"Lantern.InitialSettings",             // no module part
                             "Lantern.InitialSettings, Tessera",    // other module
                             "Lantern.initialsettings, GameMain",   // names are case-sensitive
                             "Lantern.Missing, GameMain", ", GameMain", "Lantern.InitialSettings, ", "",
                             "Lantern.InitialSettings, GameMain, Extra"})
        EXPECT_FALSE(registry.Find(name)) << name;
    EXPECT_FALSE(registry.Find("NoModule", "Lantern.InitialSettings"));

    auto type = registry.Find("Lantern.InitialSettings, GameMain");
    ASSERT_TRUE(type);
    EXPECT_EQ(type->FindMethod("Missing"), nullptr);
    // Method names are case-sensitive as well: "SetInitials" is registered, so this spelling runs
    // nothing and answers false.
    EXPECT_FALSE(type->Invoke("setinitials"));
    EXPECT_FALSE(type->GetProperty("Instance").has_value());
    EXPECT_FALSE(type->HasFactory());
    // The type was registered without a constructor, so creation yields null, in contrast to the
    // error thrown when a constructor exists but fails.
    EXPECT_EQ(type->CreateInstance(), nullptr);
}

TEST(TypeRegistry, StaticMethodsRunAndTheirResultsAreIgnored) {
    TypeRegistry registry;
    int calls = 0;
    // The lambdas capture calls by reference, so it must outlive the last Invoke. The second one
    // returns a value to show that a method need not be void.
    registry.Register("GameMain", TypeDefinition("Lantern.InitialSettings")
                                      .Method("SetInitials", [&] { ++calls; })
                                      .Method("Answer", [&] { return ++calls * 10; }));
    auto type = registry.Find("Lantern.InitialSettings, GameMain");
    EXPECT_TRUE(type->Invoke("SetInitials"));
    EXPECT_TRUE(type->Invoke("Answer"));
    EXPECT_EQ(calls, 2);
    // Names come back sorted, not in order of registration: "SetInitials" was added first but is
    // listed second.
    EXPECT_EQ(type->MethodNames(), (std::vector<std::string>{"Answer", "SetInitials"}));

    // Errors from a method pass through Invoke with their own type, unlike those of constructors
    // and properties, which arrive wrapped in a CreationError.
    registry.Register("GameMain", TypeDefinition("Lantern.Thrower").Method("Go", [] { throw std::logic_error("game fault"); }));
    try {
        registry.Find("Lantern.Thrower, GameMain")->Invoke("Go");
        FAIL() << "the method's error must reach the caller";
    } catch (const std::logic_error& e) {
        EXPECT_STREQ(e.what(), "game fault");
    }
}

TEST(TypeRegistry, FactoryMakesNewObjectsWhoseTextFormIsTheFullName) {
    TypeRegistry registry;
    auto type = registry.Register("Tessera", TypeDefinition("KovaSDK.Modules.Billing.GoogleBillingAgent").Constructor<Agent>());
    // Clears what earlier tests may have added, so the 2 expected below counts just the two calls
    // that follow.
    Agent::s_Made = 0;
    auto a = type->CreateInstance();
    auto b = type->CreateInstance();
    ASSERT_TRUE(a && b);
    // Compares the pointers: a factory makes a separate object per call and does not hand out a
    // shared one.
    EXPECT_NE(a, b);
    EXPECT_EQ(Agent::s_Made, 2);
    EXPECT_TRUE(std::dynamic_pointer_cast<Agent>(a));
    // Agent has no ToString of its own, so the text comes from the name it was registered under,
    // not from the C++ class name.
    EXPECT_EQ(a->ToString(), "KovaSDK.Modules.Billing.GoogleBillingAgent");

    auto named = registry.Register("Tessera", TypeDefinition("Fixture.Named").Constructor<Named>());
    EXPECT_EQ(named->CreateInstance()->ToString(), "custom text");
}

TEST(TypeRegistry, ConstructorAndPropertyErrorsArriveAsCreationErrorsCarryingTheCause) {
    TypeRegistry registry;
    auto faulty = registry.Register("Tessera", TypeDefinition("Fixture.Faulty").Constructor<Faulty>());
    try {
        faulty->CreateInstance();
        FAIL() << "expected a creation error";
    } catch (const foundation::CreationError& e) {
        EXPECT_EQ(e.InnerMessage(), "constructor refuses");
        // The message names the type in its qualified form, so a failure can be traced to its
        // module too.
        EXPECT_NE(std::string(e.what()).find("Fixture.Faulty, Tessera"), std::string::npos) << e.what();
    }

    // The return type is spelled out because a lambda that only throws would otherwise be deduced
    // as returning void.
    auto failing = registry.Register("Tessera", TypeDefinition("Fixture.Shared").Property("Instance", []() -> std::shared_ptr<Reflectable> {
        throw foundation::InitializationError("initialiser failed", std::make_exception_ptr(std::runtime_error("inner cause")));
    }));
    try {
        failing->GetProperty("Instance");
        FAIL() << "expected a creation error";
    } catch (const foundation::CreationError& e) {
        EXPECT_EQ(e.InnerMessage(), "initialiser failed");
        try {
            // Inner keeps the original exception object, so rethrowing it restores the concrete
            // type and the next cause down the chain can be read.
            std::rethrow_exception(e.Inner());
        } catch (const foundation::InitializationError& init) {
            EXPECT_EQ(init.InnerMessage(), "inner cause");
        }
    }
}

TEST(TypeRegistry, StaticPropertyAnswersTheSharedInstance) {
    TypeRegistry registry;
    // The test holds its own pointer so it can check that the property hands out this very object
    // and not a copy.
    auto shared = std::make_shared<Agent>();
    auto type = registry.Register("Tessera", TypeDefinition("KovaSDK.Modules.Analytics.ThinkingDataAgent")
                                                 .Property("Instance", [shared] { return shared; }));
    auto first = type->GetProperty("Instance");
    auto second = type->GetProperty("Instance");
    ASSERT_TRUE(first && second);
    EXPECT_EQ(first->get(), shared.get());
    EXPECT_EQ(second->get(), shared.get());
    EXPECT_TRUE(type->HasProperty("Instance"));
    // A property alone does not make a type constructible.
    EXPECT_FALSE(type->HasFactory());
}

// Kept apart from Agent because its count is never reset: nothing but the shared-instance test may
// construct it, or the expected 1 would be off.
class Once : public Reflectable {
public:
    Once() { ++s_Made; }
    static inline int s_Made = 0;
};

class NeverReady : public Reflectable {
public:
    NeverReady() {
        // Counted before the throw, so a failed attempt is seen as well.
        ++s_Tries;
        throw std::runtime_error("agent settings missing");
    }
    static inline int s_Tries = 0;
};

TEST(TypeRegistry, SharedInstanceIsMadeOnceAndAFailedOneStaysFailed) {
    TypeRegistry registry;
    auto once = registry.Register("Tessera", TypeDefinition("Fixture.Once").Property("Instance", [] { return SharedInstance<Once>(); }));
    auto a = once->GetProperty("Instance");
    auto b = once->GetProperty("Instance");
    EXPECT_EQ(a->get(), b->get());
    // Asking directly, without the registry, gives the same object: it belongs to the class and
    // not to the registry entry.
    EXPECT_EQ(SharedInstance<Once>().get(), a->get());
    EXPECT_EQ(Once::s_Made, 1);

    auto never = registry.Register("Tessera", TypeDefinition("Fixture.NeverReady").Property("Instance", [] { return SharedInstance<NeverReady>(); }));
    // Reads twice on purpose. The second read must report the same failure without running the
    // constructor again, which the count of 1 after the loop confirms.
    for (int read = 0; read < 2; ++read) {
        try {
            never->GetProperty("Instance");
            FAIL() << "expected a creation error";
        } catch (const foundation::CreationError& e) {
            // creation error around an initialisation error around the constructor's error
            try {
                std::rethrow_exception(e.Inner());
            } catch (const foundation::InitializationError& init) {
                EXPECT_EQ(init.InnerMessage(), "agent settings missing");
            }
        }
    }
    EXPECT_EQ(NeverReady::s_Tries, 1);
}

TEST(TypeRegistry, DuplicatesAndBadNamesAreRefusedAndRegisterAllIsAllOrNothing) {
    TypeRegistry registry;
    registry.Register("GameMain", TypeDefinition("Lantern.InitialSettings"));
    // Registering a name again in the same module throws and does not replace the earlier
    // definition.
    EXPECT_THROW(registry.Register("GameMain", TypeDefinition("Lantern.InitialSettings")), foundation::InvalidOperationError);
    // The same full name in another module is another type.
    EXPECT_NO_THROW(registry.Register("GameFrame", TypeDefinition("Lantern.InitialSettings")));

    std::vector<TypeDefinition> batch;
    batch.emplace_back("Lantern.New");
    batch.emplace_back("Lantern.InitialSettings");  // conflicts
    EXPECT_THROW(registry.RegisterAll("GameMain", std::move(batch)), foundation::InvalidOperationError);
    // "Lantern.New" came before the conflict in the batch and was valid by itself, yet it must be
    // absent: one bad entry keeps the whole batch out.
    EXPECT_FALSE(registry.Find("GameMain", "Lantern.New"));

    std::vector<TypeDefinition> twice;
    twice.emplace_back("Lantern.Twice");
    twice.emplace_back("Lantern.Twice");
    // The clash here lies within the batch itself, and the refused batch must not leave an empty
    // module behind.
    EXPECT_THROW(registry.RegisterAll("Other", std::move(twice)), foundation::InvalidOperationError);
    EXPECT_FALSE(registry.HasModule("Other"));

    // Empty names are refused, and so are commas in either part, since the comma separates type
    // from module in a qualified name. The leading space in " Mod" is refused too; lookups trim
    // spaces, so such a name could not be matched.
    for (auto [module, type] : std::vector<std::pair<std::string, std::string>>{
             {"", "A.B"}, {"Mod", ""}, {"Mod,X", "A.B"}, {"Mod", "A.B, Mod"}, {" Mod", "A.B"}})
        EXPECT_THROW(registry.Register(module, TypeDefinition(type)), foundation::InvalidOperationError) << module << "/" << type;
    // Just the two modules with accepted types remain, in sorted order although GameMain was
    // registered first.
    EXPECT_EQ(registry.Modules(), (std::vector<std::string>{"GameFrame", "GameMain"}));
}

}  // namespace
