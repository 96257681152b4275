/*
 * Builds the view's transforms (translations, scalings, rotations and a GL perspective) as
 * column-major 4 x 4 matrices. They are combined with operator*, where a * b applies b to a point
 * first, and used through transformPoint and transformDirection. rigidInverse turns a camera pose
 * into a view matrix.
 */
#include "preview/Mat4.h"

#include <cmath>
#include <numbers>

namespace pigmenta {

namespace {

// Cosine and sine of an angle in degrees; the quarter turns come out exact so
// that the standard pose and the 90 degree node turns carry no stray terms.
void cosSin(double degrees, double& c, double& s) {
    const double turns = std::fmod(degrees, 360.0);
    const double quarter = turns / 90.0;
    // Whole quarter turns take the table, so cos 90 is exactly 0 rather than a tiny float.
    if (quarter == std::floor(quarter)) {
        static constexpr double kCos[4] = {1, 0, -1, 0};
        static constexpr double kSin[4] = {0, 1, 0, -1};
        // fmod keeps the sign, so negative quarters are folded into 0..3; -90 degrees gives -1,
        // then 3, which is cos 0 and sin -1.
        const int q = ((static_cast<int>(quarter) % 4) + 4) % 4;
        c = kCos[q];
        s = kSin[q];
        return;
    }
    // Uses the full angle; the reduced one only serves the quarter test.
    const double r = degrees * std::numbers::pi / 180.0;
    c = std::cos(r);
    s = std::sin(r);
}

}  // namespace

Mat4 Mat4::translation(float x, float y, float z) {
    Mat4 t;
    t.at(0, 3) = x;
    t.at(1, 3) = y;
    t.at(2, 3) = z;
    return t;
}

Mat4 Mat4::scaling(float x, float y, float z) {
    Mat4 t;
    t.at(0, 0) = x;
    t.at(1, 1) = y;
    t.at(2, 2) = z;
    return t;
}

Mat4 Mat4::rotationX(double degrees) {
    double c, s;
    cosSin(degrees, c, s);
    Mat4 r;
    r.at(1, 1) = static_cast<float>(c);
    // Right-hand rule about X: Y turns toward Z, so (0, 1, 0) at 90 degrees becomes (0, 0, 1).
    r.at(1, 2) = static_cast<float>(-s);
    r.at(2, 1) = static_cast<float>(s);
    r.at(2, 2) = static_cast<float>(c);
    return r;
}

Mat4 Mat4::rotationY(double degrees) {
    double c, s;
    cosSin(degrees, c, s);
    Mat4 r;
    r.at(0, 0) = static_cast<float>(c);
    // About Y the sine signs swap places, so Z turns toward X.
    r.at(0, 2) = static_cast<float>(s);
    r.at(2, 0) = static_cast<float>(-s);
    r.at(2, 2) = static_cast<float>(c);
    return r;
}

Mat4 Mat4::rotationZ(double degrees) {
    double c, s;
    cosSin(degrees, c, s);
    Mat4 r;
    r.at(0, 0) = static_cast<float>(c);
    r.at(0, 1) = static_cast<float>(-s);
    r.at(1, 0) = static_cast<float>(s);
    r.at(1, 1) = static_cast<float>(c);
    return r;
}

Mat4 Mat4::perspective(double fovYDegrees, double aspect, double nearPlane, double farPlane) {
    // Halving the field of view and converting to radians together give pi/360; for 45 degrees f
    // is about 2.414.
    const double f = 1.0 / std::tan(fovYDegrees * std::numbers::pi / 360.0);
    Mat4 p;
    p.at(0, 0) = static_cast<float>(f / aspect);
    p.at(1, 1) = static_cast<float>(f);
    p.at(2, 2) = static_cast<float>((farPlane + nearPlane) / (nearPlane - farPlane));
    p.at(2, 3) = static_cast<float>(2.0 * farPlane * nearPlane / (nearPlane - farPlane));
    // Row 3 is (0, 0, -1, 0), so w = -z of the eye point, and transformPoint's division performs
    // the perspective divide.
    p.at(3, 2) = -1;
    p.at(3, 3) = 0;
    return p;
}

// For a pose with rotation R and translation t, the inverse is R transposed with translation -R^T
// t.
Mat4 Mat4::rigidInverse() const {
    // The rotation part is orthonormal: its inverse is its transpose, and the
    // translation goes back through it.
    Mat4 inv;
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c) inv.at(r, c) = at(c, r);
    for (int r = 0; r < 3; ++r)
        inv.at(r, 3) = -(inv.at(r, 0) * at(0, 3) + inv.at(r, 1) * at(1, 3) + inv.at(r, 2) * at(2, 3));
    return inv;
}

Vec3 Mat4::transformPoint(Vec3 p) const {
    const float x = at(0, 0) * p.x + at(0, 1) * p.y + at(0, 2) * p.z + at(0, 3);
    const float y = at(1, 0) * p.x + at(1, 1) * p.y + at(1, 2) * p.z + at(1, 3);
    const float z = at(2, 0) * p.x + at(2, 1) * p.y + at(2, 2) * p.z + at(2, 3);
    const float w = at(3, 0) * p.x + at(3, 1) * p.y + at(3, 2) * p.z + at(3, 3);
    return {x / w, y / w, z / w};
}

Vec3 Mat4::transformDirection(Vec3 d) const {
    return {at(0, 0) * d.x + at(0, 1) * d.y + at(0, 2) * d.z,
            at(1, 0) * d.x + at(1, 1) * d.y + at(1, 2) * d.z,
            at(2, 0) * d.x + at(2, 1) * d.y + at(2, 2) * d.z};
}

Mat4 operator*(const Mat4& a, const Mat4& b) {
    // p starts as identity, but the loop overwrites every element.
    Mat4 p;
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c) {
            float sum = 0;
            for (int k = 0; k < 4; ++k) sum += a.at(r, k) * b.at(k, c);
            p.at(r, c) = sum;
        }
    return p;
}

}  // namespace pigmenta
