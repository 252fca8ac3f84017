/*
 * Numbers engine objects as they are added, then turns them into a serialized file. The Add
 * methods fill tables keyed by instance identifier, and AppendTo lends those tables to a hook on
 * the persistent manager so that references are translated while each object is streamed.
 * Translation uses the finished tables, so an object may refer to one added after it, but
 * everything must be added before AppendTo runs. Write and WriteToFile build on AppendTo, while
 * WriteReflectionProbeScene calls it directly to change a type tree before the bytes are made.
 */
#include "Tests/Support/SceneWriter.h"

#include <algorithm>
#include <cstdio>
#include <set>

#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/Lighting/ReflectionProbe.h"
#include "Runtime/Objects/DestroyObject.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/GameObjectUtility.h"
#include "Runtime/Objects/ObjectSerialize.h"
#include "Runtime/Objects/Transform.h"
#include "Runtime/Objects/Type.h"
#include "Runtime/Persistence/PersistentManager.h"
#include "Runtime/Persistence/SerializedFile.h"
#include "Runtime/Persistence/Transfer/StreamedBinaryWrite.h"
#include "Runtime/Persistence/Transfer/Tests/MemoryBlockWriter.h"
#include "Tests/Support/SerializedFileWriter.h"

namespace
{
// The options the player reads its data folder's files with: what is written must be what a load
// generates, so that the stored type trees compare equal and the fast read is taken.
const TransferInstructionFlags kSceneWriteFlags = TransferInstructionFlags(kTransferReadingSerializedFileOptions);

// Answers the streamed writer's reference look-ups from the writer's tables and records the
// references that lead nowhere.
class SceneWriteHook : public PersistentManagerHook
{
public:
    SceneWriteHook(const std::map<int, int64_t>& local, const std::map<int, std::pair<int, int64_t>>& external)
        : m_Local(local), m_External(external)
    {
    }
    bool InstanceIDToLocalSerializedObjectIdentifier(int instanceID, LocalSerializedObjectIdentifier& out) override
    {
        out = LocalSerializedObjectIdentifier();
        if (instanceID == 0)
            return true;
        // This file's objects come first: one that was both added and registered as external
        // resolves to its place in this file.
        if (const auto found = m_Local.find(instanceID); found != m_Local.end())
        {
            out.localIdentifierInFile = found->second;
            return true;
        }
        if (const auto found = m_External.find(instanceID); found != m_External.end())
        {
            // Index 0 means this file, so externals are shifted by one: the external at index 2 is
            // stored as 3.
            out.localSerializedFileIndex = found->second.first + 1;
            out.localIdentifierInFile = found->second.second;
            return true;
        }
        // A set names each missing object once however often it is referred to. AppendTo looks at
        // it only after its loop, so one run can report missing references from several objects.
        m_Dangling.insert(instanceID);
        return false;
    }
    const std::set<int>& Dangling() const { return m_Dangling; }

private:
    // Borrowed, not copied: both maps must outlive the hook. AppendTo declares its external map
    // before the hook for this reason.
    const std::map<int, int64_t>& m_Local;
    const std::map<int, std::pair<int, int64_t>>& m_External;
    std::set<int> m_Dangling;
};

// Must run while the SceneWriteHook is installed, or references would not be translated to the
// file's identifiers.
std::vector<uint8_t> StreamedForFile(Object& object)
{
    MemoryBlockWriter cacher(4096);
    StreamedBinaryWrite<false> writer;
    writer.Init(TransferInstructionFlags(uint32_t(kSceneWriteFlags) | kTransferSerializedFile)).InitWrite(cacher);
    object.VirtualRedirectTransfer(writer);
    // Completed before the bytes are taken, since the end of the data may still sit in the
    // writer's cache.
    writer.GetCachedWriter().CompleteWriting();
    return cacher.Bytes();
}

// Compares the trees' blobs byte for byte, so any difference that the blob records makes two
// layouts distinct.
bool SameLayout(const TypeTree& a, const TypeTree& b)
{
    dynamic_array<uint8_t> first;
    dynamic_array<uint8_t> second;
    a.BlobWrite(first, false);
    b.BlobWrite(second, false);
    return first.size() == second.size() && std::equal(first.begin(), first.end(), second.begin());
}

// The hook keeps only instance identifiers, so the object is looked up again here and may no
// longer be found.
std::string Describe(int instanceID)
{
    const Object* object = Object::IDToPointer(instanceID);
    if (object == nullptr)
        return "instance " + std::to_string(instanceID) + " (not in memory)";
    return std::string(object->GetType()->GetName()) + " " + std::to_string(instanceID);
}
} // namespace

// Adding objects with 0, 10 and 0 gives them 1, 10 and 11, because a given identifier moves the
// counter past itself. A given identifier must not be in use already; the caller has to ensure
// that. For an object already added, localID is ignored.
int64_t SceneWriter::Add(Object& object, int64_t localID)
{
    const int instanceID = object.GetInstanceID();
    if (const auto found = m_LocalIDs.find(instanceID); found != m_LocalIDs.end())
        return found->second;
    if (localID == 0)
        localID = m_NextID;
    m_NextID = std::max(m_NextID, localID + 1);
    m_LocalIDs[instanceID] = localID;
    // The pointer is not owned: the object must stay alive until the last AppendTo or Write.
    m_Objects.push_back({&object, localID});
    return localID;
}

// Numbers parents before children: a root with two components gets 1, 2 and 3, and its first
// child's game object gets 4. A game object without a Transform ends the descent.
void SceneWriter::AddHierarchy(GameObject& root)
{
    Add(root);
    for (int i = 0; i < root.GetComponentCount(); ++i)
        Add(*root.GetComponentPtrAtIndex(i));
    if (Transform* transform = root.QueryComponentTransform())
        for (int i = 0; i < transform->GetChildrenCount(); ++i)
            AddHierarchy(transform->GetChild(i).GetGameObject());
}

// Objects of the same path share one external entry. Registering an object again replaces its
// earlier place, but the earlier path stays in the list.
void SceneWriter::AddExternal(const Object& object, const std::string& path, int64_t localID)
{
    auto at = std::find(m_ExternalPaths.begin(), m_ExternalPaths.end(), path);
    // Inserting may move the vector's storage, so the iterator is taken anew from insert before
    // the index is computed from it.
    if (at == m_ExternalPaths.end())
        at = m_ExternalPaths.insert(m_ExternalPaths.end(), path);
    m_ExternalObjects[object.GetInstanceID()] = {int(at - m_ExternalPaths.begin()), localID};
}

void SceneWriter::SetStoredForm(const Object& object, std::vector<uint8_t> bytes, const TypeTree& tree)
{
    m_StoredForms[object.GetInstanceID()] = {std::move(bytes), tree};
}

// Returns 0 for an object that was not added. Add never hands out 0 itself, as its counter starts
// at 1.
int64_t SceneWriter::GetLocalID(const Object& object) const
{
    const auto found = m_LocalIDs.find(object.GetInstanceID());
    return found != m_LocalIDs.end() ? found->second : 0;
}

bool SceneWriter::AppendTo(TestSerializedFile& file, std::string* error) const
{
    // A sorted copy leaves the writer unchanged, so it can be appended again. New types are
    // therefore added in the order in which ascending identifiers first need them.
    std::vector<Entry> ordered = m_Objects;
    std::sort(ordered.begin(), ordered.end(), [](const Entry& a, const Entry& b) { return a.localID < b.localID; });

    // This writer's external i is the file's external base + i.
    const int externalBase = int(file.externals.size());
    for (const std::string& path : m_ExternalPaths)
    {
        TestSerializedFile::External external;
        external.path = path;
        file.externals.push_back(external);
    }
    // If the file already has two externals, this writer's external 0 becomes index 2 here, and
    // the hook then stores it as 3.
    std::map<int, std::pair<int, int64_t>> external;
    for (const auto& [instanceID, where] : m_ExternalObjects)
        external[instanceID] = {externalBase + where.fileIndex, where.localID};

    SceneWriteHook hook(m_LocalIDs, external);
    PersistentManager& manager = GetPersistentManager();
    // The hook lives on this stack frame, so the loop below must not return before
    // SetHook(nullptr), or the manager would keep a dangling pointer.
    manager.SetHook(&hook);
    // Collected apart from the file, so that a failed reference leaves file.objects untouched even
    // though types and externals may have grown.
    std::vector<TestSerializedFile::Object> objects;
    for (const Entry& entry : ordered)
    {
        const int classID = entry.object->GetType()->GetPersistentTypeID();
        const auto form = m_StoredForms.find(entry.object->GetInstanceID());
        TypeTree tree;
        if (form != m_StoredForms.end())
            tree = form->second.tree;
        else
            GenerateTypeTree(*entry.object, tree,
                             TransferInstructionFlags(uint32_t(kSceneWriteFlags) | kTransferGenerateForComparison));
        // One type per class and layout.
        int32_t typeIndex = -1;
        for (size_t i = 0; i < file.types.size() && typeIndex < 0; ++i)
        {
            const TestSerializedFile::Type& type = file.types[i];
            // A type with a script index is not reused. Where the file stores no trees, or the
            // type has none, the class alone decides; otherwise two objects of one class with
            // different trees get two types.
            if (type.classID == classID && type.scriptTypeIndex == -1 &&
                (!type.tree || !file.hasTypeTrees || SameLayout(*type.tree, tree)))
                typeIndex = int32_t(i);
        }
        if (typeIndex < 0)
        {
            TestSerializedFile::Type stored;
            stored.classID = classID;
            stored.tree = tree;
            file.types.push_back(std::move(stored));
            typeIndex = int32_t(file.types.size() - 1);
        }
        TestSerializedFile::Object stored;
        stored.pathID = entry.localID;
        stored.type = typeIndex;
        stored.data = form != m_StoredForms.end() ? form->second.bytes : StreamedForFile(*entry.object);
        objects.push_back(std::move(stored));
    }
    manager.SetHook(nullptr);

    if (!hook.Dangling().empty())
    {
        if (error != nullptr)
        {
            *error = "references to objects outside the file:";
            for (int instanceID : hook.Dangling())
                *error += " " + Describe(instanceID);
        }
        return false;
    }
    // The reader looks objects up by bisection: the table stays in identifier order.
    file.objects.insert(file.objects.end(), objects.begin(), objects.end());
    // Stable, so an object already in the file stays ahead of a new one with the same identifier.
    std::stable_sort(file.objects.begin(), file.objects.end(),
                     [](const TestSerializedFile::Object& a, const TestSerializedFile::Object& b)
                     { return a.pathID < b.pathID; });
    return true;
}

// An empty result can only mean failure, because even a file without objects has a header.
std::vector<uint8_t> SceneWriter::Write(std::string* error) const
{
    TestSerializedFile file;
    file.hasTypeTrees = true;
    if (!AppendTo(file, error))
        return {};
    return WriteTestSerializedFile(file);
}

bool SceneWriter::WriteToFile(const std::string& path, std::string* error) const
{
    // Built before the file is opened, so a failed reference leaves an existing file at path as it
    // was.
    const std::vector<uint8_t> bytes = Write(error);
    if (bytes.empty())
        return false;
    FILE* file = fopen(path.c_str(), "wb");
    const bool written = file != nullptr && fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
    // The order matters: fclose is not reached with a null file, yet it runs before written is
    // tested, so a short write still closes the file. Its result counts because buffered bytes may
    // fail to reach the disk only at closing.
    if (file == nullptr || fclose(file) != 0 || !written)
    {
        if (error != nullptr)
            *error = "cannot write " + path;
        return false;
    }
    return true;
}

std::vector<uint8_t> WriteReflectionProbeScene(int mode, int classVersion, std::string* error)
{
    GameObject& gameObject = CreateGameObject("probe", "Transform", "ReflectionProbe", nullptr);
    ReflectionProbe& probe = *gameObject.QueryComponent<ReflectionProbe>();
    probe.SetMode(mode);
    probe.SetRefreshMode(ReflectionProbe::kRefreshEveryFrame);
    probe.m_IntensityMultiplier = 0.5F;
    probe.m_BoxSize = Vector3f(4.0F, 2.0F, 6.0F);
    probe.m_BoxProjection = true;
    probe.SetImportance(3);
    SceneWriter writer;
    writer.AddHierarchy(gameObject);
    TestSerializedFile file;
    file.hasTypeTrees = true;
    std::vector<uint8_t> bytes;
    if (writer.AppendTo(file, error))
    {
        // Only the version in the stored tree changes. The object's data was already streamed by
        // AppendTo, so the intensity stays 0.5 in the bytes whatever classVersion is.
        for (TestSerializedFile::Type& type : file.types)
            if (type.classID == TypeOf<ReflectionProbe>()->GetPersistentTypeID() && type.tree)
                type.tree->NodeOf(type.tree->Root()).m_Version = int16_t(classVersion);
        bytes = WriteTestSerializedFile(file);
    }
    // Runs on success and failure alike, and only after the writer has finished with its pointers
    // to these objects.
    DestroyObjectHighLevel(&gameObject);
    return bytes;
}
