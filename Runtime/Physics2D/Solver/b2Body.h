#pragma once
// A rigid body: pose, velocities, force, mass, and the lists of its fixtures, joints and contacts.
// Made and destroyed only through b2World; changes that would disturb a step are refused while
// the world is locked.
#include <cstdint>

#include "Runtime/Physics2D/Solver/b2Math.h"
#include "Runtime/Physics2D/Solver/b2Settings.h"

class b2Body;
class b2Contact;
class b2Fixture;
class b2Joint;
class b2Shape;
class b2World;
struct b2FixtureDef;

enum b2BodyType
{
    b2_staticBody = 0,
    b2_kinematicBody = 1,
    b2_dynamicBody = 2
};

struct b2BodyDef
{
    b2BodyType type = b2_staticBody;
    b2Vec2 position;
    float angle = 0.0f;
    b2Vec2 linearVelocity;
    float angularVelocity = 0.0f;
    float linearDamping = 0.0f;
    float angularDamping = 0.0f;
    bool allowSleep = true;
    bool awake = true;
    bool fixedRotation = false;
    bool bullet = false;
    bool active = true;
    void* userData = nullptr;
    float gravityScale = 1.0f;
};

// What a dynamic body's owning component (its user data) asks of the body's mass.
struct b2BodyMassSettings
{
    float mass = 1.0f;
    bool useAutoMass = true;
    bool useExplicitCenter = false;
    b2Vec2 explicitCenter;
    bool useExplicitInertia = false;
    float explicitInertia = 1.0f;
};

// Installed by the 2D physics integration, which owns the components: reads the component a
// body's user data holds (false when it holds none), stores an automatic mass back into it, and
// re-applies its constraints after each mass reset. A dynamic body whose user data holds no
// component gets mass 1 and inertia 1 in the module's world (b2World::m_bodiesOwnedByComponents)
// and its fixtures' mass elsewhere. Main thread only, like the rest of the solver.
struct b2BodyOwnerHooks
{
    bool (*getMassSettings)(void* userData, b2BodyMassSettings* settings);
    void (*setAutoMass)(void* userData, float mass);
    void (*updateConstraints)(void* userData);
};
void b2SetBodyOwnerHooks(const b2BodyOwnerHooks* hooks);

struct b2JointEdge
{
    b2Body* other;
    b2Joint* joint;
    b2JointEdge* prev;
    b2JointEdge* next;
};

struct b2ContactEdge
{
    b2Body* other;
    b2Contact* contact;
    b2ContactEdge* prev;
    b2ContactEdge* next;
};

class b2Body
{
public:
    enum
    {
        e_islandFlag = 0x0001,
        e_awakeFlag = 0x0002,
        e_autoSleepFlag = 0x0004,
        e_bulletFlag = 0x0008,
        e_fixedRotationFlag = 0x0010,
        e_activeFlag = 0x0020
    };

    b2Body(const b2BodyDef* def, b2World* world);
    ~b2Body() {}

    // Null while the world is locked.
    b2Fixture* CreateFixture(const b2FixtureDef* def, bool resetMass);
    b2Fixture* CreateFixture(const b2Shape* shape, float density);
    void DestroyFixture(b2Fixture* fixture, bool resetMass);

    void SetType(b2BodyType type);
    b2BodyType GetType() const { return m_type; }
    void SetMassData(const b2MassData* data);
    // The fixtures' mass, centre and inertia, then what the owning component asks for (automatic
    // mass clamped to [0.0001, 1000000] and written back, explicit mass, centre and inertia); a
    // body without a component keeps its fixtures' values.
    void ResetMassData();
    void SetTransform(const b2Vec2& position, float angle);
    void SetActive(bool flag);
    void SetFixedRotation(bool flag);
    void SetSleepingAllowed(bool flag);
    void SynchronizeFixtures();
    // Writes the body and its fixtures as definition text, numbered by its island index.
    void Dump();
    // The transform from the sweep's current centre and angle.
    void SynchronizeTransform()
    {
        m_xf.q.Set(m_sweep.a);
        m_xf.p = m_sweep.c - b2Mul(m_xf.q, m_sweep.localCenter);
    }
    // Moves the body back (or on) to the fraction alpha of the step: both ends of its sweep there.
    void Advance(float alpha)
    {
        m_sweep.Advance(alpha);
        m_sweep.c = m_sweep.c0;
        m_sweep.a = m_sweep.a0;
        SynchronizeTransform();
    }
    // Through the contact manager, so touching contacts report their end.
    void DestroyContacts();
    bool ShouldCollide(const b2Body* other) const;

    const b2Transform& GetTransform() const { return m_xf; }
    const b2Vec2& GetPosition() const { return m_xf.p; }
    float GetAngle() const { return m_sweep.a; }
    const b2Vec2& GetWorldCenter() const { return m_sweep.c; }
    const b2Vec2& GetLocalCenter() const { return m_sweep.localCenter; }
    const b2Vec2& GetLinearVelocity() const { return m_linearVelocity; }
    void SetLinearVelocity(const b2Vec2& v);
    float GetAngularVelocity() const { return m_angularVelocity; }
    void SetAngularVelocity(float w);
    void ApplyForceToCenter(const b2Vec2& force, bool wake);
    // The force at a world point: also a torque about the centre of mass. Dynamic bodies only; a
    // sleeping body takes it only when woken.
    void ApplyForce(const b2Vec2& force, const b2Vec2& point, bool wake);
    bool IsFixedRotation() const { return (m_flags & e_fixedRotationFlag) != 0; }
    float GetMass() const { return m_mass; }
    float GetInertia() const { return m_I + m_mass * b2Dot(m_sweep.localCenter, m_sweep.localCenter); }
    float GetSleepTime() const { return m_sleepTime; }
    bool IsAwake() const { return (m_flags & e_awakeFlag) != 0; }
    // A bullet is kept from tunnelling through dynamic bodies as well as static ones.
    bool IsBullet() const { return (m_flags & e_bulletFlag) != 0; }
    void SetBullet(bool flag)
    {
        if (flag)
            m_flags |= e_bulletFlag;
        else
            m_flags &= uint16_t(~e_bulletFlag);
    }
    void SetAwake(bool flag);
    bool IsActive() const { return (m_flags & e_activeFlag) != 0; }
    bool IsSleepingAllowed() const { return (m_flags & e_autoSleepFlag) != 0; }
    b2Fixture* GetFixtureList() { return m_fixtureList; }
    b2ContactEdge* GetContactList() { return m_contactList; }
    b2JointEdge* GetJointList() { return m_jointList; }
    b2Body* GetNext() { return m_next; }
    void* GetUserData() const { return m_userData; }
    b2World* GetWorld() { return m_world; }

    // A static body is put to sleep instead; an awake body is left as it is.
    void WakeUp()
    {
        if (m_type == b2_staticBody)
        {
            PutToSleep();
            return;
        }
        if ((m_flags & e_awakeFlag) == 0)
        {
            m_flags |= e_awakeFlag;
            m_sleepTime = 0.0f;
            ++b2_awakeChanges;
        }
    }
    void PutToSleep()
    {
        if ((m_flags & e_awakeFlag) != 0)
            ++b2_awakeChanges;
        m_flags &= uint16_t(~e_awakeFlag);
        m_sleepTime = 0.0f;
        m_linearVelocity.SetZero();
        m_angularVelocity = 0.0f;
        m_force.SetZero();
        m_torque = 0.0f;
    }

    b2BodyType m_type;
    uint16_t m_flags;
    int32_t m_islandIndex;
    b2Transform m_xf;
    b2Sweep m_sweep;
    b2Vec2 m_linearVelocity;
    float m_angularVelocity;
    b2Vec2 m_force;
    float m_torque;
    b2World* m_world;
    b2Body* m_prev;
    b2Body* m_next;
    b2Fixture* m_fixtureList;
    int32_t m_fixtureCount;
    b2JointEdge* m_jointList;
    b2ContactEdge* m_contactList;
    float m_mass, m_invMass;
    float m_I, m_invI;
    float m_linearDamping;
    float m_angularDamping;
    float m_gravityScale;
    float m_sleepTime;
    void* m_userData;

private:
    void MoveCenterTo(const b2Vec2& localCenter);
};
