#pragma once
// Path motion of a level object: it chases the points of a named path, the
// target point moving on once a second, and either spins without end about
// one of its own axes or keeps turning to face the hammer.
//
// Each physics step the object covers the fraction `moveTime` × step of what
// is left to its target point (2 % a step with the defaults), so it eases
// towards each point and seldom reaches it before the target moves on. After
// the last point the chase goes back to point 0.
//
// An object with this component also carries a RotateContinueTween, disabled
// in its template: without a path the spin of that component takes over.
// A path name that the path store lacks leaves the object where it stands
// (one line in the log).
#include <string>
#include <vector>

#include "engine/core/component.hpp"
#include "engine/core/reflect.hpp"
#include "engine/core/routine.hpp"
#include "engine/core/types.hpp"

class pathCustomTween : public engine::Component {
public:
    enum class CustomPathTypes { none = 0, circlePath, trianglePath, squarePath, verticalPath, horizontalPath, zigzag };

    // Set in the level's templates.
    bool usePathTween = false;
    bool canSelfRotate = false;
    CustomPathTypes currentPathType = CustomPathTypes::none;
    int startPoint = 0;
    std::string rotationDirection = "z";  // "x", "y" or "z"
    float moveTime = 1.0f;                // fraction of the remaining distance per second

    // The chase.
    std::string currentPathName = "null";
    int currentPoint = 0;
    std::vector<engine::Vec3> customPaths;

    static constexpr float kPointInterval = 1.0f;  // seconds per target point
    // The spin: 360 turns in 900 s, 144° a second, without end.
    static constexpr float kSpinTurns = 360.0f;
    static constexpr float kSpinTime = 900.0f;

    void onStart() override;
    void onPhysicsStep() override;

    void SetCurrentPathNameFunc();
    engine::Routine CustomDelayFunc();
    void MoveToCompletedFunc();
    // A straight, linear 1 s move to the current target point that calls
    // MoveToCompletedFunc when it arrives.
    void MoveToFunc();

    // The path name a path type selects ("circlePath", ...), or nullptr for
    // a value outside the enumeration.
    static const char* pathNameOf(CustomPathTypes type);
    // The object that path objects face: the hammer's.
    static engine::Object* lookAtTarget();

    static void describe(engine::TypeBuilder<pathCustomTween>& t);
};
