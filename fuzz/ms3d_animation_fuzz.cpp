// MilkShape files as animations of a three-joint model.
#include "fuzz_support.h"

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
    fuzz_support::Init();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    std::string path = fuzz_support::WriteInput("walk.ms3d", data, size);
    solidar::G3DObject model;
    fuzz_support::BuildJointedModel(model, solidar::Ms3dModel);
    // Number 1 is loaded while number 0 never is, so the reader and the pose update must cope with
    // that gap.
    if (model.LoadAnimation(1, 0, 30, path.c_str()) == 1) {
        model.UpdatePose(1, 0.25f);
        model.UpdatePose(1, 29.9f);
    }
    // Start and end are equal here, the narrowest range, and the pose is then asked for at 3, not
    // at 7.
    if (model.LoadAnimation(1, 7, 7, path.c_str()) == 1) model.UpdatePose(1, 3);
    return 0;
}
