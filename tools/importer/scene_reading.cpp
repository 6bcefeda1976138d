#include "importer/scene_reading.h"

#include <assimp/config.h>
#include <assimp/postprocess.h>

namespace solidar_importer {

const aiScene *ReadScene(Assimp::Importer &importer, const std::string &path) {
    // FBX pivots as extra nodes would each become a joint.
    importer.SetPropertyBool(AI_CONFIG_IMPORT_FBX_PRESERVE_PIVOTS, false);
    const aiScene *scene = importer.ReadFile(path, aiProcessPreset_TargetRealtime_MaxQuality | aiProcess_FlipUVs);
    return scene && scene->mRootNode ? scene : nullptr;
}

}  // namespace solidar_importer
