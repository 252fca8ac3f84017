/*
 * Each collider stores its unscaled dimensions and leaves the offset to Collider2D. Nothing
 * solver-side is kept in these classes: CreateInternal derives the shape afresh from the stored
 * values, so a new dimension reaches the solver only through a rebuild.
 */
#pragma once
// The primitive 2D colliders: a box, a circle and a capsule, each one solver shape built in body
// space through the collider-to-body matrix and handed to the base as one fixture.
#include "Runtime/Physics2D/Collider2D.h"

class BoxCollider2D : public Collider2D
{
    TAVLO_DECLARE_OBJECT(BoxCollider2D, Collider2D)
    TAVLO_DECLARE_OBJECT_SERIALIZE()
public:
    enum
    {
        // Transfer reads data of version 1 and lower through the old centre field, so this number
        // has to stay above 1.
        kVersion = 2
    };
    BoxCollider2D(MemLabelIdentifier label, ObjectCreationMode mode);
    ~BoxCollider2D() override;

    void Reset() override;
    void SmartReset() override;
    void CheckConsistency() override;
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);

    void CreateInternal(Rigidbody2D* excluded) override;
    // The outline's bounds become the offset and the size.
    void SetPolygon2D(Polygon2D* polygon) override;

    const Vector2f& GetSize() const { return m_Size; }
    void SetSize(const Vector2f& size);

private:
    // Full width and height before the object's scale; CreateInternal halves them.
    Vector2f m_Size;
};

class CircleCollider2D : public Collider2D
{
    TAVLO_DECLARE_OBJECT(CircleCollider2D, Collider2D)
    TAVLO_DECLARE_OBJECT_SERIALIZE()
public:
    enum
    {
        kVersion = 2
    };
    CircleCollider2D(MemLabelIdentifier label, ObjectCreationMode mode);
    ~CircleCollider2D() override;

    void Reset() override;
    void SmartReset() override;
    void CheckConsistency() override;
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);

    void CreateInternal(Rigidbody2D* excluded) override;

    float GetRadius() const { return m_Radius; }
    void SetRadius(float radius);

private:
    // Unscaled. Reset, SmartReset, SetRadius and CheckConsistency all leave it between 0.0001 and
    // 1000000.
    float m_Radius;
};

class CapsuleCollider2D : public Collider2D
{
    TAVLO_DECLARE_OBJECT(CapsuleCollider2D, Collider2D)
    TAVLO_DECLARE_OBJECT_SERIALIZE()
public:
    enum CapsuleDirection
    {
        // These numbers are what Transfer writes for m_Direction, so renumbering them would change
        // the meaning of saved data.
        kVertical = 0,
        kHorizontal = 1
    };
    CapsuleCollider2D(MemLabelIdentifier label, ObjectCreationMode mode);
    ~CapsuleCollider2D() override;

    void Reset() override;
    void SmartReset() override;
    void CheckConsistency() override;
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);

    void CreateInternal(Rigidbody2D* excluded) override;

    const Vector2f& GetSize() const { return m_Size; }
    void SetSize(const Vector2f& size);
    CapsuleDirection GetDirection() const { return CapsuleDirection(m_Direction); }
    void SetDirection(CapsuleDirection direction);

private:
    // x is always the width and y the height; m_Direction decides which of them gives the radius.
    Vector2f m_Size;
    // Held as an int so that a loaded value outside the enum can be detected and replaced in
    // CheckConsistency.
    int m_Direction;
};
