#pragma once
// Shared pieces of the transform tests: bare transforms (no game object) that own their blocks, a
// validator of a block against the object tree, and a double-precision world matrix that walks the
// parent pointers.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Runtime/Objects/Tests/ObjectTestSupport.h"
#include "Runtime/Objects/Transform.h"

// A transform without a game object, awake (it has a block of its own).
Transform* MakeBareTransform();
// Destroys the transforms (any order).
void DestroyTransforms(const std::vector<Transform*>& transforms);

// Empty when the block of root matches its tree: the chain is the pre-order of m_Children, counts,
// parents, handles, back links and the free chain are right; else what is wrong.
std::string ValidateHierarchy(Transform& root);

struct DoubleMatrix
{
    double m[3][3];
    double t[3];
};
// Local-to-world from the stored local poses, multiplied parent first in double precision.
DoubleMatrix ReferenceLocalToWorld(const Transform& t);
// Largest difference between the engine's matrix and the reference, relative to max(1, |reference|);
// translation differences relative to max(1, translationScale) as well.
double MatrixError(const Matrix4x4f& engine, const DoubleMatrix& reference, double translationScale = 1.0);
