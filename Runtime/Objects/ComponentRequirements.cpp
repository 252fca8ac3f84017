#include "Runtime/Objects/ComponentRequirements.h"

#include <map>

#include "Runtime/Core/Startup/RegisterRuntimeInitializeAndCleanup.h"
#include "Runtime/Objects/BaseObject.h"

namespace
{
struct Tables
{
    std::map<int, ComponentClassSet> required;
    std::map<int, ComponentClassSet> conflicting;
    std::set<int> allowsMultipleInclusion;
    std::set<int> allowsReplacement;
    bool initialized = false;
};
Tables* s_Tables = nullptr;

// Made on first use (a start-up allocation would sit in every heap from the first frame on);
// freed by the ordered clean-up.
RegisterRuntimeInitializeAndCleanup s_ComponentRequirementsRegistration(
    nullptr, [](void*) { ComponentRequirements::StaticDestroy(); }, 0);

Tables& GetTables()
{
    if (s_Tables == nullptr)
        ComponentRequirements::StaticInitialize();
    return *s_Tables;
}

// The class and every registered class derived from it (abstract ones included).
template<class Apply>
void ForClassAndDerived(int classID, Apply&& apply)
{
    dynamic_array<int> classes(kMemTempAlloc);
    Object::FindAllDerivedClasses(classID, classes, false);
    for (int derived : classes)
        apply(derived);
}

int ID(const char* name)
{
    return Object::StringToClassID(name);
}

void Require(std::initializer_list<const char*> classes, std::initializer_list<const char*> required)
{
    for (const char* a : classes)
        for (const char* b : required)
            AddRequiredClassIMPL(ID(a), ID(b));
}

void Conflict(std::initializer_list<const char*> classes, std::initializer_list<const char*> conflicting)
{
    for (const char* a : classes)
        for (const char* b : conflicting)
            AddConflictingClassIMPL(ID(a), ID(b));
}
} // namespace

void ComponentRequirements::StaticInitialize()
{
    if (s_Tables == nullptr)
        s_Tables = TAVLO_NEW(Tables, kMemBaseObject)();
}

void ComponentRequirements::StaticDestroy()
{
    if (s_Tables != nullptr)
        TAVLO_DELETE(s_Tables, kMemBaseObject);
    s_Tables = nullptr;
}

void AddRequiredClassIMPL(int a, int b)
{
    if (a == -1 || b == -1)
        return;
    ForClassAndDerived(a, [&](int derived) { GetTables().required[derived].insert(b); });
}

void AddConflictingClassIMPL(int a, int b)
{
    if (a == -1 || b == -1)
        return;
    ForClassAndDerived(a, [&](int derived) { GetTables().conflicting[derived].insert(b); });
}

void AddAllowsMultipleInclusionIMPL(int classID)
{
    if (classID != -1)
        GetTables().allowsMultipleInclusion.insert(classID);
}

void AddAllowComponentReplacementIMPL(int classID)
{
    if (classID != -1)
        GetTables().allowsReplacement.insert(classID);
}

void InitComponentRequirements()
{
    Tables& tables = GetTables();
    if (tables.initialized)
        return;
    tables.initialized = true;
    tables.required.clear();
    tables.conflicting.clear();
    tables.allowsMultipleInclusion.clear();

    Require({"Renderer", "MeshFilter", "ParticleAnimator", "EllipsoidParticleEmitter", "WorldParticleCollider",
             "ParticleSystem", "ParticleSystemRenderer", "Camera", "Light", "SpriteRenderer", "Rigidbody",
             "Rigidbody2D", "Collider2D", "GUIElement", "AudioSource", "AudioListener", "AudioReverbZone", "Collider",
             "Halo"},
            {"Transform"});
    Require({"Joint2D"}, {"Transform", "Rigidbody2D"});
    Require({"ConstantForce2D"}, {"Rigidbody2D"});
    Require({"AudioLowPassFilter", "AudioEchoFilter", "AudioDistortionFilter", "AudioReverbFilter",
             "AudioHighPassFilter", "AudioChorusFilter"},
            {"AudioBehaviour"});
    Require({"TextMesh"}, {"Transform", "MeshRenderer"});
    Require({"Joint", "ConstantForce"}, {"Rigidbody"});
    Require({"FlareLayer", "GUILayer"}, {"Camera"});
    Require({"Canvas"}, {"RectTransform"});
    Require({"Cloth"}, {"Transform", "SkinnedMeshRenderer"});

    Conflict({"MeshFilter"}, {"TextMesh", "SpriteRenderer"});
    Conflict({"TextMesh"}, {"MeshFilter"});
    Conflict({"MeshRenderer"}, {"SpriteRenderer"});
    Conflict({"SpriteRenderer"}, {"MeshFilter", "MeshRenderer"});
    Conflict({"Rigidbody", "Collider", "Joint", "ConstantForce"}, {"Rigidbody2D", "Collider2D", "Joint2D"});
    Conflict({"Rigidbody2D", "Collider2D", "Joint2D"}, {"Rigidbody", "Collider", "Joint", "ConstantForce"});
    Conflict({"PhysicsUpdateBehaviour2D"}, {"Rigidbody", "Collider", "Joint"});
    Conflict({"Effector2D"}, {"Rigidbody", "Collider", "Effector2D"});

    for (const char* name :
         {"SpringJoint2D", "DistanceJoint2D", "FixedJoint2D", "FrictionJoint2D", "HingeJoint2D", "RelativeJoint2D",
          "TargetJoint2D", "SliderJoint2D", "WheelJoint2D", "ConstantForce2D", "HingeJoint", "FixedJoint",
          "CharacterJoint", "ConfigurableJoint", "SpringJoint", "AudioSource", "OffMeshLink", "Skybox",
          "MonoBehaviour", "NetworkView", "BoxCollider", "SphereCollider", "CapsuleCollider", "MeshCollider",
          "CircleCollider2D", "BoxCollider2D", "EdgeCollider2D", "PolygonCollider2D", "CapsuleCollider2D"})
        AddAllowsMultipleInclusionIMPL(ID(name));
}

const ComponentClassSet& FindRequiredComponentsForComponent(int classID)
{
    InitComponentRequirements();
    return GetTables().required[classID];
}

const ComponentClassSet& FindConflictingComponents(int classID)
{
    InitComponentRequirements();
    return GetTables().conflicting[classID];
}

bool DoesComponentAllowMultipleInclusion(int classID)
{
    InitComponentRequirements();
    return GetTables().allowsMultipleInclusion.count(classID) != 0;
}

void FindAllRequiredComponentsRecursive(int classID, ComponentClassSet& result)
{
    if (!result.insert(classID).second)
        return;
    // A copy: the recursion's look-ups may add empty entries to the map.
    const ComponentClassSet required = FindRequiredComponentsForComponent(classID);
    for (int r : required)
        FindAllRequiredComponentsRecursive(r, result);
}

int GetAllowComponentReplacementClass(int classID)
{
    const std::set<int>& allows = GetTables().allowsReplacement;
    for (int id = classID; id != 0; id = Object::GetSuperClassID(id))
    {
        if (allows.count(id) != 0)
            return id;
    }
    return -1;
}
