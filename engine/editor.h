// The editor as a plugin sees it: records the script headers handed to it.
#pragma once

#include <string>
#include <vector>

#include "ags/agsplugin.h"

namespace standin {

class Editor final : public IAGSEditor {
public:
    explicit Editor(int interfaceVersion = 1) { version = interfaceVersion; }

    // Window handles: there are no windows here, so null. Both count as calls Solidar
    // has no business making.
    void *GetEditorHandle() override;
    void *GetWindowHandle() override;
    void RegisterScriptHeader(const char *header) override;
    void UnregisterScriptHeader(const char *header) override;

    struct Header {
        const char *pointer;
        std::string text;
    };
    std::vector<Header> registered;            // in order, removed again by Unregister
    std::vector<const char *> unregistered;    // every pointer given to Unregister
    int handleQueries = 0;                     // calls of the two window-handle slots
};

}  // namespace standin
