// The skin matrices of a 10,000-bone mesh under an optimised Animator: DoCalculateAnimatorSkinMatrices
// over the Animator's written skeleton pose (inverse root × bone's global matrix × bind pose), beside
// the same products in glm::mat4 over the same global matrices and bind poses. Both agree within
// 1e-5 before anything is timed; each iteration is one mesh's matrices.
#include <benchmark/benchmark.h>

#include "Benchmarks/Comparisons.h"
#include "Benchmarks/HeadlessEngine.h"

#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

#include <glm/glm.hpp>
#include <glm/gtc/quaternion.hpp>

#include "Runtime/Animation/AnimationClip.h"
#include "Runtime/Animation/Animator.h"
#include "Runtime/Animation/Avatar.h"
#include "Runtime/Animation/Director/DirectorManager.h"
#include "Runtime/Animation/RuntimeAnimatorController.h"
#include "Runtime/Animation/Tests/AnimationTestBindings.h"
#include "Runtime/Animation/Velkran/ChainedAllocator.h"
#include "Runtime/Animation/Velkran/Clip.h"
#include "Runtime/Animation/VelkranAnimation.h"
#include "Runtime/Core/Memory/MemoryMacros.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Objects/ComponentAddition.h"
#include "Runtime/Objects/DestroyObject.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/GameObjectUtility.h"
#include "Runtime/Objects/Transform.h"
#include "Runtime/Renderers/SkinnedMeshRenderer.h"

namespace va = velkran::animation;

namespace
{
// The bone indices are stored as uint16_t, so the node count has to stay below 65536.
constexpr int kBones = 10000;
constexpr int kNodes = kBones + 1; // the root and one node per bone

// Small deterministic poses that differ from bone to bone: a repeats every 37 nodes (0 to 1.8) and
// b every 11 (0 to 1.0). For i = 38, a is 0.05 and b is 0.5, so the translation is (0.05, 0.2005,
// -0.0025). The y scale reaches at most 1.0018, which keeps products down a deep chain from
// growing much.
math::trsX LocalOf(int i)
{
    math::trsX x;
    const float a = float(i % 37) * 0.05f, b = float(i % 11) * 0.1f;
    x.t = math::float3(0.1f * b, 0.2f + 0.01f * a, -0.05f * a);
    // This is half the rotation angle, as a quaternion needs. The axis is (1, b, 0.5), and
    // dividing by its length makes q a unit quaternion.
    const float half = 0.1f * a - 0.05f;
    const float length = std::sqrt(1.0f + b * b + 0.25f);
    x.q = math::float4(std::sin(half) * 1.0f / length, std::sin(half) * b / length, std::sin(half) * 0.5f / length,
                       std::cos(half));
    x.s = math::float3(1.0f, 1.0f + 0.001f * a, 1.0f);
    return x;
}

// A wide tree (node i under node (i - 1) / 4), its local poses, and an Animator over it whose
// controller moves the root, its pose written once.
struct Scene
{
    Avatar* avatar = nullptr;
    AnimationClip* clip = nullptr;
    AnimatorController* controller = nullptr;
    GameObject* root = nullptr;
    Animator* animator = nullptr;
    SharedMeshData* mesh = nullptr;
    std::vector<uint16_t> bones;
    std::vector<Matrix4x4f> out;
    // PreparePlain appends to globals and binds, while Plain overwrites plainOut. All three are
    // indexed by bone, so entry 0 belongs to node 1.
    std::vector<glm::mat4> globals, binds, plainOut;
    glm::mat4 inverseRoot = glm::mat4(1.0f);

    Scene()
    {
        // The avatar keeps a copy; these blocks go with the scene's set-up.
        velkran::memory::ChainedAllocator blocks;
        va::AvatarConstant constant;
        constant.m_AvatarSkeleton = velkran::skeleton::CreateSkeleton(blocks, kNodes, 0);
        constant.m_AvatarSkeletonPose.m_X.Resize(blocks, kNodes);
        for (int i = 0; i < kNodes; ++i)
        {
            // The root's id 0 is the one the clip's position binding names below; the offset keeps
            // the bones' ids away from it.
            constant.m_AvatarSkeleton.m_ID[size_t(i)] = i == 0 ? 0u : 0x10000000u + uint32_t(i);
            // Nodes 1 to 4 hang under 0, and 5 to 8 under 1, so a parent comes before its
            // children. The root needs its own case because (0 - 1) / 4 truncates to 0 and would
            // make it its own parent.
            constant.m_AvatarSkeleton.m_Node[size_t(i)].m_ParentId = i == 0 ? -1 : (i - 1) / 4;
            if (i > 0)
                constant.m_AvatarSkeletonPose.m_X[size_t(i)] = LocalOf(i);
        }
        constant.m_DefaultPose = constant.m_AvatarSkeletonPose;
        constant.m_SkeletonNameIDArray = constant.m_AvatarSkeleton.m_ID;
        constant.CheckRead(blocks);
        avatar = static_cast<Avatar*>(Object::Produce(TypeOf<Avatar>(), 0, kMemBaseObject, kCreateObjectDefault));
        avatar->SetAsset(constant);

        // The root from (1, 0, 2) to (3, 0, 2) over a second.
        clip = static_cast<AnimationClip*>(
            Object::Produce(TypeOf<AnimationClip>(), 0, kMemBaseObject, kCreateObjectDefault));
        va::ClipDraft curves;
        curves.m_DenseClip.m_FrameCount = 2;
        curves.m_DenseClip.m_CurveCount = 3;
        curves.m_DenseClip.m_SampleRate = 1.0f;
        // Samples lie frame by frame, three curves each: (1, 0, 2), then (3, 0, 2). At one sample
        // a second the two frames span the stop time of 1.0 set below.
        curves.m_DenseClip.m_SampleArray = {1.0f, 0.0f, 2.0f, 3.0f, 0.0f, 2.0f};
        auto muscle = va::MuscleClipBlob();
        muscle.SetClip(curves);
        muscle->m_StopTime = 1.0f;
        AnimationClip::ClipBindingConstant bindings;
        bindings.genericBindings.push_back(TransformBinding(0u, kBindPosition));
        clip->SetMuscleClip(std::move(muscle), 64, bindings);
        controller = static_cast<AnimatorController*>(
            Object::Produce(TypeOf<AnimatorController>(), 0, kMemBaseObject, kCreateObjectDefault));
        controller->SetAnimationClips({clip});

        root = &CreateGameObject("Rig", "Transform", nullptr);
        // A turn of 0.8 radians about y, written with its half angle 0.4. With the root turned as
        // well as moved, the comparison also exercises the rotation part of the inverse root.
        root->QueryComponentTransform()->SetLocalRotation(Quaternionf(0.0f, std::sin(0.4f), 0.0f, std::cos(0.4f)));
        animator = static_cast<Animator*>(AddComponent(*root, "Animator"));
        // No GameObjects are made for the bones, only "Rig" itself, so the pose has to be read
        // from the animator's skeleton.
        animator->SetHasTransformHierarchy(false);
        animator->SetAvatar(avatar);
        animator->SetRuntimeAnimatorController(controller);
        // This one update writes the pose that both sides then read. Updating again after
        // PreparePlain would leave the glm copies behind the engine's pose.
        animator->UpdateWithDelta(0.25f);

        mesh = TAVLO_NEW(SharedMeshData, kMemVertexData)(kMemVertexData);
        for (int i = 0; i < kBones; ++i)
        {
            // Only the top three rows are changed, so the bind pose stays affine. For i = 52 the
            // entries are x = -0.02, y = -0.06 and a shear of 0.001.
            Matrix4x4f bind = Matrix4x4f::identity;
            bind.Get(0, 3) = -0.01f * float(i % 50);
            bind.Get(1, 3) = -0.02f * float(i % 7);
            bind.Get(0, 1) = 0.001f * float(i % 3);
            mesh->m_Skinning.m_BindPose.push_back(bind);
            // Bone i uses node i + 1, since node 0 is the root. PreparePlain applies the same
            // shift when it copies the globals.
            bones.push_back(uint16_t(i + 1));
        }
        out.resize(kBones);
        plainOut.resize(kBones);
    }
    ~Scene()
    {
        if (mesh != nullptr)
            mesh->Release();
        // The object carrying the Animator goes first, before the controller, clip and avatar it
        // was given.
        if (root != nullptr)
            DestroyObjectHighLevel(root);
        DestroySingleObject(controller);
        DestroySingleObject(clip);
        DestroySingleObject(avatar);
        GetDirectorManager().ExecuteStage(kDirectorLateUpdate);
    }

    // The task holds bare pointers into bones and out, so neither vector may be resized while a
    // task is in use.
    CalculateSkinMatricesTask Task()
    {
        CalculateSkinMatricesTask task;
        task.animator = animator;
        task.bones = bones.data();
        task.boneCount = kBones;
        task.meshData = mesh;
        task.output = out.data();
        return task;
    }

    // The peer's inputs: the written pose's global matrices and the root's inverse, as glm::mat4.
    bool PreparePlain()
    {
        math::AffinePose* temporary = nullptr;
        Quaternionf q;
        const math::AffinePose* pose = animator->GetGlobalSpaceSkeletonPose(temporary, 0, q);
        // Only a pose held by the animator itself is accepted. If the call had to build a
        // temporary one, or the node count is off, the temporary is given back and the benchmark
        // is skipped through Ready.
        if (pose == nullptr || temporary != nullptr || pose->size() != size_t(kNodes))
        {
            Animator::FreeGlobalSpaceSkeletonPose(temporary);
            return false;
        }
        for (int i = 0; i < kBones; ++i)
        {
            glm::mat4 g(1.0f);
            // An affine pose entry has four columns of three values, the fourth being the
            // translation. The bottom row (0, 0, 0, 1) comes from the identity that g starts as.
            for (int c = 0; c < 4; ++c)
                for (int r = 0; r < 3; ++r)
                    g[c][r] = (*pose)[size_t(i + 1)].c[c][r];
            globals.push_back(g);
            glm::mat4 b;
            // A straight copy works only while m_Data holds 16 floats column by column, as
            // glm::mat4 does.
            std::memcpy(&b[0][0], mesh->m_Skinning.m_BindPose[size_t(i)].m_Data, sizeof(b));
            binds.push_back(b);
        }
        const glm::vec3 t((*pose)[0].c[3][0], (*pose)[0].c[3][1], (*pose)[0].c[3][2]);
        // glm::quat takes w first. For a unit quaternion the conjugate is the inverse rotation.
        const glm::mat4 rotation = glm::mat4_cast(glm::conjugate(glm::quat(q.w, q.x, q.y, q.z)));
        inverseRoot = rotation;
        // The inverse of "rotate, then move by t" is "move by -t, then rotate back", so the fourth
        // column is the rotated -t. The root's own position thus maps to the origin.
        inverseRoot[3] = rotation * glm::vec4(-t, 1.0f);
        return true;
    }

    // Two full 4x4 products a bone, evaluated from left to right. PreparePlain must have filled
    // the inputs first.
    void Plain()
    {
        for (int i = 0; i < kBones; ++i)
            plainOut[size_t(i)] = inverseRoot * globals[size_t(i)] * binds[size_t(i)];
    }

    bool Agree()
    {
        CalculateSkinMatricesTask task = Task();
        DoCalculateAnimatorSkinMatrices(&task);
        Plain();
        // The comparison is written as a negated <= so that a NaN on either side counts as a
        // disagreement. The indices swap because Get takes row then column, while glm indexes the
        // column first.
        for (int i = 0; i < kBones; ++i)
            for (int c = 0; c < 4; ++c)
                for (int r = 0; r < 4; ++r)
                    if (!(std::fabs(out[size_t(i)].Get(r, c) - plainOut[size_t(i)][c][r]) <= 1e-5f))
                        return false;
        return true;
    }
};

// Built on first use and shared by both benchmarks, so they read the same pose. It is null when
// the engine does not start, which Ready turns into a skipped run.
Scene* SharedScene()
{
    static Scene* s_Scene = [] { return StartHeadlessEngine() ? new Scene() : nullptr; }();
    return s_Scene;
}

bool Ready(benchmark::State& state)
{
    Scene* scene = SharedScene();
    // The order matters: PreparePlain fills what Agree multiplies. The static makes this happen
    // once, as a second PreparePlain would append another 10,000 entries to globals and binds. A
    // failure is remembered too, so each later run is also skipped.
    static const bool s_Agree = scene != nullptr && scene->PreparePlain() && scene->Agree();
    if (!s_Agree)
        state.SkipWithError("the engine's skin matrices and glm's disagree");
    return s_Agree;
}

void BM_AnimatorSkinMatrices_Engine(benchmark::State& state)
{
    if (!Ready(state))
        return;
    Scene& scene = *SharedScene();
    // The task is filled once, outside the loop, so only the matrix work is timed.
    CalculateSkinMatricesTask task = scene.Task();
    for (auto _ : state)
    {
        DoCalculateAnimatorSkinMatrices(&task);
        benchmark::DoNotOptimize(scene.out.data());
        benchmark::ClobberMemory();
    }
    // Items are bones, so the reported rate is matrices a second, the same unit as in the glm run.
    state.SetItemsProcessed(int64_t(state.iterations()) * kBones);
}
BENCHMARK(BM_AnimatorSkinMatrices_Engine)->Unit(benchmark::kMicrosecond);

void BM_AnimatorSkinMatrices_Glm(benchmark::State& state)
{
    if (!Ready(state))
        return;
    Scene& scene = *SharedScene();
    for (auto _ : state)
    {
        scene.Plain();
        benchmark::DoNotOptimize(scene.plainOut.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kBones);
}
BENCHMARK(BM_AnimatorSkinMatrices_Glm)->Unit(benchmark::kMicrosecond);

// The engine's run may take at most as long as the glm one.
BENCHMARK_COMPARE("BM_AnimatorSkinMatrices_Engine", "BM_AnimatorSkinMatrices_Glm", "<=1.0");
} // namespace
