// Shared by the reader fuzzers: Allegro set up as the engine runs it, a private folder for
// the files a reader is given, and a small jointed model to load animations into.
//
//   CC=clang CXX=clang++ cmake -S . -B build-fuzz -DSOLIDAR_FUZZ=ON -DSOLIDAR_SANITIZE=ON
//   cmake --build build-fuzz --target ms3d_model_fuzz && build-fuzz/ms3d_model_fuzz -max_total_time=60 CORPUS
//
// Seeds: solidar_fuzz_seeds (fuzz/seed_corpora.cpp) writes a corpus for every target from
// the sample assets and assimp's MS3D models.
#pragma once

#include <allegro.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "model/allegro_startup.h"
#include "model/g3d_object.h"

namespace fuzz_support {

inline const std::string &Folder() {
    static std::string folder = [] {
        char pattern[] = "/tmp/solidar-fuzz-XXXXXX";
        const char *made = mkdtemp(pattern);
        return std::string(made != nullptr ? made : "/tmp");
    }();
    return folder;
}

inline void Init() {
    solidar::StartAllegro();
    set_color_depth(32);
}

inline std::string WriteInput(const char *name, const uint8_t *data, size_t size) {
    std::string path = Folder() + "/" + name;
    if (std::FILE *file = std::fopen(path.c_str(), "wb")) {
        if (size > 0) std::fwrite(data, 1, size, file);
        std::fclose(file);
    }
    return path;
}

// A model of kind with three chained joints and four vertices, two of them bound, built
// directly so that an animation reader can be driven without a model file.
inline void BuildJointedModel(solidar::G3DObject &model, solidar::ModelKind kind) {
    using namespace solidar;
    model.modelKind = kind;
    model.vertexCount = 4;
    model.vertices.reset(new Vector3[4]{{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}});
    model.normals.reset(new Vector3[4]{{0, 0, 1}, {0, 0, 1}, {0, 0, 1}, {0, 0, 1}});
    model.posedVertices.reset(new Vector3[4]{});
    model.posedNormals.reset(new Vector3[4]{});
    model.jointCount = 3;
    model.joints.reset(new Joint[3]);
    for (int j = 0; j < 3; ++j) {
        Joint &joint = model.joints[j];
        joint.position = Vector3{0, float(j), 0};
        joint.rotation = Vector3{0, 0, 0};
        joint.parent = j - 1;
        MatrixInverseTranslation(joint.localMatrix, joint.position);
    }
    model.joints[1].vertexCount = 2;
    model.joints[1].vertexIndices.reset(new int32_t[2]{1, 2});
}

}  // namespace fuzz_support
