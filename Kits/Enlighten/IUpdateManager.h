#pragma once
// The GI kit's update manager as a host sees it: IUpdateManager lists every operation (what each
// does is said where the multithreaded CPU manager implements it, UpdateManager.h), and
// BaseUpdateManager adds the command queue that parameter commands travel in. The host's thread
// calls them, as the implementing manager's header says.
#include <array>
#include <cstdint>
#include <vector>

#include "Kits/Enlighten/CubeMap.h"
#include "Kits/Enlighten/DynamicObject.h"
#include "Kits/Enlighten/GeoCore.h"
#include "Kits/Enlighten/KitCommand.h"
#include "Kits/Enlighten/ProbeSet.h"
#include "Kits/Enlighten/RadSystem.h"

namespace Enlighten
{
// What the workers use while they solve. The names of the fields are the kit's.
struct UpdateManagerWorkerProperties
{
    int32_t m_Version = 1;
    float m_IndirectOutputScale = 1.0F;
    float m_BounceScale = 0.9F;
    float m_TemporalCoherenceThreshold = 1.0F;
    float m_ProbeCoherenceThreshold = 0.0625F;
    float m_EnvironmentScale = 1.0F;
    float m_MinimumSolveInterval = 0.0F;
    uint8_t m_Flags[6] = {0, 0, 1, 1, 1, 0};
};

class IUpdateManager
{
public:
    virtual void Release() = 0;
    virtual ~IUpdateManager() = default;
    virtual void Update() = 0;
    virtual void FlushCommands() = 0;
    virtual void StopWorking() = 0;
    virtual bool IsUpdateLimited() const = 0;
    virtual bool RequiresVisibilityDataOnCpu() const = 0;
    virtual bool HasSystem(const Geo::GeoGuid& guid) const = 0;
    virtual bool HasProbeSet(const Geo::GeoGuid& guid) const = 0;
    virtual bool HasCubeMap(const Geo::GeoGuid& guid) const = 0;
    virtual bool HasDynamicObject(const Geo::GeoGuid& guid) const = 0;
    virtual int GetNumSystems() const = 0;
    virtual int GetNumProbeSets() const = 0;
    virtual int GetNumCubeMaps() const = 0;
    virtual int GetNumDynamicObjects() const = 0;
    virtual bool IsSystemStatic(const Geo::GeoGuid& guid) const = 0;
    virtual bool IsProbeSetStatic(const Geo::GeoGuid& guid) const = 0;
    virtual bool IsCubeMapStatic(const Geo::GeoGuid& guid) const = 0;
    virtual CpuSystemSolutionSpace* AllocateSystemSolutionSpace(const RadSystemCore& core, IGpuTexture* textures[2],
                                                                int outputFormat) = 0;
    virtual CpuSystem* AllocateSystem(const RadSystemCore& core) = 0;
    virtual CpuProbeSet* AllocateProbeSet(const RadProbeSetCore& core, bool entireProbeSetSolver,
                                          const std::array<float, 4>* positions, int order, float* output) = 0;
    virtual CpuCubeMap* AllocateCubeMap(const RadCubeMapCore& core, IGpuTexture* texture) = 0;
    virtual CpuDynamicObject* AllocateDynamicObject(const RadDynamicObject& object, IGpuTexture* texture) = 0;
    virtual void EnqueueSetWorkerProperties(const UpdateManagerWorkerProperties& properties) = 0;
    virtual bool EnqueueAddSystem(CpuSystem* system) = 0;
    virtual bool EnqueueAddProbeSet(CpuProbeSet* probeSet) = 0;
    virtual bool EnqueueAddCubeMap(CpuCubeMap* cubeMap) = 0;
    virtual bool EnqueueAddDynamicObject(CpuDynamicObject* dynamicObject) = 0;
    virtual void EnqueueRemoveSystem(const Geo::GeoGuid& guid, int removalMode) = 0;
    virtual void EnqueueRemoveProbeSet(const Geo::GeoGuid& guid, int removalMode) = 0;
    virtual void EnqueueRemoveCubeMap(const Geo::GeoGuid& guid, int removalMode) = 0;
    virtual void EnqueueRemoveDynamicObject(const Geo::GeoGuid& guid, int removalMode) = 0;
    virtual void EnqueueRemoveLight(const Geo::GeoGuid& guid) = 0;
    virtual void EnqueueRemoveAllLights() = 0;
    virtual void EnqueueRemoveEmissiveEnvironment(const Geo::GeoGuid& guid) = 0;
    virtual void EnqueueSetProbeSetManager(IProbeSetManager* probeSetManager) = 0;
    virtual void EnqueueRemoveSystemSolutionSpaces(CpuSystemSolutionSpace* const* spaces, int count) = 0;
    virtual void EnqueueReleaseSystemSolutionSpaces(CpuSystemSolutionSpace* const* spaces, int count) = 0;
    virtual CpuSystem* DetachSystem(const Geo::GeoGuid& guid) = 0;
    virtual CpuProbeSet* DetachProbeSet(const Geo::GeoGuid& guid) = 0;
    virtual CpuCubeMap* DetachCubeMap(const Geo::GeoGuid& guid) = 0;
    virtual CpuDynamicObject* DetachDynamicObject(const Geo::GeoGuid& guid) = 0;
    virtual void EnqueueUpdateEmissiveEnvironment(const Geo::GeoGuid& guid, int resolution, const float* data) = 0;
    virtual void EnqueueSetVisibilityBits(const Geo::GeoGuid& systemGuid, std::vector<uint8_t> bits) = 0;
    virtual void EnqueueSetVisibilityTexture(const Geo::GeoGuid& systemGuid, std::vector<uint8_t> texels) = 0;
    virtual void EnqueueSetDoFullSolveNextFrame() = 0;
    virtual void EnqueueSetAllUpdateCounters(int32_t counter) = 0;
    virtual void EnqueueSetLightBankUpdateCounter(int32_t bank, int32_t counter) = 0;
    virtual void EnqueueSetProbeSetTransform(const Geo::GeoGuid& guid, const std::array<float, 16>& matrix) = 0;
    virtual IGpuTexture* GetCubeMapTexture(const Geo::GeoGuid& guid) const = 0;
    virtual IGpuTexture* GetDynamicObjectTexture(const Geo::GeoGuid& guid) const = 0;
    virtual bool GetWorldToUvwMatrix(const Geo::GeoGuid& guid, std::array<float, 16>& matrix) const = 0;
    virtual bool GetDynamicObjectShCoeff(const Geo::GeoGuid& guid,
                                         std::array<float, kProbeShFloats>& coefficients) const = 0;
    virtual bool
    GetDynamicObjectEnvironmentVisibilityShCoeff(const Geo::GeoGuid& guid,
                                                 std::array<float, kProbeShCoefficients>& coefficients) const = 0;
    virtual const float* GetProbeOutput(const Geo::GeoGuid& guid) const = 0;
    virtual bool GetU8ProbeOutput(const Geo::GeoGuid& guid, std::vector<uint8_t>& bytes) const = 0;
    virtual const float* GetProbeOutputIfUpdated(const Geo::GeoGuid& guid, uint64_t& handOvers) const = 0;
};

class BaseUpdateManager;

// A command that calls a setter with a value on the system, probe set, cube map or dynamic object
// of a guid (Object is CpuSystem, CpuProbeSet, CpuCubeMap or CpuDynamicObject). The value is copied
// in; a guid the manager does not hold does nothing. Executed on the command thread, in order with
// the manager's other commands.
template<class Object, class Value>
class SetParameterCommand
{
public:
    using Setter = void (Object::*)(Value);
    SetParameterCommand(const Geo::GeoGuid& guid, Setter setter, const Value& value)
        : m_Guid(guid), m_Value(value), m_Setter(setter)
    {
    }
    virtual ~SetParameterCommand() = default;
    void Execute(BaseUpdateManager* worker) const;

private:
    Geo::GeoGuid m_Guid;
    Value m_Value;
    Setter m_Setter;
};

class BaseUpdateManager : public IUpdateManager
{
public:
    using Command = KitCommand;

    // Any host work that must run in order with the kit's own commands. False after StopWorking.
    virtual bool EnqueueCommand(Command command) = 0;
    // Calls the setter with the value on the object of the guid, in order with the other commands.
    template<class Object, class Value>
    void EnqueueSetObjectParameter(const Geo::GeoGuid& guid, void (Object::*setter)(Value), Value value)
    {
        const SetParameterCommand<Object, Value> command(guid, setter, value);
        EnqueueCommand([this, command] { command.Execute(this); });
    }

protected:
    template<class, class>
    friend class SetParameterCommand;
    // Command thread: the object of the guid, or null.
    virtual CpuSystem* FindObject(const Geo::GeoGuid& guid, CpuSystem*) = 0;
    virtual CpuProbeSet* FindObject(const Geo::GeoGuid& guid, CpuProbeSet*) = 0;
    virtual CpuCubeMap* FindObject(const Geo::GeoGuid& guid, CpuCubeMap*) = 0;
    virtual CpuDynamicObject* FindObject(const Geo::GeoGuid& guid, CpuDynamicObject*) = 0;
};

template<class Object, class Value>
void SetParameterCommand<Object, Value>::Execute(BaseUpdateManager* worker) const
{
    if (Object* object = worker->FindObject(m_Guid, static_cast<Object*>(nullptr)))
        (object->*m_Setter)(m_Value);
}
} // namespace Enlighten
