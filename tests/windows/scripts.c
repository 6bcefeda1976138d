// Script functions both ways and the managed-object pool. Registered functions are called
// as the engine calls them, plain C functions of N intptr_t returning intptr_t; the engine
// functions the plugin fetches are such functions of the host's.
#include <stdio.h>
#include <string.h>

#include "host.h"

#define MAX_FUNCTIONS 128
#define MAX_READERS 4
#define MAX_SOUNDS 64

static struct {
    char name[64];
    void *address;
} functions[MAX_FUNCTIONS];
static int functionCount;

// Takes names of at most 63 characters and refuses duplicates, so CallScript finds at most one
// match.
void RegisterFunction(const char *name, void *address) {
    if (!name || !address || strlen(name) >= sizeof functions[0].name) Fail("RegisterScriptFunction(%s)", name ? name : "null");
    for (int i = 0; i < functionCount; ++i) {
        if (strcmp(functions[i].name, name) == 0) Fail("%s registered twice", name);
    }
    if (functionCount == MAX_FUNCTIONS) Fail("more than %d script functions", MAX_FUNCTIONS);
    strcpy(functions[functionCount].name, name);
    functions[functionCount++].address = address;
}

typedef intptr_t (*Function0)(void);
typedef intptr_t (*Function1)(intptr_t);
typedef intptr_t (*Function2)(intptr_t, intptr_t);
typedef intptr_t (*Function3)(intptr_t, intptr_t, intptr_t);
typedef intptr_t (*Function4)(intptr_t, intptr_t, intptr_t, intptr_t);
typedef intptr_t (*Function5)(intptr_t, intptr_t, intptr_t, intptr_t, intptr_t);

// count selects the function type the address is cast to and must equal the number of parameters
// the function really takes; the name is only compared as text and does not supply it. For a count
// of 0, a is not read.
intptr_t CallScript(const char *name, int count, const intptr_t *a) {
    void *address = NULL;
    for (int i = 0; i < functionCount; ++i) {
        if (strcmp(functions[i].name, name) == 0) address = functions[i].address;
    }
    if (!address) Fail("the plugin registered no %s", name);
    switch (count) {
    case 0: return ((Function0)address)();
    case 1: return ((Function1)address)(a[0]);
    case 2: return ((Function2)address)(a[0], a[1]);
    case 3: return ((Function3)address)(a[0], a[1], a[2]);
    case 4: return ((Function4)address)(a[0], a[1], a[2], a[3]);
    case 5: return ((Function5)address)(a[0], a[1], a[2], a[3], a[4]);
    }
    Fail("%s called with %d arguments", name, count);
}

// Copies the bit pattern instead of converting the number, so a float can travel in an integer
// argument: 1.0f gives 0x3F800000, not 1.
int32_t FloatBits(float value) {
    int32_t bits;
    memcpy(&bits, &value, sizeof bits);
    return bits;
}

// --- the engine's script functions ---------------------------------------------------------
static int sounds[MAX_SOUNDS];
static int soundCount;

// Matches the pointer against the characters' addresses before anything reads through it, so a
// stray value ends in a message and not in a bad access.
static HostCharacter *CharacterArgument(intptr_t character, const char *function) {
    for (int n = 0; n < world.characterCount; ++n) {
        if ((HostCharacter *)character == &world.characters[n]) return &world.characters[n];
    }
    Fail("%s called with %p, no character", function, (void *)character);
}

// Scripts number views from 1 and the world from 0: view 1 gives index 0, while 0 and viewCount +
// 1 are refused.
static int ViewArgument(intptr_t view, const char *function) {
    if ((int32_t)view < 1 || (int32_t)view > world.viewCount) Fail("%s(view %d): the engine would end the game", function, (int)view);
    return (int32_t)view - 1;
}

static intptr_t PlaySound(intptr_t sound) {
    // Once 64 sounds are recorded, later ones are dropped and the count stays at 64.
    if (soundCount < MAX_SOUNDS) sounds[soundCount++] = (int32_t)sound;
    return 0;
}

// Leaves the loop as it was, so ShownSprite gives NULL if the new view does not have that loop.
static intptr_t LockView(intptr_t character, intptr_t view) {
    HostCharacter *ch = CharacterArgument(character, "Character::LockView^1");
    ch->view = ViewArgument(view, "Character::LockView^1");
    ch->frame = 0;
    ch->pic_yoffs = 0;
    return 0;
}

static intptr_t UnlockView(intptr_t character) {
    HostCharacter *ch = CharacterArgument(character, "Character::UnlockView^0");
    ch->view = ch->defview;
    ch->frame = 0;
    return 0;
}

static intptr_t FaceLocation(intptr_t character, intptr_t x, intptr_t y, intptr_t blocking) {
    HostCharacter *ch = CharacterArgument(character, "Character::FaceLocation^3");
    (void)blocking;
    int dx = (int32_t)x - ch->x, dy = (int32_t)y - ch->y;
    // The larger distance picks the direction, and a tie goes to left or right: from (100, 100) to
    // (130, 70), dx is 30 and dy is -30, so the loop is 2.
    if (dx < 0 ? -dx >= (dy < 0 ? -dy : dy) : dx >= (dy < 0 ? -dy : dy)) ch->loop = dx < 0 ? 1 : 2;
    else ch->loop = dy < 0 ? 3 : 0;
    return 0;
}

static intptr_t LoopCount(intptr_t view) { return world.loopCounts[ViewArgument(view, "Game::GetLoopCountForView^1")]; }

// The view counts from 1 but the loop from 0. All loops of a view share one frame count, so the
// loop is only checked.
static intptr_t FrameCount(intptr_t view, intptr_t loop) {
    int v = ViewArgument(view, "Game::GetFrameCountForLoop^2");
    if ((int32_t)loop < 0 || (int32_t)loop >= world.loopCounts[v]) Fail("Game::GetFrameCountForLoop^2(loop %d)", (int)loop);
    return world.frameCounts[v];
}

// The match is on the whole name, suffix included: "Character::LockView" without "^1" gives NULL,
// as does any unknown name.
void *EngineScriptFunction(const char *name) {
    static const struct {
        const char *name;
        void *address;
    } known[] = {
        {"PlaySound", (void *)PlaySound},
        {"Character::LockView^1", (void *)LockView},
        {"Character::UnlockView^0", (void *)UnlockView},
        {"Character::FaceLocation^3", (void *)FaceLocation},
        {"Game::GetLoopCountForView^1", (void *)LoopCount},
        {"Game::GetFrameCountForLoop^2", (void *)FrameCount},
    };
    for (size_t i = 0; i < sizeof known / sizeof known[0]; ++i) {
        if (strcmp(known[i].name, name) == 0) return known[i].address;
    }
    return NULL;
}

int PlayedSound(int index) { return index >= 0 && index < soundCount ? sounds[index] : -1; }
int PlayedSoundCount(void) { return soundCount; }

// --- managed objects ------------------------------------------------------------------------
ManagedEntry managed[MAX_MANAGED];
int managedCount;
// Starts at 1 because ManagedHandle returns 0 for an unknown object. A restore does not set it
// back, so handles it gave out before a save are not given out again.
static int nextHandle = 1;
// Keeps the reader pointers themselves, so each reader must stay valid for later restores;
// RestoreGame drops the objects, not the readers.
static struct {
    char type[32];
    ObjectReader *reader;
} readers[MAX_READERS];
static int readerCount;

// An address may appear only once, which gives ManagedHandle a single answer. Handles are not
// compared here; RegisterUnserialized does that before it calls.
static void AddEntry(int handle, const void *address, ManagedCallbacks *callbacks) {
    if (!address || !callbacks) Fail("a managed object registered without address or callbacks");
    if (ManagedHandle(address)) Fail("the object at %p registered twice", address);
    if (managedCount == MAX_MANAGED) Fail("more than %d managed objects", MAX_MANAGED);
    managed[managedCount++] = (ManagedEntry){handle, address, callbacks};
}

int RegisterManaged(const void *address, ManagedCallbacks *callbacks) {
    AddEntry(nextHandle, address, callbacks);
    return nextHandle++;
}

// For use from a reader's Unserialize, where the object must come back under its saved handle
// instead of a new one.
void RegisterUnserialized(int key, const void *address, ManagedCallbacks *callbacks) {
    if (ManagedAddress(key)) Fail("RegisterUnserializedObject(%d): the handle is taken", key);
    AddEntry(key, address, callbacks);
}

void AddReader(const char *type, ObjectReader *reader) {
    if (!type || !*type || strlen(type) >= sizeof readers[0].type) Fail("AddManagedObjectReader with a bad type name");
    for (int i = 0; i < readerCount; ++i) {
        if (strcmp(readers[i].type, type) == 0) Fail("AddManagedObjectReader(%s) twice: the engine would end the game", type);
    }
    if (readerCount == MAX_READERS) Fail("too many object readers");
    strcpy(readers[readerCount].type, type);
    readers[readerCount++].reader = reader;
}

ObjectReader *FindReader(const char *type) {
    for (int i = 0; i < readerCount; ++i) {
        if (strcmp(readers[i].type, type) == 0) return readers[i].reader;
    }
    return NULL;
}

// NULL can only mean an unused handle, since AddEntry refuses null addresses.
const void *ManagedAddress(int handle) {
    for (int i = 0; i < managedCount; ++i) {
        if (managed[i].handle == handle) return managed[i].address;
    }
    return NULL;
}

int ManagedHandle(const void *address) {
    for (int i = 0; i < managedCount; ++i) {
        if (managed[i].address == address) return managed[i].handle;
    }
    return 0;
}
