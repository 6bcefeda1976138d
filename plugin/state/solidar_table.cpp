/*
 * Keeps the objects by character number and settles when each object and its script handle are
 * freed. A script address is only compared with known handles, never read through, so an outdated
 * one simply finds nothing. When an object goes while the engine holds its handle, the handle
 * moves to the dead list, and FreeDeleted later releases it. The remaining functions size an
 * object's working arrays or act on the whole table.
 */
#include "state/solidar_table.h"

#include <new>

#include "model/simplified_mesh.h"
#include "state/engine.h"

namespace solidar {

std::unique_ptr<Solidar> solidarTable[SolidarTableSize];
int32_t orphanedSprites[SolidarTableSize];
uint8_t restoredInThisRoom = 0;
std::unique_ptr<Solidar> restoredHandles[SolidarTableSize];
uint8_t restoreUnderWay = 0;
uint8_t restoreDataApplied = 0;

namespace {

// Handles the engine still holds whose objects are gone, linked through nextDeleted.
SolidarHandle *deadHandles = nullptr;

}  // namespace

Solidar::~Solidar() {
    if (handle && handle->held) {
        KeepDeadHandle(handle);
    } else {
        delete handle;
    }
}

void KeepDeadHandle(SolidarHandle *handle) {
    handle->object = nullptr;
    handle->held = 1;
    handle->nextDeleted = deadHandles;
    deadHandles = handle;
}

bool FreeDeleted(const void *address) {
    // link is the pointer that leads to the current entry, so the head and a later entry are
    // unlinked by the same assignment.
    for (SolidarHandle **link = &deadHandles; *link; link = &(*link)->nextDeleted) {
        SolidarHandle *dead = *link;
        if (dead != address) continue;
        *link = dead->nextDeleted;
        delete dead;
        return true;
    }
    return false;
}

int FindSolidar(const void *address) {
    if (!address) return -1;
    for (int i = 0; i < SolidarTableSize; ++i) {
        if (solidarTable[i] && solidarTable[i]->handle == address) return i;
    }
    return -1;
}

namespace {

// Each level of the mesh casts its shadow from its own faces.
int SizeShadowScratches(ModelScratch &scratch, G3DObject &model) {
    const bool simplified = model.simplifiedShown != 0;
    ShadowScratch &shown = simplified ? scratch.simplifiedShadow : scratch.shadow;
    ShadowScratch &other = simplified ? scratch.shadow : scratch.simplifiedShadow;
    if (!SizeShadowScratch(shown, model)) return 0;
    if (model.otherLevel.triangleCount == 0) {
        other = ShadowScratch{};
        return 1;
    }
    // The sizing works on the level the model shows, so the other is swapped in for the call and
    // swapped back even when it fails.
    SwapMeshLevels(model);
    const int sized = SizeShadowScratch(other, model);
    SwapMeshLevels(model);
    return sized;
}

}  // namespace

int SizeScratch(Solidar &s) {
    ModelScratch &scratch = s.scratch;
    // Stays 0 on a failed return, since the real count is set only after every array has been
    // made.
    scratch.jointCount = 0;
    // A pose of the old model means nothing to the new one.
    s.motion.fading = 0;
    s.motion.posedSlot = -1;
    scratch.fadeFrom.reset(new (std::nothrow) JointPose[s.model.jointCount > 0 ? s.model.jointCount : 1]);
    if (!scratch.fadeFrom || !SizeShadowScratches(scratch, s.model)) return 0;
    scratch.jointCount = s.model.jointCount;
    return 1;
}

void MarkAllDirty() {
    // A game may have fewer characters than the table has entries, or more, so both limits apply.
    for (int i = 0; i < SolidarTableSize && i < engine->GetNumCharacters(); ++i) {
        if (solidarTable[i]) solidarTable[i]->dirty = 1;
    }
}

void ReplaceAllSolidars(std::unique_ptr<Solidar> (&restored)[SolidarTableSize],
                        const int32_t (&restoredOrphans)[SolidarTableSize]) {
    restoredInThisRoom = 1;
    for (int i = 0; i < SolidarTableSize; ++i) {
        // The move destroys the object held before; its destructor keeps a handle the engine still
        // holds but leaves the sprite alone.
        solidarTable[i] = std::move(restored[i]);
        orphanedSprites[i] = restoredOrphans[i];
    }
}

// Sprites are deleted before their objects because the destructor does not do it. The dead list is
// emptied last, as resetting an object can add its handle there.
void DestroyAllSolidars() {
    for (int i = 0; i < SolidarTableSize; ++i) {
        if (solidarTable[i] && solidarTable[i]->spriteSlot != 0) {
            engine->DeleteDynamicSprite(solidarTable[i]->spriteSlot);
        }
        solidarTable[i].reset();
        if (orphanedSprites[i] != 0) engine->DeleteDynamicSprite(orphanedSprites[i]);
        orphanedSprites[i] = 0;
        restoredHandles[i].reset();
    }
    while (deadHandles) FreeDeleted(deadHandles);
}

}  // namespace solidar
