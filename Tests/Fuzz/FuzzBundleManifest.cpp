// A bundle's manifest record through every read form, then the name, hash and dependency queries
// a game makes on it (dependency walks over whatever graph the record stores, cycles included).
#include "Runtime/Core/Hashing/Hash128.h"
#include "Runtime/Objects/ObjectSerialize.h"
#include "Runtime/Objects/Type.h"
#include "Runtime/Persistence/Transfer/SerializeHash128.h"
#include "Runtime/Player/AssetBundleManifest.h"
#include "Tests/Fuzz/FuzzRecord.h"
#include "Tests/Support/StoredAssetBundleManifest.h"

namespace
{
using StoredForms::StoredManifest;

// Gives every input its own manifest, so no names or graph carry over from the input before. The
// caller must hand it to DestroySingleObject.
AssetBundleManifest* Produce()
{
    return static_cast<AssetBundleManifest*>(
        Object::Produce(TypeOf<AssetBundleManifest>(), 0, kMemBaseObject, kCreateObjectDefault));
}

void WriteSeeds(const std::string& folder)
{
    // HandleSeedWriting is called before the initializer reaches its own StartRuntime, so the
    // runtime is started here for the seeds.
    fuzz::StartRuntime();
    StoredManifest empty;
    fuzz::WriteRecordSeeds(folder, "empty", empty);
    StoredManifest graph;
    // Keys are out of order and key 1 comes twice, so the record is not a tidy sorted map.
    graph.names.items = {{2, core::string("c.hd")},
                         {0, core::string("a")},
                         {1, core::string("b")},
                         {3, core::string("c.sd")},
                         {1, core::string("b")}};
    graph.variants.items = {3, 2};
    // Bundle 0 depends on 1 and 2, 1 on 0 and 3, and 3 on itself and on 9, which has no name or
    // info entry. A walk that did not remember visited bundles would circle between a and b.
    graph.infos.items = {{0, {Hash128(1, 2), {{1, 2}}}},
                         {1, {Hash128(3, 4), {{0, 3}}}},
                         {2, {Hash128(5, 6), {{}}}},
                         {3, {Hash128(7, 8), {{3, 9}}}}};
    fuzz::WriteRecordSeeds(folder, "graph", graph);
}
} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    fuzz::HandleSeedWriting(*argc, *argv, &WriteSeeds);
    fuzz::StartRuntime();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzz::Input input(data, size);
    AssetBundleManifest* manifest = Produce();
    if (fuzz::ReadRecord(*manifest, input))
    {
        std::vector<TavloStr> names;
        manifest->GetAllAssetBundles(names);
        std::vector<TavloStr> variants;
        manifest->GetAllAssetBundlesWithVariant(variants);
        names.push_back(TavloStr("missing"));
        for (const TavloStr& name : names)
        {
            manifest->GetAssetBundleHash(name);
            manifest->GetAssetBundleIndex(name);
            // Both queries share this vector, so the full walk may start with the direct
            // dependencies already in it.
            std::vector<TavloStr> dependencies;
            manifest->CollectDirectDependencies(name, dependencies);
            manifest->CollectAllDependencies(name, dependencies);
        }
    }
    // Reached after a refused record too, so a partly read manifest is also destroyed.
    DestroySingleObject(manifest);
    return 0;
}
