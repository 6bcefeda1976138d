/*
 * Defines the shared engine, editor and script function pointers, all null until set, so optional
 * functions need a test before each call.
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

}  // namespace solidar
