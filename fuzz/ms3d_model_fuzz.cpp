// MilkShape model files, then the same file as an animation of the model it gave, and its
// clip table read on its own.
#include <vector>

#include "fuzz_support.h"
#include "model/clip_table.h"

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
    fuzz_support::Init();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    std::string path = fuzz_support::WriteInput("model.ms3d", data, size);
    std::vector<solidar::Clip> clips;
    solidar::ReadFileClips(path.c_str(), clips);
    solidar::G3DObject model;
    if (model.LoadModel(path.c_str()) == 1 && model.LoadAnimation(0, 0, 12, path.c_str()) == 1) {
        model.UpdatePose(0, 0);
        model.UpdatePose(0, 5.5f);
        model.UpdatePose(0, 40);
    }
    return 0;
}
