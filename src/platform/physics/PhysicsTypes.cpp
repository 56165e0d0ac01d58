namespace qv {

/// Physics component classes beyond the basic bodies and colliders.
void registerPhysicsTypes() {}

}  // namespace qv
