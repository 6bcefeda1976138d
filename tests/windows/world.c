// The game world of the host: a room the size of the screen, characters that walk in a
// straight line cycling their walking frames, views and sprites.
#define ALLEGRO_NO_MAGIC_MAIN
#include <allegro.h>

#include <errno.h>
#include <stdlib.h>
#include <string.h>

#include "host.h"

World world;

// Has to run before views, characters or sprites are added, since it clears the world without
// destroying bitmaps. SYSTEM_NONE sets Allegro up without a real system driver.
void StartWorld(int width, int height, int depth) {
    memset(&world, 0, sizeof world);
    world.width = width;
    world.height = height;
    world.depth = depth;
    world.room = 1;
    if (install_allegro(SYSTEM_NONE, &errno, atexit) != 0) Fail("install_allegro failed");
    set_color_depth(depth);
}

// Returns an index from 0; scripts use that number plus 1.
int AddView(int loops, int frames) {
    if (world.viewCount == MAX_VIEWS || loops > MAX_LOOPS || frames > MAX_FRAMES) Fail("too many views");
    int view = world.viewCount++;
    world.loopCounts[view] = loops;
    world.frameCounts[view] = frames;
    return view;
}

int AddCharacter(int x, int y, int loop) {
    if (world.characterCount == MAX_CHARACTERS) Fail("too many characters");
    int number = world.characterCount++;
    HostCharacter *ch = &world.characters[number];
    memset(ch, 0, sizeof *ch);
    // Each character uses up two views: in a fresh world the first gets 0 and 1, the second 2 and
    // 3.
    ch->defview = ch->view = AddView(8, 4);
    ch->talkview = AddView(8, 1);
    ch->idleview = -1;
    ch->thinkview = -1;
    ch->room = 1;
    ch->x = x;
    ch->y = y;
    ch->loop = (int16_t)loop;
    ch->walkspeed = 4;
    ch->animspeed = 2;
    ch->idletime = 20;
    ch->on = 1;
    return number;
}

void WalkTo(int character, int x, int y) {
    Motion *m = &world.motions[character];
    HostCharacter *ch = &world.characters[character];
    m->targetX = x;
    m->targetY = y;
    m->frameWait = ch->animspeed;
    ch->walking = 1;
    int dx = x - ch->x, dy = y - ch->y;
    // Chosen once for the whole walk. From (100, 100) to (90, 140), dx is -10 and dy is 40, so the
    // loop is 0.
    if (abs(dx) >= abs(dy)) ch->loop = dx < 0 ? 1 : 2;
    else ch->loop = dy < 0 ? 3 : 0;
}

// Stops exactly on the target, which the arrival test in MoveCharacters needs: at speed 4, going
// from 98 to 100 gives 100, not 102.
static int Step(int from, int to, int speed) {
    if (abs(to - from) <= speed) return to;
    return from + (to > from ? speed : -speed);
}

void MoveCharacters(void) {
    if (world.paused) return;
    for (int n = 0; n < world.characterCount; ++n) {
        HostCharacter *ch = &world.characters[n];
        Motion *m = &world.motions[n];
        if (!ch->walking) continue;
        // Each axis moves at full speed by itself: (0, 0) to (12, 4) at speed 4 goes through (4,
        // 4) and (8, 4).
        ch->x = Step(ch->x, m->targetX, ch->walkspeed);
        ch->y = Step(ch->y, m->targetY, ch->walkspeed);
        if (ch->x == m->targetX && ch->y == m->targetY) {
            ch->walking = 0;
            ch->frame = 0;
            continue;
        }
        // Walking cycles frames 1 and up, a frame every animspeed + 1 engine frames.
        if (m->frameWait-- > 0) continue;
        // With animspeed 2 the wait runs 2, 1, 0 and the frame changes on the third call.
        m->frameWait = ch->animspeed;
        int frames = world.frameCounts[ch->view];
        // Four frames run 1, 2, 3, 1; a one-frame view gets 1, which ShownSprite shows as frame 0.
        ch->frame = (int16_t)(ch->frame + 1 < frames ? ch->frame + 1 : 1);
    }
}

// The bitmap still belongs to the world. NULL means the view, loop or picture number leads to no
// sprite.
BITMAP *ShownSprite(int character) {
    const HostCharacter *ch = &world.characters[character];
    if (ch->view < 0 || ch->view >= world.viewCount || ch->loop < 0 || ch->loop >= world.loopCounts[ch->view])
        return NULL;
    int frame = ch->frame < world.frameCounts[ch->view] ? ch->frame : 0;
    int pic = world.views[ch->view][ch->loop][frame].pic;
    return pic > 0 && pic < MAX_SPRITES ? world.sprites[pic] : NULL;
}

// The lowest free number, as the engine: a sprite deleted and another created right
// after may share a number.
int CreateSprite(int depth, int width, int height) {
    // Slot 0 stays unused because 0 is the failure result.
    for (int slot = 1; slot < MAX_SPRITES; ++slot) {
        if (world.sprites[slot]) continue;
        BITMAP *bitmap = create_bitmap_ex(depth, width, height);
        if (!bitmap) return 0;
        // A new bitmap's contents are undefined, so it is filled with the transparent colour.
        clear_to_color(bitmap, bitmap_mask_color(bitmap));
        world.sprites[slot] = bitmap;
        world.alphaBlended[slot] = false;
        return slot;
    }
    return 0;
}

void DeleteSprite(int slot) {
    if (slot < 1 || slot >= MAX_SPRITES || !world.sprites[slot]) Fail("DeleteDynamicSprite(%d): no such sprite", slot);
    destroy_bitmap(world.sprites[slot]);
    // Views may still name this slot; ShownSprite gives NULL for it until the slot is filled
    // again.
    world.sprites[slot] = NULL;
}

void FreeAllSprites(void) {
    for (int slot = 1; slot < MAX_SPRITES; ++slot) {
        if (world.sprites[slot]) destroy_bitmap(world.sprites[slot]);
        world.sprites[slot] = NULL;
    }
}
