#pragma once
// The scene seeds of the 3D joints and the constant force: a kinematic anchor with a chain of
// bodies on every joint class (limits, motor, spring, drives, projection, swapped bodies), each
// class also in the layouts of versions 1 and 2 and with one record of an old limit pair missing;
// stored values that no setter lets through (limits that are not a number, motions and modes
// outside their enums) patched into the written bytes; a constant force with a body and one
// without.
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <limits>
#include <string>
#include <vector>

#include "Runtime/Objects/ComponentAddition.h"
#include "Runtime/Objects/DestroyObject.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/GameObjectUtility.h"
#include "Runtime/Objects/Transform.h"
#include "Runtime/Objects/Type.h"
#include "Runtime/Physics/CharacterJoint.h"
#include "Runtime/Physics/ConfigurableJoint.h"
#include "Runtime/Physics/ConstantForce.h"
#include "Runtime/Physics/FixedJoint.h"
#include "Runtime/Physics/HingeJoint.h"
#include "Runtime/Physics/Rigidbody.h"
#include "Runtime/Physics/SpringJoint.h"
#include "Tests/Fuzz/FuzzSupport.h"
#include "Tests/Support/SceneWriter.h"
#include "Tests/Support/SerializedFileWriter.h"

namespace fuzz
{
// A value the setters keep, written in place of what no setter keeps.
constexpr float kJointSeedMarker = 123.25f;

// Every run of the words of from in the objects' data becomes the words of to (equal lengths).
inline void ReplaceJointSeedWords(TestSerializedFile& file, const std::vector<uint32_t>& from,
                                  const std::vector<uint32_t>& to)
{
    const size_t length = from.size() * 4;
    for (TestSerializedFile::Object& object : file.objects)
        for (size_t at = 0; at + length <= object.data.size(); at += 4)
            if (std::memcmp(object.data.data() + at, from.data(), length) == 0)
                std::memcpy(object.data.data() + at, to.data(), length);
}

inline uint32_t JointSeedWord(float value)
{
    uint32_t word;
    std::memcpy(&word, &value, 4);
    return word;
}

// The file with the stored version of each joint class set to version and the named fields of
// that class renamed, so that the reader misses them.
inline void SetJointSeedVersion(TestSerializedFile& file, int version, std::initializer_list<const char*> missing)
{
    for (TestSerializedFile::Type& stored : file.types)
    {
        const Tavlo::Type* type = Tavlo::Type::FindTypeByPersistentTypeID(stored.classID);
        if (type == nullptr || !type->IsDerivedFrom(TypeOf<Tavlo::Joint>()) || !stored.tree)
            continue;
        TypeTree& tree = *stored.tree;
        tree.NodeOf(tree.Root()).m_Version = int16_t(version);
        for (TypeTreeIterator field = tree.Root().Children(); field; field = field.Next())
            for (const char* name : missing)
                if (field.Name() != nullptr && std::string(field.Name()) == name)
                    tree.AssignNameString(field, (std::string(name) + "Gone").c_str());
    }
}

inline GameObject& JointSeedBody(const char* name, const Vector3f& position)
{
    GameObject& go = CreateGameObject(name, "Transform", "BoxCollider", "Rigidbody", nullptr);
    go.QueryComponentTransform()->SetPosition(position);
    return go;
}

inline void WriteJointSceneSeeds(const std::string& folder)
{
    GameObject& anchor = JointSeedBody("anchor", Vector3f(0, 10, 0));
    anchor.QueryComponent<Rigidbody>()->SetIsKinematic(true);
    std::vector<GameObject*> made = {&anchor};
    Rigidbody* previous = anchor.QueryComponent<Rigidbody>();
    const char* const classes[] = {"HingeJoint", "ConfigurableJoint", "CharacterJoint", "FixedJoint", "SpringJoint"};
    float y = 9.0f;
    for (const char* name : classes)
    {
        GameObject& link = JointSeedBody(name, Vector3f(0, y, 0));
        y -= 1.1f;
        made.push_back(&link);
        Tavlo::Joint* joint = static_cast<Tavlo::Joint*>(AddComponent(link, name));
        if (joint == nullptr)
            continue;
        joint->SetConnectedBody(previous);
        joint->SetBreakForce(500.0f);
        previous = link.QueryComponent<Rigidbody>();
        if (auto* hinge = dynamic_cast<Tavlo::HingeJoint*>(joint))
        {
            hinge->SetLimits(JointLimits{-kJointSeedMarker, kJointSeedMarker, 0.5f, 0.2f, 1.0f});
            hinge->SetUseLimits(true);
            hinge->SetSpring(JointSpring{10.0f, 1.0f, 45.0f});
            hinge->SetUseSpring(true);
            hinge->SetMotor(JointMotor{90.0f, 10.0f, 1});
        }
        else if (auto* configurable = dynamic_cast<Tavlo::ConfigurableJoint*>(joint))
        {
            // A distinctive run of motions that the patch below puts out of range.
            const int motions[6] = {0, 1, 2, 1, 0, 2};
            for (int axis = 0; axis < 6; ++axis)
                configurable->SetMotion(axis, motions[axis]);
            configurable->SetLinearLimit(SoftJointLimit{kJointSeedMarker, 0.1f, 0.0f});
            configurable->SetAngularYLimit(SoftJointLimit{kJointSeedMarker, 0.0f, 0.0f});
            configurable->SetLowAngularXLimit(SoftJointLimit{-30.0f, 0.0f, 0.0f});
            configurable->SetHighAngularXLimit(SoftJointLimit{30.0f, 0.0f, 0.0f});
            configurable->SetDrive(Tavlo::ConfigurableJoint::kYDrive, JointDrive{100.0f, 10.0f, 1000.0f});
            configurable->SetTargetPosition(Vector3f(0, 0.5f, 0));
            configurable->SetRotationDriveMode(1);
            configurable->SetProjectionMode(1);
            configurable->SetProjectionDistance(0.125f);
            configurable->SetProjectionAngle(45.5f);
            configurable->SetSwapBodies(true);
        }
        else if (auto* character = dynamic_cast<Tavlo::CharacterJoint*>(joint))
        {
            character->SetHighTwistLimit(SoftJointLimit{kJointSeedMarker, 0.0f, 0.0f});
            character->SetSwing1Limit(SoftJointLimit{0.0f, 0.0f, 0.0f});
            character->SetEnableProjection(true);
        }
    }
    GameObject& pushed = JointSeedBody("pushed", Vector3f(5, 1, 0));
    made.push_back(&pushed);
    if (auto* force = static_cast<ConstantForce*>(AddComponent(pushed, "ConstantForce")))
    {
        // The marker: in the patched seed, a force that is not a number.
        force->SetForce(Vector3f(kJointSeedMarker, 0, 0));
        force->SetRelativeForce(Vector3f(0, 0, 1));
        force->SetTorque(Vector3f(0, 1, 0));
        force->SetRelativeTorque(Vector3f(1, 0, 0));
    }
    GameObject& bodiless = CreateGameObject("bodiless", "Transform", nullptr);
    made.push_back(&bodiless);
    if (auto* force = static_cast<ConstantForce*>(AddComponentUnchecked(
            bodiless, TypeOf<ConstantForce>()->GetPersistentTypeID(), static_cast<Object*>(nullptr))))
        force->SetForce(Vector3f(0, 1, 0));

    SceneWriter writer;
    for (GameObject* go : made)
        writer.AddHierarchy(*go);
    const uint32_t nan = JointSeedWord(std::numeric_limits<float>::quiet_NaN());
    const struct
    {
        const char* name;
        int version; // 0: as written
        std::initializer_list<const char*> missing;
        bool patched;
    } variants[] = {
        {"Joints-chain", 0, {}, false},
        {"Joints-chain-version2", 2, {}, false},
        {"Joints-chain-version1", 1, {}, false},
        {"Joints-chain-version1-half-pairs",
         1,
         {"m_HighTwistLimit", "m_Swing2Limit", "m_LowAngularXLimit", "m_AngularZLimit"},
         false},
        {"Joints-chain-not-a-number-and-unknown-modes", 0, {}, true},
    };
    for (const auto& variant : variants)
    {
        TestSerializedFile file;
        std::string error;
        if (!writer.AppendTo(file, &error))
            break;
        if (variant.version != 0)
            SetJointSeedVersion(file, variant.version, variant.missing);
        if (variant.patched)
        {
            ReplaceJointSeedWords(file, {JointSeedWord(kJointSeedMarker)}, {nan});
            ReplaceJointSeedWords(file, {JointSeedWord(-kJointSeedMarker)}, {nan});
            ReplaceJointSeedWords(file, {0, 1, 2, 1, 0, 2}, {7, 0xFFFFFFFFu, 2, 99, 0, 3});
            // The projection mode, found by the two tolerances after it.
            ReplaceJointSeedWords(file, {1, JointSeedWord(0.125f), JointSeedWord(45.5f)},
                                  {5, JointSeedWord(0.125f), JointSeedWord(45.5f)});
        }
        WriteSeed(folder, variant.name, WriteTestSerializedFile(file));
    }
    for (auto it = made.rbegin(); it != made.rend(); ++it)
        DestroyObjectHighLevel(*it);
}
} // namespace fuzz
