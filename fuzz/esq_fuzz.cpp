// ESQ sequences as animations of a three-joint EMD model, played and cross-faded.
#include "fuzz_support.h"
#include "model/pose_blend.h"

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
    fuzz_support::Init();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    std::string path = fuzz_support::WriteInput("walk.esq", data, size);
    solidar::G3DObject model;
    fuzz_support::BuildJointedModel(model, solidar::EmdModel);
    if (model.LoadAnimation(0, 0, 255, path.c_str()) == 1) {
        model.UpdatePose(0, 0.5f);
        model.UpdatePose(0, 254.75f);
    }
    // A cross-fade reads the keys another way: a pose caught midway, faded into the slot's.
    solidar::JointPose poses[3];
    if (solidar::CapturePose(model, 0, 3.25f, 1, poses) == 1) {
        solidar::CapturePose(model, 0, 200.5f, 0.5f, poses);
        solidar::UpdateBlendedPose(model, 0, 1.5f, poses, 0.25f);
    }
    if (model.LoadAnimation(0, 20, 21, path.c_str()) == 1) model.UpdatePose(0, 1);
    return 0;
}
