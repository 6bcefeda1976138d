// compare_pictures PER_MILLE A B: compares every picture A/NAME.pix that solidar_host wrote
// with B/NAME.pix of another run (another platform's build of the plugin, say), pixel by
// pixel, and prints how many pixels differ and by how much at most in 8-bit channels (a
// transparent pixel against a drawn one counts as 255). Exits 1 when a picture is missing
// from B, A and B hold different numbers of pictures, a picture differs in size, depth or
// vertical offset, or more than PER_MILLE of its pixels in a thousand differ.
#include <dirent.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

typedef struct Picture {
    int width, height, depth, yOffset;
    unsigned char *bytes;  // four per pixel, the raw value little-endian
} Picture;

static int Load(const char *path, Picture *picture) {
    FILE *file = fopen(path, "rb");
    if (!file) return 0;
    int ok = fscanf(file, "SOLIDARPIX %d %d %d %d", &picture->width, &picture->height, &picture->depth,
                    &picture->yOffset) == 4 &&
             fgetc(file) == '\n' && picture->width > 0 && picture->height > 0 && picture->width <= 4096 &&
             picture->height <= 4096 && (picture->depth == 16 || picture->depth == 32);
    picture->bytes = NULL;
    if (ok) {
        size_t size = (size_t)picture->width * (size_t)picture->height * 4;
        picture->bytes = malloc(size);
        ok = picture->bytes && fread(picture->bytes, 1, size, file) == size && fgetc(file) == EOF;
    }
    fclose(file);
    if (!ok) free(picture->bytes);
    return ok;
}

// The value's channels in 8 bits; -1 for the transparent magenta.
static void Channels(unsigned value, int depth, int rgb[3]) {
    if (depth == 16) {
        if (value == 0xF81F) {
            rgb[0] = rgb[1] = rgb[2] = -1;
            return;
        }
        rgb[0] = (int)((value >> 11) & 31) * 255 / 31;
        rgb[1] = (int)((value >> 5) & 63) * 255 / 63;
        rgb[2] = (int)(value & 31) * 255 / 31;
    } else {
        if ((value & 0xFFFFFF) == 0xFF00FF) {
            rgb[0] = rgb[1] = rgb[2] = -1;
            return;
        }
        rgb[0] = (int)((value >> 16) & 255);
        rgb[1] = (int)((value >> 8) & 255);
        rgb[2] = (int)(value & 255);
    }
}

// The channel difference of two pixels; 255 when one of them is transparent and the other not.
static int Difference(unsigned a, unsigned b, int depth) {
    int ca[3], cb[3];
    Channels(a, depth, ca);
    Channels(b, depth, cb);
    if ((ca[0] < 0) != (cb[0] < 0)) return 255;
    int largest = 0;
    for (int c = 0; c < 3; ++c) {
        int d = abs(ca[c] - cb[c]);
        if (d > largest) largest = d;
    }
    return largest;
}

static int CountPictures(const char *folder, char names[][128], int capacity) {
    DIR *dir = opendir(folder);
    if (!dir) return -1;
    int count = 0;
    struct dirent *entry;
    while ((entry = readdir(dir)) != NULL) {
        size_t length = strlen(entry->d_name);
        if (length < 5 || length >= 128 || strcmp(entry->d_name + length - 4, ".pix") != 0) continue;
        if (names && count < capacity) strcpy(names[count], entry->d_name);
        ++count;
    }
    closedir(dir);
    return count;
}

#define MAX_PICTURES 1024

static int ByName(const void *a, const void *b) { return strcmp((const char *)a, (const char *)b); }

int main(int argc, char **argv) {
    if (argc != 4) {
        fprintf(stderr, "usage: compare_pictures PER_MILLE A B\n");
        return 2;
    }
    const long perMille = atol(argv[1]);
    static char names[MAX_PICTURES][128];
    const int count = CountPictures(argv[2], names, MAX_PICTURES);
    const int countB = CountPictures(argv[3], NULL, 0);
    if (count <= 0 || count > MAX_PICTURES || count != countB) {
        printf("%s holds %d pictures, %s %d\n", argv[2], count, argv[3], countB);
        return 1;
    }
    qsort(names, (size_t)count, sizeof names[0], ByName);
    int status = 0;
    long differing = 0, total = 0;
    int worst = 0, differentPictures = 0;
    for (int i = 0; i < count; ++i) {
        char pathA[1024], pathB[1024];
        snprintf(pathA, sizeof pathA, "%s/%s", argv[2], names[i]);
        snprintf(pathB, sizeof pathB, "%s/%s", argv[3], names[i]);
        Picture a, b;
        if (!Load(pathA, &a)) {
            printf("%s: missing or damaged\n", pathA);
            status = 1;
            continue;
        }
        if (!Load(pathB, &b)) {
            printf("%s: missing or damaged\n", pathB);
            free(a.bytes);
            status = 1;
            continue;
        }
        if (a.width != b.width || a.height != b.height || a.depth != b.depth || a.yOffset != b.yOffset) {
            printf("%s: %dx%d, %d bits, offset %d against %dx%d, %d bits, offset %d\n", names[i], a.width, a.height,
                   a.depth, a.yOffset, b.width, b.height, b.depth, b.yOffset);
            status = 1;
        } else {
            const long pixels = (long)a.width * a.height;
            long different = 0;
            int largest = 0;
            for (long p = 0; p < pixels; ++p) {
                const unsigned char *pa = a.bytes + 4 * p, *pb = b.bytes + 4 * p;
                unsigned va = pa[0] | pa[1] << 8 | pa[2] << 16 | (unsigned)pa[3] << 24;
                unsigned vb = pb[0] | pb[1] << 8 | pb[2] << 16 | (unsigned)pb[3] << 24;
                if (va == vb) continue;
                ++different;
                int d = Difference(va, vb, a.depth);
                if (d > largest) largest = d;
            }
            if (different) {
                printf("%s: %ld of %ld pixels differ, by %d at most\n", names[i], different, pixels, largest);
                ++differentPictures;
            }
            if (different * 1000 > perMille * pixels) status = 1;
            differing += different;
            total += pixels;
            if (largest > worst) worst = largest;
        }
        free(a.bytes);
        free(b.bytes);
    }
    printf("%d pictures, %d of them different: %ld of %ld pixels differ, by %d at most (allowed: %ld in 1000 of a picture)\n",
           count, differentPictures, differing, total, worst, perMille);
    return status;
}
