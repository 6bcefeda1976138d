// Saving and restoring as the engine does: the managed objects through Serialize and the
// readers' Unserialize, the plugin's own data through the save and restore events and
// FWrite / FRead, and the engine's state (characters, views, dynamic sprites) as it was.
#define ALLEGRO_NO_MAGIC_MAIN
#include <allegro.h>

#include <stdlib.h>
#include <string.h>

#include "host.h"

#define SERIALIZE_BUFFER 10240
// The values differ, so a handle kept from the save event and used in the restore event fails the
// check in HostFRead.
enum { SaveHandle = 7, RestoreHandle = 9 };

typedef struct SavedObject {
    int handle;
    char type[32];
    char *data;
    int size;
} SavedObject;

// Starts zeroed by Allocate, so a NULL sprite marks a free slot and a NULL pluginData means
// nothing was written. The bitmaps and data buffers belong to this struct until FreeSavedGame.
struct SavedGame {
    HostCharacter characters[MAX_CHARACTERS];
    Motion motions[MAX_CHARACTERS];
    HostViewFrame views[MAX_VIEWS][MAX_LOOPS][MAX_FRAMES];
    BITMAP *sprites[MAX_SPRITES];
    bool alphaBlended[MAX_SPRITES];
    SavedObject objects[MAX_MANAGED];
    int objectCount;
    char *pluginData;
    int pluginSize;
};

// The file of the event under way: what FWrite appends to, or what FRead reads from.
static SavedGame *writing;
static const SavedGame *reading;
static int readOffset;

// Takes the source's own depth, not the current one, so the blit copies pixel values without
// converting them.
static BITMAP *Copy(BITMAP *source) {
    BITMAP *copy = create_bitmap_ex(bitmap_color_depth(source), source->w, source->h);
    if (!copy) Fail("out of memory copying a sprite");
    blit(source, copy, 0, 0, 0, 0, source->w, source->h);
    return copy;
}

// A size of 0 still asks for one byte, so NULL from calloc can only mean failure.
static void *Allocate(size_t size) {
    void *memory = calloc(1, size ? size : 1);
    if (!memory) Fail("out of memory");
    return memory;
}

// Copies the world first, then serializes the managed objects, and raises the save event last. The
// caller owns the result and releases it with FreeSavedGame.
SavedGame *SaveGame(void) {
    SavedGame *saved = Allocate(sizeof *saved);
    memcpy(saved->characters, world.characters, sizeof saved->characters);
    memcpy(saved->motions, world.motions, sizeof saved->motions);
    memcpy(saved->views, world.views, sizeof saved->views);
    for (int slot = 1; slot < MAX_SPRITES; ++slot) {
        if (world.sprites[slot]) saved->sprites[slot] = Copy(world.sprites[slot]);
        saved->alphaBlended[slot] = world.alphaBlended[slot];
    }
    for (int i = 0; i < managedCount; ++i) {
        ManagedCallbacks *callbacks = managed[i].callbacks;
        const char *type = callbacks->table->GetType(callbacks);
        SavedObject *object = &saved->objects[saved->objectCount++];
        if (!type || strlen(type) >= sizeof object->type) Fail("GetType gave no usable type name");
        strcpy(object->type, type);
        object->handle = managed[i].handle;
        int capacity = SERIALIZE_BUFFER;
        object->data = Allocate((size_t)capacity);
        int size = callbacks->table->Serialize(callbacks, managed[i].address, object->data, capacity);
        // An answer of -20000 to the 10240-byte buffer leads to a second call with 20000 bytes,
        // and that second answer must lie between 0 and 20000.
        if (size < 0) {  // asks for a buffer of -size bytes
            capacity = -size;
            free(object->data);
            object->data = Allocate((size_t)capacity);
            size = callbacks->table->Serialize(callbacks, managed[i].address, object->data, capacity);
        }
        if (size < 0 || size > capacity) Fail("Serialize gave %d for a buffer of %d", size, capacity);
        object->size = size;
    }
    // Set only while the event runs, so an FWrite at another time is reported.
    writing = saved;
    RaiseEvent(0x10, SaveHandle);
    writing = NULL;
    return saved;
}

int HostFWrite(const void *buffer, int32_t length, int32_t handle) {
    if (!writing || handle != SaveHandle) Fail("FWrite(%d bytes, handle %d) outside the save event", length, handle);
    if (length < 0) Fail("FWrite of %d bytes", length);
    // The extra byte keeps the requested size above zero for an empty write. Writes of 4 and then
    // 8 bytes leave 12, the second copied in at offset 4.
    char *grown = realloc(writing->pluginData, (size_t)writing->pluginSize + (size_t)length + 1);
    if (!grown) Fail("out of memory");
    memcpy(grown + writing->pluginSize, buffer, (size_t)length);
    writing->pluginData = grown;
    writing->pluginSize += length;
    return length;
}

int HostFRead(void *buffer, int32_t length, int32_t handle) {
    if (!reading || handle != RestoreHandle) Fail("FRead(%d bytes, handle %d) outside the restore event", length, handle);
    if (length < 0) Fail("FRead of %d bytes", length);
    int left = reading->pluginSize - readOffset;
    // A read past the end is shortened: with 12 bytes saved and 10 read, asking for 4 copies and
    // returns 2, and the next read returns 0.
    int count = length < left ? length : left;
    memcpy(buffer, reading->pluginData + readOffset, (size_t)count);
    readOffset += count;
    return count;
}

void RestoreGame(const SavedGame *saved) {
    // The engine frees every dynamic sprite without telling the plugin, and drops every
    // managed object.
    FreeAllSprites();
    ManagedEntry old[MAX_MANAGED];
    int oldCount = managedCount;
    // The pool is emptied before the Dispose calls, so lookups made from inside them find none of
    // the old objects, and changes to the pool cannot disturb this loop.
    memcpy(old, managed, sizeof old);
    managedCount = 0;
    for (int i = 0; i < oldCount; ++i) old[i].callbacks->table->Dispose(old[i].callbacks, old[i].address, true);
    memcpy(world.characters, saved->characters, sizeof world.characters);
    memcpy(world.motions, saved->motions, sizeof world.motions);
    memcpy(world.views, saved->views, sizeof world.views);
    for (int slot = 1; slot < MAX_SPRITES; ++slot) {
        // Sprites return to their old numbers, which the restored views refer to. Copying again
        // keeps the saved bitmap for another restore.
        if (saved->sprites[slot]) world.sprites[slot] = Copy(saved->sprites[slot]);
        world.alphaBlended[slot] = saved->alphaBlended[slot];
    }
    for (int i = 0; i < saved->objectCount; ++i) {
        const SavedObject *object = &saved->objects[i];
        ObjectReader *reader = FindReader(object->type);
        if (!reader) Fail("no reader for the saved type \"%s\"", object->type);
        reader->table->Unserialize(reader, object->handle, object->data, object->size);
        // Unserialize has to register the object under the handle it was given, through
        // RegisterUnserialized; this lookup checks that it did.
        if (!ManagedAddress(object->handle)) Fail("the reader of \"%s\" registered no object for %d", object->type, object->handle);
    }
    reading = saved;
    readOffset = 0;
    RaiseEvent(0x20, RestoreHandle);
    // HostFRead stops at the end of the data, so a difference here means bytes were left unread.
    if (readOffset != saved->pluginSize) Fail("the restore read %d of the %d bytes saved", readOffset, saved->pluginSize);
    reading = NULL;
    // With reading already cleared, an FRead during this event fails.
    RaiseEvent(0x40000, 0);
    // The engine moves the restored characters once before it draws the next frame.
    MoveCharacters();
}

void FreeSavedGame(SavedGame *saved) {
    for (int slot = 1; slot < MAX_SPRITES; ++slot) {
        if (saved->sprites[slot]) destroy_bitmap(saved->sprites[slot]);
    }
    for (int i = 0; i < saved->objectCount; ++i) free(saved->objects[i].data);
    free(saved->pluginData);
    free(saved);
}
