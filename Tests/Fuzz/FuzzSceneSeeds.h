#pragma once
// The seeds of the scene harnesses: one small scene per component class the player registers and
// can add to a game object (a game object with its transform, that component and what it requires),
// written by the test scene writer. Transforms and scripts get none of their own.
#include <string>
#include <vector>

#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Objects/Component.h"
#include "Runtime/Objects/ComponentAddition.h"
#include "Runtime/Objects/DestroyObject.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/GameObjectUtility.h"
#include "Runtime/Objects/Transform.h"
#include "Runtime/Objects/Type.h"
#include "Tests/Fuzz/FuzzSupport.h"
#include "Tests/Support/SceneWriter.h"

namespace fuzz
{
inline void WriteOneSceneSeedPerComponentClass(const std::string& folder)
{
    StartRuntimeWithNullGraphics();
    const Tavlo::Type* component = TypeOf<Tavlo::Component>();
    for (uint32_t i = 0; i < RTTI::ms_runtimeTypes.Count; ++i)
    {
        const Tavlo::Type* type = Tavlo::Type::FromRTTI(RTTI::ms_runtimeTypes.Types[i]);
        if (type == nullptr || type->IsAbstract() || type->factory == nullptr || !type->IsDerivedFrom(component) ||
            type->IsDerivedFrom(TypeOf<Transform>()) || type->IsDerivedFrom(TypeOf<MonoBehaviour>()))
            continue;
        GameObject& gameObject = CreateGameObject("probe", "Transform", nullptr);
        std::string error;
        if (AddComponent(gameObject, type->GetName(), &error) != nullptr)
        {
            SceneWriter writer;
            writer.AddHierarchy(gameObject);
            const std::vector<uint8_t> bytes = writer.Write(&error);
            if (!bytes.empty())
                WriteSeed(folder, type->GetName(), bytes);
        }
        DestroyObjectHighLevel(&gameObject);
    }
}
} // namespace fuzz
