#pragma once
// The navigation obstacle's older stored forms, for tests, games and fuzz seeds: version 1 (an
// upright capsule by "m_Radius" and "m_Height") and version 2 (the shape and "m_Size"), each with
// the move threshold and carving of today's keys. Transfer gives the layout; Bytes the data as a
// serialized file holds it, the game object's reference as (0, identifier in the file).
#include <cstdint>
#include <vector>

#include "Runtime/Core/Math/Vector3.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/PPtr.h"

struct StoredOlderObstacle
{
    int version = 1;
    int shape = 1;
    float radius = 0.5F;
    float height = 2.0F;
    Vector3f size = Vector3f(1.0F, 2.0F, 1.0F);
    float moveThreshold = 0.1F;
    bool carve = false;
    uint8_t enabled = 1;
    PPtr<GameObject> gameObject; // the layout's node only

    static const char* GetTypeString() { return "NavMeshObstacle"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.SetVersion(version);
        transfer.Transfer(gameObject, "m_GameObject");
        transfer.Transfer(enabled, "m_Enabled");
        transfer.Align();
        if (version == 1)
        {
            transfer.Transfer(radius, "m_Radius");
            transfer.Transfer(height, "m_Height");
        }
        else
        {
            transfer.Transfer(shape, "m_Shape");
            transfer.Transfer(size, "m_Size");
        }
        transfer.Transfer(moveThreshold, "m_MoveThreshold");
        transfer.Transfer(carve, "m_Carve");
        transfer.Align();
    }

    std::vector<uint8_t> Bytes(int64_t gameObjectID = 0) const
    {
        std::vector<uint8_t> bytes;
        const auto put = [&](const void* value, size_t count)
        {
            const auto* from = static_cast<const uint8_t*>(value);
            bytes.insert(bytes.end(), from, from + count);
        };
        const auto align = [&] { bytes.resize((bytes.size() + 3) & ~size_t(3), 0); };
        const int32_t fileID = 0;
        put(&fileID, 4);
        put(&gameObjectID, 8);
        put(&enabled, 1);
        align();
        if (version == 1)
        {
            put(&radius, 4);
            put(&height, 4);
        }
        else
        {
            put(&shape, 4);
            put(&size.x, 4);
            put(&size.y, 4);
            put(&size.z, 4);
        }
        put(&moveThreshold, 4);
        put(&carve, 1);
        align();
        return bytes;
    }
};
