// The attribute options of `create` and `set`, and how they change an icon.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "format/icon_types.h"
#include "iconhost/icon_library.h"

struct IconPosition {
    int32_t x = NO_ICON_POSITION;
    int32_t y = NO_ICON_POSITION;
};

struct AttributeEdits {
    std::optional<uint8_t> type;
    std::optional<std::string> defaultTool;  // empty: remove it
    std::optional<std::string> toolWindow;   // empty: remove it
    bool clearToolTypes = false;
    std::vector<std::string> removeToolTypes;  // keys, compared without regard to case
    std::vector<std::string> addToolTypes;
    std::optional<int32_t> stackSize;
    std::optional<IconPosition> position;
    std::optional<DrawerBox> drawer;
    std::optional<bool> frameless;
};

/// What of the edits a save of an icon of this type would drop without a
/// word (a default tool is kept only by projects, a drawer window only by
/// disks, drawers and trashcans), as a message; empty when nothing.
std::string EditsLostFor(uint8_t type, const AttributeEdits& edits);

/// The edits of create, with the type a new icon gets when none is given:
/// as the module tells types apart when an icon says nothing, a window
/// makes a drawer, a default tool a project.
AttributeEdits WithDefaultType(AttributeEdits edits);

/// Changes the icon: tool types are cleared, then the keys removed, then the
/// new ones appended. Every block comes from the icon's free list and goes
/// with the icon. Returns 0, or 103 when memory ran out.
int32_t ApplyEdits(IconLibrary& icons, DiskObject* icon, const AttributeEdits& edits);

/// The key of a tool type: the text before its first '='.
std::string ToolTypeKey(const std::string& toolType);
