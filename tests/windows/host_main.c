// solidar_host PLUGIN editor HEADER   the editor's side; HEADER holds `solidar header`
// solidar_host PLUGIN SCENE SAMPLES OUT
//   plays SCENE with the sample character of SAMPLES (solidar_make_samples) and writes the
//   picture of every frame as OUT/SCENE-NN.pix and .bmp. Exits 0 when everything the
//   plugin did was right, 1 with "FAIL: ..." otherwise, 3 when the plugin ended the game.
// solidar_host PLUGIN ENDING SAMPLES OUT
//   a game the plugin must end with the ENDING's message (bad files, an old engine, ...):
//   exits 0 when it does so, 1 otherwise.
#define ALLEGRO_NO_MAGIC_MAIN
#include <allegro.h>

#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#ifdef _WIN32
#include <direct.h>
// The Windows runtime has these calls under names with an underscore, and its _mkdir takes no
// access mode.
#define chdir _chdir
#define MakeFolder(path) _mkdir(path)
#else
#include <sys/stat.h>
#include <unistd.h>
// The process's umask still takes bits away from 0777.
#define MakeFolder(path) mkdir(path, 0777)
#endif

#include "host.h"

// Two sets of numbers share this enum: eNormal is an animation, the others are values for the
// light setting. That is why eNormal and eDisable can both be 0.
enum { eNormal = 0, eDisable = 0, eFlat = 1, eGouraud = 2, eCelShading = 3 };
// A saving scene plays 5 frames, then 7 more without interruption, then 6 after the restore; the
// other scenes play 14.
enum { Frames = 14, SaveAfter = 5, Restored = 6 };

// One row of the table of scenes. The name is both the command line's argument and the start of
// the picture files' names; camera, light and outline go unchanged to the plugin's setters.
typedef struct Scene {
    const char *name;
    int width, height, depth;
    int camera, light, outline;
    bool celMap;       // the sample's four-band map instead of the default one
    bool animate;      // plays the wave (extra animation 0) from frame 3
    bool saveRestore;  // saved after SaveAfter frames, restored later and played on
} Scene;

static const Scene scenes[] = {
    {"fixed-gouraud-32", 320, 200, 32, 0, eGouraud, 0, false, false, false},
    {"fixed-flat-16", 320, 200, 16, 0, eFlat, 0, false, false, false},
    {"camera-cel-outline-32", 320, 200, 32, 1, eCelShading, 1, true, false, false},
    {"camera-unlit-outline-16", 320, 200, 16, 1, eDisable, 2, false, false, false},
    {"camera-gouraud-wave-32", 640, 400, 32, 1, eGouraud, 0, false, true, false},
    {"camera-flat-save-16", 320, 200, 16, 1, eFlat, 1, false, false, true},
};

// A game the plugin ends: the interface it gets, the game's depth, the model it loads
// (made by the host where it does not exist in SAMPLES) and the message it must end with.
typedef struct Ending {
    // Compared with the command line only after no scene has matched, so it must differ from the
    // scenes' names.
    const char *name;
    int version, depth;
    // Null when the game must already end during start-up or the first event, before a character
    // is created.
    const char *model;
    const char *message;
} Ending;

// AbortGame compares the messages exactly, so a change of wording in the plugin needs the same
// change here.
static const Ending endings[] = {
    {"ends-old-engine", 14, 32, NULL, "Engine interface is too old, need newer version of AGS."},
    {"ends-8-bit", 26, 8, NULL, "Solidar - Game colour depth must be 16-bit or 32-bit."},
    {"ends-missing-model", 26, 32, "missing.ms3d", "G3DObject::LoadMS3D - Unable to open file: missing.ms3d"},
    {"ends-damaged-model", 26, 32, "damaged.ms3d", "G3DObject::LoadMS3D - Damaged file: damaged.ms3d"},
    {"ends-folder-model", 26, 32, "folder.ms3d", "G3DObject::LoadMS3D - Unable to open file: folder.ms3d"},
    // A device on Windows: reading it would wait for the console.
    {"ends-device-model", 26, 32, "CON.ms3d", "G3DObject::LoadMS3D - Unable to open file: CON.ms3d"},
};

const char *expectedEnding;

// Writes to standard output like the other reports, so the failure appears in order after them.
// Functions with a result may end in a call to it, because it does not return.
void Fail(const char *format, ...) {
    va_list args;
    va_start(args, format);
    fputs("FAIL: ", stdout);
    vprintf(format, args);
    fputc('\n', stdout);
    va_end(args);
    fflush(stdout);
    exit(1);
}

// Takes at most five values, the size of args, and the instance counts as one of them. Each must
// be passed as an intptr_t, which is what I, F and S are for: va_arg reads that type, and a bare
// int or float would be read wrongly.
static intptr_t Call(const char *name, int count, ...) {
    intptr_t args[5];
    va_list list;
    va_start(list, count);
    for (int i = 0; i < count; ++i) args[i] = va_arg(list, intptr_t);
    va_end(list);
    return CallScript(name, count, args);
}

static intptr_t I(int value) { return (intptr_t)value; }
// Passes the bits and not the number: 1.0f goes as 0x3F800000. A float handed straight to a
// variadic function would arrive as a double.
static intptr_t F(float value) { return (intptr_t)FloatBits(value); }
static intptr_t S(const char *text) { return (intptr_t)text; }

// A float getter's result is the bit pattern in the low 32 bits (EAX on x86).
static void ExpectFloat(const char *getter, intptr_t instance, float value) {
    int32_t got = (int32_t)Call(getter, 1, instance);
    // The bits are compared, so the plugin has to return exactly the value it was given, without
    // rounding: 0.35f must come back as the same float.
    if (got != FloatBits(value)) Fail("%s gave the bits %08x, not those of %g", getter, (unsigned)got, value);
}

static void ExpectOne(const char *name, intptr_t result) {
    // Only the low 32 bits count, because the upper half of a 64-bit result need not be set by a
    // function that returns an int.
    if ((int32_t)result != 1) Fail("%s gave %d", name, (int)(int32_t)result);
}

// The handle stays the hero's identity over a restore, while the address may change; PlayScene
// looks the address up again from the handle.
static void *heroObject;
static int heroHandle;

// Needs a started world, a built engine table, a loaded plugin and the samples as working folder.
// It sets the plugin up as a game's script would and reads several settings back to check that
// getter and setter agree.
static void StartGame(const Scene *scene, int hero, int extraView) {
    if (plugin.PluginV2() != 1) Fail("AGS_PluginV2 did not give 1");
    plugin.EngineStartup(&engineObject);
    const int events[] = {0x8, 0x100, 0x10, 0x20};
    for (size_t i = 0; i < sizeof events / sizeof events[0]; ++i) {
        // Without this check a missing request would go unnoticed, since RaiseEvent silently skips
        // such events. Event 0x4, which RunFrame also raises, is not demanded here.
        if (!(world.requestedEvents & events[i])) Fail("the plugin did not ask for event %#x", events[i]);
    }
    RaiseEvent(0x100, world.room);

    const intptr_t none = 0;  // the settings' script instance
    Call("SolidarPlugin::set_Camera", 2, none, I(scene->camera));
    if ((int32_t)Call("SolidarPlugin::get_Camera", 1, none) != scene->camera) Fail("get_Camera");
    Call("SolidarPlugin::set_CameraHeight", 2, none, F(60.0f));
    ExpectFloat("SolidarPlugin::get_CameraHeight", none, 60.0f);
    Call("SolidarPlugin::set_Light", 2, none, I(scene->light));
    if (scene->celMap) ExpectOne("LoadCelShadingMap", Call("SolidarPlugin::LoadCelShadingMap^1", 2, none, S("toon.shd")));
    // The number after the caret counts the script's arguments without the instance, so four
    // floats make five values here. Create^1 below has no instance and passes just one.
    ExpectOne("SetGlobalLight", Call("SolidarPlugin::SetGlobalLight^4", 5, none, F(1.0f), F(1.0f), F(-1.0f), F(-1.0f)));
    ExpectFloat("SolidarPlugin::get_GlobalLightLevel", none, 1.0f);
    Call("SolidarPlugin::set_AmbientLight", 2, none, F(0.35f));
    ExpectFloat("SolidarPlugin::get_AmbientLight", none, 0.35f);
    Call("SolidarPlugin::set_Outline", 2, none, I(scene->outline));

    heroObject = (void *)Call("Solidar::Create^1", 1, I(hero));
    // A handle of 0 means that the plugin returned an object without registering it with the
    // engine.
    heroHandle = ManagedHandle(heroObject);
    if (!heroObject || !heroHandle) Fail("Solidar::Create^1 gave no registered object");
    if ((HostCharacter *)Call("Solidar::get_agsChar", 1, (intptr_t)heroObject) != &world.characters[hero])
        Fail("Solidar::get_agsChar is not the engine's record");
    const intptr_t o = (intptr_t)heroObject;
    ExpectOne("LoadModel", Call("Solidar::LoadModel^1", 2, o, S("hero.ms3d")));
    ExpectOne("LoadDefaultAnimation", Call("Solidar::LoadDefaultAnimation^4", 5, o, I(eNormal), I(0), I(24), S("hero.ms3d")));
    ExpectOne("LoadExtraAnimation", Call("Solidar::LoadExtraAnimation^4", 5, o, I(0), I(30), I(54), S("hero.ms3d")));
    // AddView numbers views from 0, but scripts and GetViewFrame count from 1.
    ExpectOne("ExtraView", Call("Solidar::ExtraView^1", 2, o, I(extraView + 1)));
    // Sound 7 is the only one given to the plugin, and PlayScene accepts no other among the sounds
    // played.
    ExpectOne("DefaultSound", Call("Solidar::DefaultSound^3", 4, o, I(eNormal), I(2), I(7)));
    Call("Solidar::set_Interpolation", 2, o, I(1));
    if ((int32_t)Call("Solidar::get_Interpolation", 1, o) != 1) Fail("get_Interpolation");
    Call("Solidar::set_Scale", 2, o, F(1.25f));
    ExpectFloat("Solidar::get_Scale", o, 1.25f);
}

// One engine frame; the picture the hero shows after the plugin's update.
static BITMAP *RunFrame(int hero) {
    MoveCharacters();
    // Taken before the events, so that only notifications of this frame count.
    int notified = world.notifiedSprites;
    RaiseEvent(0x8, 0);
    RaiseEvent(0x4, 0);
    BITMAP *shown = ShownSprite(hero);
    if (!shown) Fail("the hero shows no picture of the plugin's");
    // A standing hero may keep the old picture, so a notification is demanded only while walking.
    if (world.notifiedSprites == notified && world.characters[hero].walking)
        Fail("a walking hero's picture changed without NotifySpriteUpdated");
    return shown;
}

static void Write(const char *out, const Scene *scene, const char *part, int frame, int hero) {
    char path[512];
    // Frame 3 of fixed-flat-16 becomes OUT/fixed-flat-16-03; WritePicture appends the extensions.
    // The part keeps restored frames from overwriting the first run's.
    snprintf(path, sizeof path, "%s/%s%s-%02d", out, scene->name, part, frame);
    WritePicture(ShownSprite(hero), world.characters[hero].pic_yoffs, path);
}

// The sprite belongs to the plugin, which may redraw or delete it in the next frame, so a picture
// to compare later needs its own bitmap. It has the same colour depth, so blit converts nothing.
// The caller destroys it.
static BITMAP *CopyOf(BITMAP *bitmap) {
    BITMAP *copy = create_bitmap_ex(bitmap_color_depth(bitmap), bitmap->w, bitmap->h);
    if (!copy) Fail("out of memory");
    blit(bitmap, copy, 0, 0, 0, 0, bitmap->w, bitmap->h);
    return copy;
}

static void PlayScene(const Scene *scene, const char *pluginPath, const char *samples, const char *out) {
    StartWorld(scene->width, scene->height, scene->depth);
    const int y = scene->height * 85 / 100;
    // Multiplying before dividing keeps the integer result: 320 * 3 / 10 is 96, and the walk later
    // leads to 224. With 3 / 10 first it would be 0.
    const int hero = AddCharacter(scene->width * 3 / 10, y, 2);
    const int extraView = AddView(8, 1);
    BuildEngineTable(26);
    // Loaded before the change of folder below, so a relative plugin path still counts from where
    // the host was started.
    plugin = LoadPlugin(pluginPath);
    // Model files are opened from the engine's working folder, the game's.
    if (chdir(samples) != 0) Fail("cannot enter %s", samples);
    StartGame(scene, hero, extraView);
    WalkTo(hero, scene->width * 7 / 10, y);

    const int frames = scene->saveRestore ? SaveAfter : Frames;
    for (int frame = 0; frame < frames; ++frame) {
        // Starts in the middle of the walk, after three frames of plain walking.
        if (scene->animate && frame == 3) ExpectOne("Animate", Call("Solidar::Animate^1", 2, (intptr_t)heroObject, I(0)));
        RunFrame(hero);
        Write(out, scene, "", frame, hero);
    }
    if (scene->saveRestore) {
        // The game plays on after the save to get the reference pictures, and is then set back to
        // the saved state to play the same stretch again.
        SavedGame *saved = SaveGame();
        BITMAP *uninterrupted[Restored + 1];
        for (int frame = 0; frame <= Restored; ++frame) {
            uninterrupted[frame] = CopyOf(RunFrame(hero));
            Write(out, scene, "", SaveAfter + frame, hero);
        }
        RestoreGame(saved);
        // The old pointer must not be used after the restore; the handle leads to the object that
        // now stands for the hero.
        heroObject = (void *)ManagedAddress(heroHandle);
        if (!heroObject) Fail("no object for the hero's handle after the restore");
        if ((HostCharacter *)Call("Solidar::get_agsChar", 1, (intptr_t)heroObject) != &world.characters[hero])
            Fail("the restored object is not bound to the hero");
        // The engine moved the restored game once: its first frame is the second after the save.
        for (int frame = 0; frame < Restored; ++frame) {
            BITMAP *shown = RunFrame(hero);
            Write(out, scene, "-restored", frame, hero);
            // Restored frames 0 to 5 are held against uninterrupted frames 1 to 6; the reference
            // frame 0 has no partner and is only written out.
            if (!SamePicture(shown, uninterrupted[frame + 1]))
                Fail("frame %d after the restore is not the game's frame %d after the save", frame, frame + 1);
        }
        for (int frame = 0; frame <= Restored; ++frame) destroy_bitmap(uninterrupted[frame]);
        FreeSavedGame(saved);
    }
    // A scene with the wave is excused, as the extra animation takes the place of the walk whose
    // frame carries the sound.
    if (!scene->animate && PlayedSoundCount() == 0) Fail("the walk played no frame sound");
    for (int i = 0; i < PlayedSoundCount(); ++i) {
        if (PlayedSound(i) != 7) Fail("the plugin played sound %d", PlayedSound(i));
    }

    plugin.EngineShutdown();
    // Dynamic sprites are the plugin's to delete, so each slot must be empty now. Slot 0 is never
    // handed out.
    for (int slot = 1; slot < MAX_SPRITES; ++slot) {
        if (world.sprites[slot]) Fail("sprite %d is left after the shutdown", slot);
    }
    // For a saving scene this is 5 + 2 * 6 + 1 = 18, the number of pictures written.
    printf("%s: %d frames, %d sounds\n", scene->name, scene->saveRestore ? SaveAfter + 2 * Restored + 1 : Frames,
           PlayedSoundCount());
}

// The sample's first bytes: a header that promises more than the file holds.
static void WriteDamagedModel(const char *path) {
    FILE *in = fopen("hero.ms3d", "rb");
    if (!in) Fail("no hero.ms3d in the samples");
    char bytes[300];
    size_t got = fread(bytes, 1, sizeof bytes, in);
    fclose(in);
    FILE *out = fopen(path, "wb");
    // The order of the tests matters: nothing is written without a file, and fclose comes last
    // because buffered bytes may fail only then.
    if (!out || fwrite(bytes, 1, got, out) != got || fclose(out) != 0) Fail("cannot write %s", path);
}

// Succeeds only through AbortGame, which leaves the process with 0 when the message matches;
// coming back to the end of this function is the failure.
static void PlayEnding(const Ending *ending, const char *pluginPath, const char *samples) {
    StartWorld(320, 200, ending->depth);
    const int hero = AddCharacter(100, 170, 0);
    BuildEngineTable(ending->version);
    plugin = LoadPlugin(pluginPath);
    if (chdir(samples) != 0) Fail("cannot enter %s", samples);
    if (ending->model && strcmp(ending->model, "damaged.ms3d") == 0) WriteDamagedModel(ending->model);
    // The result is ignored because the folder may remain from an earlier run.
    if (ending->model && strcmp(ending->model, "folder.ms3d") == 0) MakeFolder(ending->model);
    // Must be set before the plugin starts, since EngineStartup may already end the game, and
    // AbortGame would then exit with 3.
    expectedEnding = ending->message;
    if (plugin.PluginV2() != 1) Fail("AGS_PluginV2 did not give 1");
    plugin.EngineStartup(&engineObject);
    RaiseEvent(0x100, world.room);
    if (ending->model) {
        void *object = (void *)Call("Solidar::Create^1", 1, I(hero));
        Call("Solidar::LoadModel^1", 2, (intptr_t)object, S(ending->model));
    }
    Fail("the game went on; it should have ended with \"%s\"", ending->message);
}

int main(int argc, char **argv) {
    if (argc == 4 && strcmp(argv[2], "editor") == 0) {
        plugin = LoadPlugin(argv[1]);
        RunEditor(argv[3]);
        return 0;
    }
    if (argc == 5) {
        for (size_t i = 0; i < sizeof scenes / sizeof scenes[0]; ++i) {
            if (strcmp(scenes[i].name, argv[2]) != 0) continue;
            MakeFolder(argv[4]);  // it may be there already
            PlayScene(&scenes[i], argv[1], argv[3], argv[4]);
            return 0;
        }
        for (size_t i = 0; i < sizeof endings / sizeof endings[0]; ++i) {
            // No return follows because PlayEnding ends the process either way.
            if (strcmp(endings[i].name, argv[2]) == 0) PlayEnding(&endings[i], argv[1], argv[3]);
        }
    }
    fprintf(stderr, "usage: solidar_host PLUGIN editor HEADER | solidar_host PLUGIN SCENE SAMPLES OUT\nscenes:");
    for (size_t i = 0; i < sizeof scenes / sizeof scenes[0]; ++i) fprintf(stderr, " %s", scenes[i].name);
    for (size_t i = 0; i < sizeof endings / sizeof endings[0]; ++i) fprintf(stderr, " %s", endings[i].name);
    fputc('\n', stderr);
    // Reached for a wrong number of arguments or an unknown name; 2 keeps this apart from the
    // results of a test.
    return 2;
}
