// Messages by name to the scripts of one game object (8 scripts of 8 classes, one with the method)
// beside the runtime's own look-up by name and call on each script; the lazy method cache beside
// std::unordered_map on the same (class, name) keys; the cache's name hash beside XXH3 on 8-24-byte
// names. Each pair is checked to give the same answer before anything is timed.
#include <benchmark/benchmark.h>

#include "Benchmarks/Comparisons.h"

#include <cstring>
#include <functional>
#include <string_view>
#include <unordered_map>
#include <vector>

#ifdef HAVE_XXHASH
#include <xxhash.h>
#endif

#include "Benchmarks/ManagedFixture.h"
#include "Runtime/Core/Hashing/MurmurHash.h"
#include "Runtime/Mono/LazyScriptCache.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Mono/ScriptComponentAddition.h"
#include "Runtime/Mono/ScriptingInvocation.h"
#include "Runtime/Mono/ScriptingMessages.h"
#include "Runtime/Objects/GameObject.h"

namespace
{
constexpr const char* kMessage = "OnCountedMessage";
constexpr int kScripts = 8;
using ClassMethodFromName = MonoMethod* (*)(MonoClass*, const char*, int);
using RuntimeInvoke = MonoObject* (*)(MonoMethod*, void*, void**, MonoObject**);

// Set by Holder() when it starts the runtime; FixtureClass and CountedMessages rely on it, so they
// are called only after that.
MonoImage* g_Fixture = nullptr;

MonoClass* FixtureClass(const char* name)
{
    return scripting_class_from_name(g_Fixture, "", name);
}

// Asks the managed class for its running total. Callers compare the difference between two
// readings, so messages counted earlier do not matter.
int CountedMessages()
{
    ScriptingInvocation messages(FixtureClass("MessageCountingScript"), "Messages");
    return messages.Invoke<int>();
}

// Attaches one script to the holder: the behaviour is produced and reset, joins the game object,
// and is given its class before it is woken. Holder() tests the class for null before calling.
void AddScript(GameObject& holder, MonoClass* klass)
{
    MonoBehaviour* behaviour =
        static_cast<MonoBehaviour*>(Object::Produce(TypeOf<MonoBehaviour>(), 0, kMemBaseObject, kCreateObjectDefault));
    behaviour->Reset();
    GameObject::AddComponentInternal(holder, *behaviour);
    behaviour->SetClass(klass);
    behaviour->AwakeFromLoad(kDefaultAwakeFromLoad);
}

// The runtime's way: each script's class asked for the method by name, the method called when found.
void LookUpAndInvokeOnEach(GameObject& holder, const char* name)
{
    // Both runtime functions are resolved on the first call only. Holder() makes that call during
    // its check, so the timed loop pays for neither look-up of an address.
    static const ClassMethodFromName fromName =
        reinterpret_cast<ClassMethodFromName>(GetMonoFunctionAddress("mono_class_get_method_from_name"));
    static const RuntimeInvoke invoke = reinterpret_cast<RuntimeInvoke>(GetMonoFunctionAddress("mono_runtime_invoke"));
    for (int i = 0; i < holder.GetComponentCount(); ++i)
    {
        MonoBehaviour* behaviour = dynamic_pptr_cast<MonoBehaviour>(holder.GetComponentPtrAtIndex(i));
        MonoObject* instance = behaviour != nullptr ? behaviour->GetInstance() : nullptr;
        // Components that are not scripts, such as any other component the holder carries, give a
        // null cast and are passed over, as are scripts without a managed instance.
        if (instance == nullptr)
            continue;
        // The -1 accepts a method with any number of parameters. No arguments are passed in the
        // call below, so the named method must take none.
        if (MonoMethod* method = fromName(scripting_object_get_class(instance), name, -1))
        {
            // Receives anything the method throws, and is not examined here; Holder() judges
            // delivery by the counter instead.
            MonoObject* exception = nullptr;
            invoke(method, instance, nullptr, &exception);
        }
    }
}

// Seven script classes without the method, and the receiver's.
const char* const kScriptClasses[kScripts] = {"Empty",  "EmptyUpdateScript", "CountingUpdateScript",
                                              "Example", "FromBehaviour",     "Values",
                                              "ReferencesOnly", "MessageCountingScript"};

// One script of each class, the receiver last; checked: one message, one call, both ways.
GameObject* Holder()
{
    // Built once, on the first call. A null result is kept as well, so after a failed start or
    // check each later caller gets null and skips its benchmark rather than trying again.
    static GameObject* holder = []() -> GameObject*
    {
        g_Fixture = StartEngineWithManagedFixture();
        if (g_Fixture == nullptr)
            return nullptr;
        GameObject* made = MonoCreateGameObject("Holder");
        for (const char* className : kScriptClasses)
        {
            MonoClass* klass = FixtureClass(className);
            if (klass == nullptr)
                return nullptr;
            AddScript(*made, klass);
        }
        const int before = CountedMessages();
        // The engine's send must report a receiver and raise the counter by exactly one, which
        // also catches a message delivered twice.
        if (!Scripting::SendScriptingMessage(*made, kMessage, nullptr) || CountedMessages() != before + 1)
            return nullptr;
        LookUpAndInvokeOnEach(*made, kMessage);
        // The second road must add one more, making two in all, and a name that no script has must
        // be reported as not received.
        if (CountedMessages() != before + 2 || Scripting::SendScriptingMessage(*made, "NoSuchMessage", nullptr))
            return nullptr;
        return made;
    }();
    return holder;
}

void BM_SendMessage_Engine(benchmark::State& state)
{
    GameObject* holder = Holder();
    if (holder == nullptr)
    {
        state.SkipWithError("the runtime did not start or a message was not delivered once");
        return;
    }
    // One iteration is one message to the whole holder, so the time covers passing over the seven
    // scripts without the method as well as the one call.
    for (auto _ : state)
        benchmark::DoNotOptimize(Scripting::SendScriptingMessage(*holder, kMessage, nullptr));
}
BENCHMARK(BM_SendMessage_Engine);

void BM_SendMessage_LookUpAndInvoke(benchmark::State& state)
{
    GameObject* holder = Holder();
    if (holder == nullptr)
    {
        state.SkipWithError("the runtime did not start or a message was not delivered once");
        return;
    }
    for (auto _ : state)
        LookUpAndInvokeOnEach(*holder, kMessage);
}
BENCHMARK(BM_SendMessage_LookUpAndInvoke);

// Message names of 8 to 24 bytes, as scripts send them.
const char* const kNames[] = {"OnEnable", "OnDisable", "OnDestroy", "OnCountedMessage", "OnTriggerEnter",
                              "OnCollisionStay", "OnBecameVisible", "OnApplicationPause", "OnTransformChildChanged",
                              "OnParticleCollision", "ApplyDamageToTarget", "OnControllerColliderHit"};
// Taken from the array, so a name added above is picked up by the key list and the hash benchmarks
// alike.
constexpr int kNameCount = int(sizeof(kNames) / sizeof(kNames[0]));

// Classes compare by address and names by content, so a name held at another address still
// matches. The view owns nothing; the stored keys point at the literals in kNames, which live as
// long as the program and end in a null, so data() can serve as a C string.
struct Key
{
    MonoClass* klass;
    std::string_view name;
    bool operator==(const Key& other) const { return klass == other.klass && name == other.name; }
};
// Hashes the same two parts that equality compares, the name by its content, so equal keys get
// equal hashes.
struct KeyHash
{
    size_t operator()(const Key& key) const
    {
        return std::hash<const void*>()(key.klass) ^ std::hash<std::string_view>()(key.name);
    }
};
using PeerMap = std::unordered_map<Key, ScriptingMethodMono, KeyHash>;

// Every name on the message benchmark's script classes: hits and misses, as messages find them.
struct CacheKeys
{
    std::vector<Key> keys;
    PeerMap peer;
};

// Builds 96 keys, 8 classes by 12 names, once, and fills the engine's cache and the peer map with
// the same answers. The result is never freed, so the pointer stays good for the whole program. It
// is null when the holder failed or the two sides disagreed.
const CacheKeys* Keys()
{
    static const CacheKeys* keys = []() -> const CacheKeys*
    {
        if (Holder() == nullptr)
            return nullptr;
        auto* made = new CacheKeys;
        for (const char* className : kScriptClasses)
            for (const char* name : kNames)
                made->keys.push_back(Key{FixtureClass(className), name});
        int hits = 0;
        for (const Key& key : made->keys)
        {
            // This first pass puts each pair into the engine's cache, so the timed loop later
            // measures repeated look-ups and not class searches.
            const ScriptingMethodMono method = LazyScriptCache::FindAndCacheMethod(key.klass, key.name.data());
            hits += method.method != nullptr;
            // Misses go into the map too, with a null method, so the peer finds an entry for each
            // key just as the cache is expected to remember it.
            made->peer.emplace(key, method);
        }
        // Only the receiver has the counted message; the rest are misses, remembered as such.
        if (hits != 1)
            return nullptr;
        // Asks again now that the cache is filled: a remembered answer must equal the first one,
        // for misses as well as for the single hit.
        for (const Key& key : made->keys)
            if (made->peer.at(key).method != LazyScriptCache::FindAndCacheMethod(key.klass, key.name.data()).method)
                return nullptr;
        return made;
    }();
    return keys;
}

void BM_MethodCache_Engine(benchmark::State& state)
{
    const CacheKeys* keys = Keys();
    if (keys == nullptr)
    {
        state.SkipWithError("the cache and the map disagreed");
        return;
    }
    // Read after Keys() has filled the cache. If the count has moved by the end of the loop, some
    // look-up went back to searching the class and the timing is not that of a cached answer, so
    // the run is marked as an error.
    const int searches = LazyScriptCache::GetSearchCount();
    for (auto _ : state)
        for (const Key& key : keys->keys)
            benchmark::DoNotOptimize(LazyScriptCache::FindAndCacheMethod(key.klass, key.name.data()));
    if (LazyScriptCache::GetSearchCount() != searches)
        state.SkipWithError("a cached look-up searched the class again");
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(keys->keys.size()));
}
BENCHMARK(BM_MethodCache_Engine);

void BM_MethodCache_UnorderedMap(benchmark::State& state)
{
    const CacheKeys* keys = Keys();
    if (keys == nullptr)
    {
        state.SkipWithError("the cache and the map disagreed");
        return;
    }
    // Keys as a caller has them: a class and a C string.
    std::vector<std::pair<MonoClass*, const char*>> asked;
    // Only the class and the C string are kept, so the timed loop has to build each Key and
    // measure the name's length, starting from the same inputs the engine's call is given.
    for (const Key& key : keys->keys)
        asked.emplace_back(key.klass, key.name.data());
    for (auto _ : state)
        for (const auto& [klass, name] : asked)
            benchmark::DoNotOptimize(keys->peer.find(Key{klass, name}));
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(asked.size()));
}
BENCHMARK(BM_MethodCache_UnorderedMap);

void BM_NameHash_MurmurHash2A(benchmark::State& state)
{
    // Lengths are measured before the loop, here and in the XXH3 run, so that only the hashing is
    // timed.
    int lengths[kNameCount];
    for (int i = 0; i < kNameCount; ++i)
        lengths[i] = int(strlen(kNames[i]));
    for (auto _ : state)
        for (int i = 0; i < kNameCount; ++i)
            benchmark::DoNotOptimize(MurmurHash2A(kNames[i], lengths[i], 0xD00DD00D));
    state.SetItemsProcessed(int64_t(state.iterations()) * kNameCount);
}
BENCHMARK(BM_NameHash_MurmurHash2A);

#ifdef HAVE_XXHASH
void BM_NameHash_XXH3(benchmark::State& state)
{
    size_t lengths[kNameCount];
    for (int i = 0; i < kNameCount; ++i)
        lengths[i] = strlen(kNames[i]);
    for (auto _ : state)
        for (int i = 0; i < kNameCount; ++i)
            benchmark::DoNotOptimize(XXH3_64bits(kNames[i], lengths[i]));
    state.SetItemsProcessed(int64_t(state.iterations()) * kNameCount);
}
BENCHMARK(BM_NameHash_XXH3);
// Stands inside the conditional block because its peer exists only when xxHash is available. The
// aim allows the engine's hash up to a fifth more than XXH3.
BENCHMARK_COMPARE("BM_NameHash_MurmurHash2A", "BM_NameHash_XXH3", "<=1.2");
#endif
} // namespace

// Here the aim is no slack at all: the engine must be at least level with the runtime's look-up,
// and below with the standard map.
BENCHMARK_COMPARE("BM_SendMessage_Engine", "BM_SendMessage_LookUpAndInvoke", "<=1.0");
BENCHMARK_COMPARE("BM_MethodCache_Engine", "BM_MethodCache_UnorderedMap", "<=1.0");
