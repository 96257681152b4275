// A 4 x 4 single-precision matrix for the 3D view, stored column by column as
// the GL upload wants it: element (row r, column c) is m[4 * c + r].
// Rotations follow the right-hand rule in a right-handed frame; angles are in
// degrees. A point is transformed as M * (x, y, z, 1).
#pragma once

#include <array>

namespace pigmenta {

struct Vec3 {
    float x = 0;
    float y = 0;
    float z = 0;
};

struct Mat4 {
    std::array<float, 16> m{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};

    float at(int row, int column) const { return m[4 * column + row]; }
    float& at(int row, int column) { return m[4 * column + row]; }
    const float* data() const { return m.data(); }

    static Mat4 identity() { return Mat4{}; }
    static Mat4 translation(float x, float y, float z);
    static Mat4 scaling(float x, float y, float z);
    static Mat4 rotationX(double degrees);
    static Mat4 rotationY(double degrees);
    static Mat4 rotationZ(double degrees);
    // A GL perspective projection: vertical field of view in degrees, width
    // over height, and the distances of the near and far clipping planes (> 0).
    static Mat4 perspective(double fovYDegrees, double aspect, double nearPlane, double farPlane);

    // The inverse of a rigid motion (rotations and translations only).
    Mat4 rigidInverse() const;

    // The point (x, y, z, 1) transformed, divided by its w (w is 1 for
    // motions; a projection gives normalised device coordinates).
    Vec3 transformPoint(Vec3 p) const;
    // The direction (x, y, z, 0) transformed: no translation, no division.
    Vec3 transformDirection(Vec3 d) const;

    friend Mat4 operator*(const Mat4& a, const Mat4& b);
};

}  // namespace pigmenta
