// The page's files, built into the program: the panel serves these only.
#ifndef XGT_HOST_PANEL_ASSETS_H
#define XGT_HOST_PANEL_ASSETS_H

#include <cstddef>

namespace host {

struct PanelAsset {
    const char* path;         // "/", "/app.js", ...
    const char* type;         // Content-Type
    const unsigned char* data;
    std::size_t size;
};

// nullptr when there is no such file.
const PanelAsset* findPanelAsset(const char* path);

}  // namespace host

#endif
