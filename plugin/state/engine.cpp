/*
 * Defines the plugin's shared pointers to the engine and its functions, all null at first, and a
 * view check that works without the count function.
 */
#include "state/engine.h"

namespace solidar {

IAGSEngine *engine = nullptr;
IAGSEditor *editor = nullptr;
PlaySoundFunction playSoundFunction = nullptr;
LockViewFunction lockViewFunction = nullptr;
UnlockViewFunction unlockViewFunction = nullptr;
FaceLocationFunction faceLocationFunction = nullptr;
LoopCountFunction loopCountFunction = nullptr;
FrameCountFunction frameCountFunction = nullptr;
ViewCountFunction viewCountFunction = nullptr;

// Views count from 0: with 5 views, 4 passes and 5 fails. While viewCountFunction is null, every
// non-negative number passes.
bool GameHasView(int32_t view) { return view >= 0 && (!viewCountFunction || view < viewCountFunction()); }

}  // namespace solidar
