/*
 * Componentwise float arithmetic that returns new values; a default vector is the origin, and
 * equality is exact, with no tolerance for rounding.
 */
#pragma once
// A position or offset in 3D.
namespace engine {

struct Vector3 {
    float x = 0;
    float y = 0;
    float z = 0;

    constexpr Vector3 operator+(const Vector3& o) const { return {x + o.x, y + o.y, z + o.z}; }
    constexpr Vector3 operator-(const Vector3& o) const { return {x - o.x, y - o.y, z - o.z}; }
    constexpr Vector3 operator*(float s) const { return {x * s, y * s, z * s}; }
    constexpr bool operator==(const Vector3&) const = default;
};

}  // namespace engine
