// What an icon's type keeps: the loads, the saves and icontool ask these.
#pragma once

#include <cstdint>

#include "platform/icon.h"

/// Disks, drawers and trashcans open a drawer window and keep its record.
constexpr bool HasDrawerWindow(uint8_t type) {
    return type == WBDISK || type == WBDRAWER || type == WBGARBAGE;
}

/// Only projects keep a default tool.
constexpr bool KeepsDefaultTool(uint8_t type) { return type == WBPROJECT; }

/// The window box of a drawer record that no attribute gave one.
struct DrawerBox {
    int16_t left, top, width, height;
};
constexpr DrawerBox kDefaultDrawerBox = {50, 50, 400, 100};

inline void PutDrawerBox(NewWindow* window, const DrawerBox& box) {
    window->LeftEdge = box.left;
    window->TopEdge = box.top;
    window->Width = box.width;
    window->Height = box.height;
}
