/*
 * Destruction clears the shared flag, so outstanding Ref handles give null.
 */
#include "engine/Object.h"

namespace engine {

Object::Object(std::string name) : name_(std::move(name)) {}

Object::~Object() { *alive_ = false; }

}  // namespace engine
