#pragma once
// The bare Bullet world that the 3D physics benchmarks' peer scenes step or query directly: the
// default collision configuration, its dispatcher, a dynamic-tree broadphase and the sequential
// impulse solver, with Bullet's own defaults. A peer scene derives from it and sets its gravity
// and solver iterations as the engine's scene has them.
#include <btBulletDynamicsCommon.h>

struct BulletPeerWorld
{
    btDefaultCollisionConfiguration configuration;
    btCollisionDispatcher dispatcher{&configuration};
    btDbvtBroadphase broadphase;
    btSequentialImpulseConstraintSolver solver;
    btDiscreteDynamicsWorld world{&dispatcher, &broadphase, &solver, &configuration};
};
