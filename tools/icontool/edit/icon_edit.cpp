/*
 * Changes the attributes of a loaded icon record in memory, and tells beforehand which edits a
 * save of the icon's type would drop. ApplyEdits fetches the icon's free list and passes it to the
 * helpers, which take new strings, tool type arrays and drawer records from it. A caller asks
 * EditsLostFor first, then applies, then saves. When memory runs out part way, the edits made so
 * far stay in the record, so it must be freed and not saved.
 */
#include "edit/icon_edit.h"

#include <strings.h>

#include <cstring>

#include "text/icon_names.h"

namespace {

// One byte more than the text is asked for and MEMF_CLEAR zeroes it, which ends the copy: "ABC"
// takes four bytes.
char* CopyString(IconLibrary& icons, FreeList* list, const std::string& text) {
    auto* copy = static_cast<char*>(
        icons.FreeAlloc(list, static_cast<uint32_t>(text.size() + 1), MEMF_SHARED | MEMF_CLEAR));
    if (copy != nullptr) std::memcpy(copy, text.data(), text.size());
    return copy;
}

// The sizes must agree as well, or a key would match as a mere prefix: "TOOL" must not remove
// "TOOLPRI=5".
bool SameKey(const std::string& toolType, const std::string& key) {
    std::string own = ToolTypeKey(toolType);
    return own.size() == key.size() && strncasecmp(own.c_str(), key.c_str(), key.size()) == 0;
}

/// Sets a string field; an empty text removes it. The old block stays on the
/// free list until the icon goes.
bool SetString(IconLibrary& icons, FreeList* list, char** field, const std::string& text) {
    if (text.empty()) {
        *field = nullptr;
        return true;
    }
    char* copy = CopyString(icons, list, text);
    // The field still points to its old string here.
    if (copy == nullptr) return false;
    *field = copy;
    return true;
}

int32_t EditToolTypes(IconLibrary& icons, FreeList* list, DiskObject* icon, const AttributeEdits& edits) {
    if (!edits.clearToolTypes && edits.removeToolTypes.empty() && edits.addToolTypes.empty()) return 0;
    std::vector<char*> kept;
    if (!edits.clearToolTypes) {
        // Only pointers are gathered: a kept entry goes on using its old string, so that must stay
        // allocated.
        for (char** entry = icon->do_ToolTypes; entry != nullptr && *entry != nullptr; ++entry) {
            bool removed = false;
            for (const std::string& key : edits.removeToolTypes) removed = removed || SameKey(*entry, key);
            if (!removed) kept.push_back(*entry);
        }
    }
    for (const std::string& added : edits.addToolTypes) {
        char* copy = CopyString(icons, list, added);
        if (copy == nullptr) return ERROR_NO_FREE_STORE;
        kept.push_back(copy);
    }
    if (kept.empty()) {
        icon->do_ToolTypes = nullptr;
        return 0;
    }
    // Two kept entries take three pointers; the last stays null and ends the list for loops like
    // the one above.
    auto* array = static_cast<char**>(icons.FreeAlloc(
        list, static_cast<uint32_t>((kept.size() + 1) * sizeof(char*)), MEMF_SHARED | MEMF_CLEAR));
    if (array == nullptr) return ERROR_NO_FREE_STORE;
    for (size_t i = 0; i < kept.size(); ++i) array[i] = kept[i];
    icon->do_ToolTypes = array;
    return 0;
}

int32_t EditDrawer(IconLibrary& icons, FreeList* list, DiskObject* icon, const DrawerBox& box) {
    DrawerData* drawer = icon->do_DrawerData;
    // An existing record is changed in place and keeps its other fields; a new one starts zeroed.
    if (drawer == nullptr) {
        drawer =
            static_cast<DrawerData*>(icons.FreeAlloc(list, sizeof(DrawerData), MEMF_SHARED | MEMF_CLEAR));
        if (drawer == nullptr) return ERROR_NO_FREE_STORE;
        icon->do_DrawerData = drawer;
    }
    PutDrawerBox(&drawer->dd_NewWindow, box);
    return 0;
}

}  // namespace

// Without a '=' find gives npos and substr takes the whole text, so "DONOTWAIT" is its own key.
std::string ToolTypeKey(const std::string& toolType) { return toolType.substr(0, toolType.find('=')); }

// An empty default tool is a removal and loses nothing. Only the first loss is told.
std::string EditsLostFor(uint8_t type, const AttributeEdits& edits) {
    if (edits.defaultTool && !edits.defaultTool->empty() && !KeepsDefaultTool(type)) {
        return std::string("a default tool is kept only by project icons, not by a ") +
               (IconTypeName(type) ? IconTypeName(type) : "icon of this type");
    }
    if (edits.drawer && !HasDrawerWindow(type)) {
        return std::string("a drawer window is kept only by disk, drawer and trashcan icons, not by a ") +
               (IconTypeName(type) ? IconTypeName(type) : "icon of this type");
    }
    return {};
}

int32_t ApplyEdits(IconLibrary& icons, DiskObject* icon, const AttributeEdits& edits) {
    FreeList* list = icons.FreeListOf(icon);
    if (edits.type) icon->do_Type = *edits.type;
    if (edits.defaultTool && !SetString(icons, list, &icon->do_DefaultTool, *edits.defaultTool)) {
        return ERROR_NO_FREE_STORE;
    }
    if (edits.toolWindow && !SetString(icons, list, &icon->do_ToolWindow, *edits.toolWindow)) {
        return ERROR_NO_FREE_STORE;
    }
    if (int32_t error = EditToolTypes(icons, list, icon, edits); error != 0) return error;
    if (edits.stackSize) icon->do_StackSize = *edits.stackSize;
    if (edits.position) {
        icon->do_CurrentX = edits.position->x;
        icon->do_CurrentY = edits.position->y;
    }
    if (edits.drawer) {
        if (int32_t error = EditDrawer(icons, list, icon, *edits.drawer); error != 0) return error;
    }
    // An unset option leaves the frame setting alone, while false is passed on as 0.
    if (edits.frameless)
        icons.IconControl(icon, ICONCTRLA_SetFrameless, *edits.frameless ? 1u : 0u, TAG_DONE);
    return 0;
}

// A drawer window outranks a default tool. With neither, the type stays unset and the image's own
// type stands.
AttributeEdits WithDefaultType(AttributeEdits edits) {
    if (!edits.type) {
        if (edits.drawer) {
            edits.type = WBDRAWER;
        } else if (edits.defaultTool && !edits.defaultTool->empty()) {
            edits.type = WBPROJECT;
        }
    }
    return edits;
}
