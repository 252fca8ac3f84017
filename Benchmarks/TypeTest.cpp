// "Is this object of class B or derived from it": the registry's range test on the cached type index
// beside dynamic_cast, over the same mixed set of objects of a small class tree.
#include <benchmark/benchmark.h>

#include "Benchmarks/Comparisons.h"

#include <cstdio>
#include <cstdlib>
#include <random>
#include <vector>

#include "Runtime/Objects/BaseObject.h"
#include "Runtime/Objects/CommonStringTable.h"
#include "Runtime/Objects/NamedObject.h"

namespace
{
// Builds a small class tree, registers it, and times two derivation tests over one shared set of
// objects. The Scene, made on first use, starts the object system, produces 4096 objects of
// randomly drawn classes and aborts unless both tests agree on them. Both benchmarks then go
// through RunTests and differ only in the test they hand it.
#define BENCH_CLASS(klass, base)                                                                                       \
    class klass : public base                                                                                          \
    {                                                                                                                  \
        TAVLO_DECLARE_OBJECT(klass, base)                                                                              \
    public:                                                                                                            \
        klass(MemLabelIdentifier label, ObjectCreationMode mode) : base(label, mode) {}                                \
    };
// Bases come before the classes derived from them, as C++ requires. The deepest chain is
// ShapeAsset, Polygon, Triangle, RightTriangle; PlainAsset stands outside the ShapeAsset branch,
// so it fails all three tests checked in Scene.
BENCH_CLASS(ShapeAsset, NamedObject)
BENCH_CLASS(Polygon, ShapeAsset)
BENCH_CLASS(Triangle, Polygon)
BENCH_CLASS(Square, Polygon)
BENCH_CLASS(RightTriangle, Triangle)
BENCH_CLASS(Circle, ShapeAsset)
BENCH_CLASS(PlainAsset, NamedObject)
#undef BENCH_CLASS
} // namespace
// These stand at file scope, between the two halves of the unnamed namespace, whose classes are
// still visible here. A class added above needs its own line with its own number, and an entry in
// Scene's type list to be drawn.
TAVLO_IMPLEMENT_CLASS(ShapeAsset, "ShapeAsset", "", 1201, kClassNone);
TAVLO_IMPLEMENT_CLASS(Polygon, "Polygon", "", 1202, kClassNone);
TAVLO_IMPLEMENT_CLASS(Triangle, "Triangle", "", 1203, kClassNone);
TAVLO_IMPLEMENT_CLASS(Square, "Square", "", 1204, kClassNone);
TAVLO_IMPLEMENT_CLASS(RightTriangle, "RightTriangle", "", 1205, kClassNone);
TAVLO_IMPLEMENT_CLASS(Circle, "Circle", "", 1206, kClassNone);
TAVLO_IMPLEMENT_CLASS(PlainAsset, "PlainAsset", "", 1207, kClassNone);

namespace
{
const int kObjectCount = 4096;

// Holds the produced objects as raw pointers and does not destroy them.
struct Scene
{
    std::vector<Object*> objects;

    Scene()
    {
        // The order matters: classes are registered before InitializeAllTypes goes over them, and
        // objects are produced only after that.
        CommonStringTable::StaticInitialize();
        EventManager::StaticInitialize();
        BaseObjectManager::StaticInitialize();
        RegisterAllClasses();
        TypeManager::Get().InitializeAllTypes();
        const Tavlo::Type* types[] = {TypeOf<ShapeAsset>(),    TypeOf<Polygon>(), TypeOf<Triangle>(),  TypeOf<Square>(),
                                      TypeOf<RightTriangle>(), TypeOf<Circle>(),  TypeOf<PlainAsset>()};
        // The fixed seed gives the same mix on every run. The 7 must equal the length of the type
        // list; each class gets about 4096 / 7 = 585 objects.
        std::mt19937 random(7);
        for (int i = 0; i < kObjectCount; ++i)
            objects.push_back(Object::Produce(types[random() % 7], 0, kMemBaseObject, kCreateObjectDefault));
        // Both tests must give the same answer on every object before anything is timed.
        for (Object* object : objects)
        {
            // The three targets cover a class with two levels below it, one with a single derived
            // class, and a leaf. A RightTriangle must answer yes, yes and no.
            if (object->Is<Polygon>() != (dynamic_cast<Polygon*>(object) != nullptr) ||
                object->Is<Triangle>() != (dynamic_cast<Triangle*>(object) != nullptr) ||
                object->Is<Circle>() != (dynamic_cast<Circle*>(object) != nullptr))
            {
                fprintf(stderr, "TypeTest: the derivation test disagrees with dynamic_cast\n");
                abort();
            }
        }
    }
};

Scene& GetScene()
{
    // Allocated and never deleted, so no destructor runs for it at exit.
    static Scene* scene = new Scene;
    return *scene;
}

// The test is a template parameter, so each lambda has its own instance of the loop and can be
// inlined, with no call through a pointer added to either side.
template<typename Test>
void RunTests(benchmark::State& state, Test test)
{
    const std::vector<Object*>& objects = GetScene().objects;
    for (auto _ : state)
    {
        int matches = 0;
        for (Object* object : objects)
            matches += test(object) ? 1 : 0;
        // Without a use of the sum the compiler could drop the whole inner loop.
        benchmark::DoNotOptimize(matches);
    }
    // Counts single tests, 4096 per iteration, so the rate reported is per object and not per
    // pass.
    state.SetItemsProcessed(state.iterations() * int64_t(objects.size()));
}

void BM_RegistryDerivationTest(benchmark::State& state)
{
    // Triangle sits in the middle of the tree: Triangle and RightTriangle objects match, about two
    // in seven, and the rest do not.
    RunTests(state, [](Object* object) { return object->Is<Triangle>(); });
}
BENCHMARK(BM_RegistryDerivationTest);

void BM_DynamicCast(benchmark::State& state)
{
    RunTests(state, [](Object* object) { return dynamic_cast<Triangle*>(object) != nullptr; });
}
BENCHMARK(BM_DynamicCast);
} // namespace

// What tools/bench --all reports of this program: engine run, peer run, aim (see Comparisons.h).
// The same answers over the same objects: at or better than dynamic_cast.
BENCHMARK_COMPARE("BM_RegistryDerivationTest", "BM_DynamicCast", "<=1.0");
