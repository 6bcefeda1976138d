/*
 * Handles a room entry in two stages: per-entry state is reset first, then the screen-sized
 * bitmap, z-buffer and edge rows are made once, with targetsCreated as the guard. The camera or
 * square-pixel view comes last because it needs the viewport set here.
 */
#include "host/room_entry.h"

#include <allegro.h>

#include "script/settings_functions.h"
#include "state/abort_game.h"
#include "state/engine.h"
#include "state/global_settings.h"
#include "state/render_targets.h"
#include "state/screen.h"
#include "state/solidar_table.h"

namespace solidar {

void EnterRoom() {
    if (GlobalSettings.cameraMode) MarkAllDirty();
    for (const auto &obj : solidarTable)
        if (obj) obj->spriteReusable = 0;
    // A room entry within a restore is the restored room's own.
    if (!restoreUnderWay && !restoreDataApplied) restoredInThisRoom = 0;
    if (targetsCreated) return;
    targetsCreated = 1;
    engine->GetScreenDimensions(&screenWidth, &screenHeight, &colourDepth);
    if (colourDepth == 8) AbortGame("Solidar - Game colour depth must be 16-bit or 32-bit.");
    // Comes before create_bitmap, which makes a bitmap in Allegro's current colour depth.
    SetAllegroColourDepth(colourDepth);
    set_projection_viewport(0, 0, screenWidth, screenHeight);
    offscreenBitmap = create_bitmap(screenWidth, screenHeight);
    if (!offscreenBitmap) AbortGame("Solidar - Unable to create the off-screen bitmap.");
    clear_to_color(offscreenBitmap, TransparentColour());
    zBuffer = create_zbuffer(offscreenBitmap);
    if (!zBuffer) AbortGame("Solidar - Unable to create the z-buffer.");
    // Allegro's z-buffer holds 1/z, so 0 is infinitely far and anything drawn in front passes the
    // test.
    clear_zbuffer(zBuffer, 0);
    set_zbuffer(zBuffer);
    SizeEdgeFillRows(fillRows, screenWidth, screenHeight);
    // A camera turned on before this, and square pixels, were built for Allegro's initial
    // projection.
    if (GlobalSettings.cameraMode) RebuildCamera();
    if (!GlobalSettings.cameraMode && GlobalSettings.squarePixels) RebuildFixedView();
}

}  // namespace solidar
