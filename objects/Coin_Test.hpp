#pragma once
// A coin that a breaking object reveals. It falls and scatters with the
// pieces, then waits on the board. When the level's last required object has
// broken, the level run controller raises the shared collect-all signal; the
// first coin whose half-second get-ready wait runs out lowers it again, and in
// the next frame every coin that saw the signal lifts off, flies for 2 s to
// the coin counter on the screen and is removed 0.2 s after it got there.
// Coins carry no value: the controller counts the revealed coins itself.
#include "engine/core/component.hpp"
#include "engine/core/handle.hpp"
#include "engine/core/reflect.hpp"
#include "engine/core/routine.hpp"
#include "engine/core/types.hpp"
#include "engine/physics/collider.hpp"
#include "engine/physics/rigidbody.hpp"
#include "engine/render/camera.hpp"

class Coin_Test : public engine::Component {
public:
    // Where the coin counter's anchor sits on the screen, in pixels (y down),
    // read when the flight begins.
    engine::Vec3 coinPosRefPixelSpace{0.0f};
    engine::Ref<engine::render::Camera> mainCamRef;
    engine::Ref<engine::physics::Rigidbody> rb;
    engine::Ref<engine::Collider> mc;
    // The collect-all signal, shared by every coin.
    static inline bool canCollectAllCoins = false;
    // This coin has seen the signal and flies once it is lowered.
    bool canThisCoinFly = false;

    // The depth in front of the camera at which the flight ends.
    static constexpr float kFlightDepth = 10.0f;
    static constexpr float kFlightTime = 2.0f;
    static constexpr float kRemoveAfter = 2.2f;
    static constexpr float kGetReadyTime = 0.5f;

    // Revealed: the coin lowers the signal and finds its body and collider.
    void onCreate() override;
    void onFrame() override;

    engine::Routine GetReadyToFlyCoinFunc();
    engine::Routine CollectCoinFunc();

    // The screen point, in pixels, of a widget's anchor (its pivot within its
    // laid-out rect, moved by its own offset), on the screen last drawn. An
    // object that is no widget gives its world position as it stands.
    static engine::Vec3 screenPixelsOf(const engine::Object& anchor);

    static void describe(engine::TypeBuilder<Coin_Test>& t);
};
