/*
 * Records script headers as they are handed over and withdrawn, and answers window-handle queries
 * with null; withdrawal compares pointers, not text, so the caller must pass the same pointer
 * again.
 */
#include "editor.h"

namespace standin {

void *Editor::GetEditorHandle() {
    ++handleQueries;
    return nullptr;
}

void *Editor::GetWindowHandle() {
    ++handleQueries;
    return nullptr;
}

void Editor::RegisterScriptHeader(const char *header) { registered.push_back({header, header}); }

void Editor::UnregisterScriptHeader(const char *header) {
    unregistered.push_back(header);
    for (size_t i = 0; i < registered.size(); ++i) {
        if (registered[i].pointer == header) {
            // One call removes one entry, even if the pointer was registered twice.
            registered.erase(registered.begin() + static_cast<long>(i));
            return;
        }
    }
}

}  // namespace standin
