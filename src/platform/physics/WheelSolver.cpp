#include "platform/physics/WheelSolver.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "platform/physics/RayCast.h"
#include "platform/physics/WheelCollider.h"

namespace qv {

namespace {

constexpr int kIterations = 4;
/// Below this road speed (m/s) slip ratios and slip angles are measured
/// against this speed, so a car at rest does not see infinite slip.
constexpr btScalar kSlipSpeed = 1.0f;
/// Below this road speed the tyre holds sideways with full grip (static
/// friction); above it side grip follows the slip angle.
constexpr btScalar kStaticSpeed = 2.0f;
/// Share of a bottomed-out wheel's penetration removed per step.
constexpr btScalar kBottomBaumgarte = 0.2f;

/// Grip share after the peak: 1 up to the extremum, down to `slide` at three times it.
btScalar fallOff(btScalar x, btScalar slide) {
  if (x <= 1) return 1;
  if (x >= 3) return slide;
  return 1 - (1 - slide) * (x - 1) * btScalar(0.5);
}

/// One direction of a contact: the body's velocity along `dir` at the contact
/// is dir.v + arm.w, and an impulse j along it changes v by dir*j/m and w by
/// turn*j.
struct Row {
  btVector3 dir, arm, turn;
  btScalar k = 1;   ///< inverse effective mass
  btScalar vg = 0;  ///< the ground's own speed along dir
};

struct Scratch {
  bool grounded = false, bottomed = false;
  Row along, across, normal;
  btVector3 r, n, lng, lat, vg;
  btScalar R = 0, I = 1, L = 0, travel = 0;
  btScalar limX = 0, limY = 0, limC = 0, bias = 0, B = 0;
  btScalar spinFree = 0, spin = 0;
  // What the rolling solve works out from this step's constants on every
  // iteration, worked out once: the spin with the brake's full hold against
  // it ([1] holding back a forward spin, [0] the other way; the free spin
  // with no brake), and the tyre impulse's inverse mass with the spin's.
  btScalar spinBraked[2] = {0, 0};
  btScalar rollK = 1;
  btScalar Jl = 0, Jlat = 0, Jn = 0, Fs = 0;
  btRigidBody* groundBody = nullptr;  ///< dynamic ground that takes the reaction
  btVector3 contact;                  ///< where the tyre meets the ground
};

struct Workspace {
  std::vector<Scratch> scratch;
  std::vector<btVector3> froms, tos;
  std::vector<btMatrix3x3> bases;
  std::vector<RayHit> hits;
};

/// The spin of a wheel whose tyre transmits `Jl`, with the brake holding it
/// back as far as it can.
btScalar slidingSpin(btScalar spinFree, btScalar Jl, btScalar B, btScalar R, btScalar I) {
  btScalar s = spinFree - Jl * R / I;
  btScalar Jb = std::clamp(-s * I, -B, B);
  return s + Jb / I;
}

/// Solves the tyre along its rolling direction together with the wheel's
/// spin: `vFree` is the road speed at the contact without this tyre's own
/// impulse, `kBody` the body's inverse mass there. Returns the tyre impulse
/// on the body and sets the spin after the step.
btScalar solveRolling(const Scratch& s, btScalar vFree, btScalar& spinOut) {
  const btScalar R = s.R, I = s.I, B = s.B, kBody = s.along.k;
  // Can the brake hold the wheel still while the tyre stops the body here?
  btScalar Jlock = -vFree / kBody;
  btScalar JbNeeded = Jlock * R - I * s.spinFree;
  if (std::fabs(JbNeeded) <= B && std::fabs(Jlock) <= s.limX) {
    spinOut = 0;
    return Jlock;
  }
  if (std::fabs(JbNeeded) > B) {
    // The brake gives all it has; the wheel rolls without slip. Here
    // |JbNeeded| > B >= 0: it is a number other than zero.
    const bool forward = JbNeeded > 0;
    btScalar Jb = B > 0 ? (forward ? B : -B) : btScalar(0);
    btScalar Jl = (s.spinBraked[forward] * R - vFree) / s.rollK;
    if (std::fabs(Jl) <= s.limX) {
      spinOut = s.spinFree + (Jb - Jl * R) / I;
      return Jl;
    }
  }
  // Beyond the grip limit the tyre slides: full limit against the slip.
  btScalar slip = s.spinFree * R - vFree;
  btScalar Jl = std::copysign(s.limX, slip);
  spinOut = slidingSpin(s.spinFree, Jl, B, R, I);
  return Jl;
}

}  // namespace

void solveWheels(btRigidBody& body, WheelMount* wheels, int count, btCollisionWorld& world, btScalar dt,
                 int rayGroup, int rayMask) {
  if (count <= 0 || dt <= 0) return;
  // The per-wheel working space is kept from step to step: a step allocates nothing.
  static thread_local Workspace work;
  const size_t wheelCount = static_cast<size_t>(count);
  if (work.scratch.size() < wheelCount) {
    work.scratch.resize(wheelCount);
    work.froms.resize(wheelCount);
    work.tos.resize(wheelCount);
    work.bases.resize(wheelCount);
    work.hits.resize(wheelCount);
  }
  Scratch* const scratch = work.scratch.data();
  btVector3* const froms = work.froms.data();
  btVector3* const tos = work.tos.data();
  btMatrix3x3* const bases = work.bases.data();  // each mount's basis in the world
  RayHit* const hits = work.hits.data();
  std::fill_n(scratch, count, Scratch{});

  const btTransform& T = body.getWorldTransform();
  const btVector3 x = T.getOrigin();
  const btScalar invM = body.getInvMass();
  const btMatrix3x3& invI = body.getInvInertiaTensorWorld();
  const btVector3 g = body.getGravity();
  // Velocities at the end of this step as far as known: Bullet adds gravity
  // after us, so solve against it and take it off again at the end.
  btVector3 v = body.getLinearVelocity() + g * dt;
  btVector3 w = body.getAngularVelocity();

  auto impulse = [&](const btVector3& J, const btVector3& r) {
    v += J * invM;
    w += invI * r.cross(J);
  };
  auto row = [&](const btVector3& r, const btVector3& d, const btVector3& vg) {
    Row out;
    out.dir = d;
    out.arm = r.cross(d);
    out.turn = invI * out.arm;
    out.k = invM + out.arm.dot(out.turn);
    out.vg = vg.dot(d);
    return out;
  };
  // Speed along a row relative to the ground, and an impulse along it.
  auto speed = [&](const Row& q) { return q.dir.dot(v) + q.arm.dot(w) - q.vg; };
  auto push = [&](const Row& q, btScalar j) {
    v += q.dir * (j * invM);
    w += q.turn * j;
  };

  // The suspension rays, all at once.
  for (int i = 0; i < count; ++i) {
    const WheelCollider& W = *wheels[i].wheel;
    Scratch& s = scratch[i];
    s.R = std::max(btScalar(0.01), btScalar(W.radius * wheels[i].scale));
    s.L = std::max(btScalar(0), btScalar(W.suspensionDistance * wheels[i].scale));
    const btTransform M = T * wheels[i].local;
    froms[i] = M.getOrigin();
    bases[i] = M.getBasis();
    tos[i] = froms[i] - M.getBasis().getColumn(1) * (s.L + s.R);
  }
  castRays(world, froms, tos, count, rayGroup, rayMask, &body, hits);

  for (int i = 0; i < count; ++i) {
    const WheelCollider& W = *wheels[i].wheel;
    Scratch& s = scratch[i];
    const btMatrix3x3& basis = bases[i];
    const btVector3 up = basis.getColumn(1);
    const btVector3 fwd0 = basis.getColumn(2), right0 = basis.getColumn(0);
    s.I = std::max(btScalar(1e-3), btScalar(0.5f * std::max(W.mass, 0.1f)) * s.R * s.R);
    s.B = std::max(0.0f, W.brakeTorque) * dt;
    // Motor torque spins the wheel; bearing drag slows it (implicitly, so it
    // never reverses the spin).
    s.spinFree =
        (W.getSpin() + W.motorTorque * dt / s.I) / (1 + std::max(0.0f, W.wheelDampingRate) * dt / s.I);

    btScalar steer = W.steerAngle * kDeg2Rad;
    btScalar cs = std::cos(steer), sn = std::sin(steer);
    btVector3 fwd = fwd0 * cs + right0 * sn;
    btVector3 right = right0 * cs - fwd0 * sn;

    const btVector3& from = froms[i];
    const btVector3& to = tos[i];
    const RayHit& ray = hits[i];
    bool hit = ray.object != nullptr;
    wheels[i].ground = nullptr;
    wheels[i].groundChild = -1;

    btVector3 n = ray.normal;
    if (!hit || n.dot(up) < btScalar(0.2)) {
      s.grounded = false;
      s.travel = s.L;
      continue;
    }
    wheels[i].ground = ray.object;
    wheels[i].groundChild = ray.child;
    s.grounded = true;
    btScalar d = ray.fraction * (s.L + s.R);
    btScalar centre = d - s.R;  // wheel centre below the mount
    btScalar penetration = std::max(btScalar(0), -centre);
    s.travel = std::clamp(centre, btScalar(0), s.L);
    btScalar compression = s.L - s.travel;
    btVector3 P = from + (to - from) * ray.fraction;
    // Forces act a little above the contact (never above the mount).
    btScalar lift = std::clamp(btScalar(W.forceAppPointDistance * wheels[i].scale), btScalar(0), d);
    s.r = P + up * lift - x;
    s.n = n;
    s.contact = P;

    s.vg.setZero();
    if (const btRigidBody* gb = btRigidBody::upcast(ray.object); gb && !gb->isStaticObject()) {
      s.vg = gb->getVelocityInLocalPoint(P - gb->getCenterOfMassPosition());
      if (!gb->isKinematicObject() && gb->getInvMass() > 0) s.groundBody = const_cast<btRigidBody*>(gb);
    }

    // Suspension: spring and damper on the travel along the wheel's up axis.
    // The force pushes (never pulls) along the ground's normal: along the
    // body's tilted up axis it would push a car at rest along flat ground.
    btVector3 rel = v + w.cross(s.r) - s.vg;
    btScalar compressionSpeed = -rel.dot(up);
    s.Fs = std::max(btScalar(0), W.spring * compression + W.damper * compressionSpeed);
    impulse(n * (s.Fs * dt), s.r);

    s.lng = fwd - n * n.dot(fwd);
    s.lat = right - n * n.dot(right);
    if (s.lng.length2() < 1e-8f || s.lat.length2() < 1e-8f) {
      s.grounded = false;
      continue;
    }
    s.lng.normalize();
    s.lat.normalize();
    s.along = row(s.r, s.lng, s.vg);
    s.across = row(s.r, s.lat, s.vg);
    s.normal = row(s.r, n, s.vg);
    s.rollK = s.along.k + s.R * s.R / s.I;
    s.spinBraked[1] = s.spinFree + (s.B > 0 ? s.B : btScalar(0)) / s.I;
    s.spinBraked[0] = s.spinFree + (s.B > 0 ? -s.B : btScalar(0)) / s.I;

    // Grip limits for this step from the slip as it stands.
    rel = v + w.cross(s.r) - s.vg;
    btScalar vl = rel.dot(s.lng), vs = rel.dot(s.lat);
    btScalar load = s.Fs;
    btScalar slipRatio = std::fabs(W.getForwardSlip()) / std::max(1e-3f, W.forwardExtremumSlip);
    s.limX = std::max(0.0f, W.forwardFriction) * fallOff(slipRatio, W.slideFriction) * load * dt;
    btScalar tanAlpha = std::fabs(vs) / std::max(std::fabs(vl), kSlipSpeed);
    btScalar ax = tanAlpha / std::max(1e-3f, W.sidewaysExtremumSlip);
    btScalar side = ax <= 1 ? ax : fallOff(ax, W.slideFriction);
    side = std::max(side, std::clamp(1 - std::fabs(vl) / kStaticSpeed, btScalar(0), btScalar(1)));
    s.limY = std::max(0.0f, W.sidewaysFriction) * side * load * dt;
    s.limC = std::max({W.forwardFriction, W.sidewaysFriction, 0.0f}) * load * dt;

    s.bottomed = compression >= s.L || penetration > 0;
    s.bias = std::min(penetration * kBottomBaumgarte / dt, btScalar(2));
  }

  for (int it = 0; it < kIterations; ++it) {
    for (int i = 0; i < count; ++i) {
      Scratch& s = scratch[i];
      if (!s.grounded) continue;
      if (s.bottomed) {
        // A fully compressed wheel is a hard contact: no closing speed.
        btScalar Jn = std::max(btScalar(0), s.Jn + (s.bias - speed(s.normal)) / s.normal.k);
        push(s.normal, Jn - s.Jn);
        s.Jn = Jn;
      }
      // Along the tyre, with the wheel's spin.
      btScalar spin = 0;
      btScalar Jl = solveRolling(s, speed(s.along) - s.along.k * s.Jl, spin);
      push(s.along, Jl - s.Jl);
      s.Jl = Jl;
      s.spin = spin;
      // Across the tyre.
      btScalar Jlat = std::clamp(s.Jlat - speed(s.across) / s.across.k, -s.limY, s.limY);
      // Both together stay within the grip circle.
      btScalar mag = std::sqrt(s.Jl * s.Jl + Jlat * Jlat);
      if (mag > s.limC && mag > 0) {
        btScalar k = s.limC / mag;
        btScalar JlC = s.Jl * k;
        Jlat *= k;
        push(s.along, JlC - s.Jl);
        s.Jl = JlC;
        s.spin = slidingSpin(s.spinFree, JlC, s.B, s.R, s.I);
      }
      push(s.across, Jlat - s.Jlat);
      s.Jlat = Jlat;
    }
  }

  for (int i = 0; i < count; ++i) {
    WheelState& W = WheelStateWriter::of(*wheels[i].wheel);
    Scratch& s = scratch[i];
    W.travel = s.travel;
    W.grounded = s.grounded;
    if (!s.grounded) {
      btScalar Jb = std::clamp(-s.spinFree * s.I, -s.B, s.B);
      W.spin = s.spinFree + Jb / s.I;
      W.suspensionForce = 0;
      W.forwardSlip = W.sidewaysSlip = 0;
      continue;
    }
    W.spin = s.spin;
    btVector3 rel = v + w.cross(s.r) - s.vg;
    btScalar vl = rel.dot(s.lng), vs = rel.dot(s.lat);
    btScalar ref = std::max(std::fabs(vl), kSlipSpeed);
    W.forwardSlip = (s.spin * s.R - vl) / ref;
    W.sidewaysSlip = vs / ref;
    W.suspensionForce = s.Fs + s.Jn / dt;
    W.contactPoint = {s.contact.x(), s.contact.y(), s.contact.z()};
    W.contactNormal = {s.n.x(), s.n.y(), s.n.z()};
    if (s.groundBody) {
      btVector3 J = s.n * (s.Fs * dt + s.Jn) + s.lng * s.Jl + s.lat * s.Jlat;
      s.groundBody->activate();
      s.groundBody->applyImpulse(-J, s.contact - s.groundBody->getCenterOfMassPosition());
    }
  }

  body.setLinearVelocity(v - g * dt);
  body.setAngularVelocity(w);
}

}  // namespace qv
