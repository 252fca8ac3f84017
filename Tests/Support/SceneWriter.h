#pragma once
// A test-only writer of serialized files from engine objects in memory, as a built game's scene or
// asset file holds them: one type (with its type tree, generated from the class) per class, each
// object's data through its own streamed write, and every object reference rewritten to the file's
// own identifiers: (0, identifier) for an object of this file, (i + 1, identifier) for an object of
// external file i, (0, 0) for none.
//
// Objects take the identifiers 1, 2, ... in the order they are added (unless given one) and are
// laid out in ascending identifier order. A reference to an object that is neither in the file nor
// registered as an external object makes Write fail, naming it: a silent null would load as a
// broken scene.
//
// Main thread; the engine's object model must be up. While Write runs it installs a hook on the
// persistent manager (and removes it afterwards), so no other hook may be in use then.
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "Runtime/Persistence/Transfer/TypeTree.h"

class GameObject;
class Object;
struct TestSerializedFile;

class SceneWriter
{
public:
    // The object's identifier in the file (the next free one when localID is 0); an object added
    // twice keeps its first identifier.
    int64_t Add(Object& object, int64_t localID = 0);
    // The game object, its components and, depth first, its children's game objects and components.
    void AddHierarchy(GameObject& root);
    // Stores bytes laid out as tree says in place of the object's own streamed write, for classes
    // whose stored form the engine's writer does not produce (a shader with its program tables).
    // References in the bytes must be in the file's form already ((0, identifier) for one of this
    // file: GetLocalID); the object must be added too.
    void SetStoredForm(const Object& object, std::vector<uint8_t> bytes, const TypeTree& tree);
    // An object that lives in another file (e.g. "globalgamemanagers.assets") at that identifier.
    void AddExternal(const Object& object, const std::string& path, int64_t localID);

    // Adds this writer's objects (with a type each class lacks), externals and references to a file
    // that may already hold others (e.g. the default settings managers), keeping its objects in
    // identifier order; false, with file partly extended, when a reference leads nowhere. Type trees
    // are generated whether or not the file stores them.
    bool AppendTo(TestSerializedFile& file, std::string* error = nullptr) const;
    // The file's bytes; empty, with the reason in error, when a reference leads nowhere.
    std::vector<uint8_t> Write(std::string* error = nullptr) const;
    // Write, then the bytes into path; false (with the reason) when either fails.
    bool WriteToFile(const std::string& path, std::string* error = nullptr) const;

    int64_t GetLocalID(const Object& object) const;

private:
    struct Entry
    {
        Object* object;
        int64_t localID;
    };
    struct ExternalObject
    {
        int fileIndex;
        int64_t localID;
    };
    struct StoredForm
    {
        std::vector<uint8_t> bytes;
        TypeTree tree;
    };
    std::vector<Entry> m_Objects;
    std::map<int, StoredForm> m_StoredForms;
    std::map<int, int64_t> m_LocalIDs; // instance identifier to identifier in this file
    std::map<int, ExternalObject> m_ExternalObjects;
    std::vector<std::string> m_ExternalPaths;
    int64_t m_NextID = 1;
};

// A scene of one game object with a reflection probe in the mode (0 baked, 1 real-time refreshed
// every frame, 2 custom), in the layout of the class version given (1 kept a linear intensity, 2 is
// today's). Empty, with the reason, when writing fails.
std::vector<uint8_t> WriteReflectionProbeScene(int mode, int classVersion, std::string* error = nullptr);
