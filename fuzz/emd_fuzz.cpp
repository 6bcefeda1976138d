// EMD models with their skeleton: the first two bytes give the length of the .emd part,
// the rest is the .esq file of the same name, also loaded as an animation.
#include "fuzz_support.h"

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
    fuzz_support::Init();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (size < 2) return 0;
    size_t modelSize = data[0] | size_t(data[1]) << 8;
    data += 2;
    size -= 2;
    if (modelSize > size) modelSize = size;
    std::string path = fuzz_support::WriteInput("hero.emd", data, modelSize);
    std::string skeleton = fuzz_support::WriteInput("hero.esq", data + modelSize, size - modelSize);
    solidar::G3DObject model;
    if (model.LoadModel(path.c_str()) == 1 && model.LoadAnimation(2, 0, 255, skeleton.c_str()) == 1) {
        model.UpdatePose(2, 0);
        model.UpdatePose(2, 100.5f);
    }
    return 0;
}
