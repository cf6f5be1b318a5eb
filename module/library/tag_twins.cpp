// The twins: gather the inline tag items into tag arrays and call the method.
#include <cstdarg>

#include "library/methods.h"

namespace {

// Slots in one stack chunk: 15 for items and the last for the link to the next chunk. Each further
// chunk costs one more level of recursion.
constexpr int kChunkItems = 16;

/// Calls back with a tag list built from the variable arguments. Items are
/// gathered in chunks on the stack; a full chunk continues in the next one
/// through TAG_MORE, so a list of any length needs no allocation.
template <typename Invoke>
auto GatherTags(va_list* args, TagItem* link, TagItem* head, Invoke& invoke) -> decltype(invoke(head)) {
    // Lives in this call's frame, so the method must run while the whole chain of calls is still
    // active. That is why the recursion ends by calling invoke instead of returning the finished
    // list.
    TagItem chunk[kChunkItems];
    if (head == nullptr) head = chunk;
    // The previous chunk left its last item as TAG_MORE without data; this completes the link.
    if (link != nullptr) link->ti_Data = reinterpret_cast<uintptr_t>(chunk);
    // With 20 items before TAG_DONE, the first 15 fill slots 0 to 14, slot 15 becomes the link,
    // and the next chunk takes the other 5 with TAG_DONE in its slot 5.
    for (int i = 0; i < kChunkItems - 1; ++i) {
        chunk[i].ti_Tag = va_arg(*args, Tag);
        if (chunk[i].ti_Tag == TAG_DONE) {
            // TAG_DONE has no value after it in the arguments, so none is fetched; reading one
            // would run past their end.
            chunk[i].ti_Data = 0;
            return invoke(head);
        }
        // Read at pointer width, so a caller has to pass numbers that wide, not a plain int where
        // the two differ.
        chunk[i].ti_Data = va_arg(*args, uintptr_t);
        if (chunk[i].ti_Tag == TAG_MORE) return invoke(head);  // the walk follows that list
    }
    chunk[kChunkItems - 1].ti_Tag = TAG_MORE;
    // The argument list is passed by pointer, so the next level goes on exactly where this one
    // stopped.
    return GatherTags(args, &chunk[kChunkItems - 1], head, invoke);
}

}  // namespace

uint32_t ModuleQueryTags(TesselIFace* self, DiskObject* icon, ...) noexcept {
    va_list args;
    va_start(args, icon);
    // Calls through the interface's own vector, as a direct caller would, so a twin and its method
    // cannot differ in which function runs. Capturing by reference is fine because invoke is used
    // only before this function returns.
    auto invoke = [&](TagItem* tags) { return self->ModuleQuery(self, icon, tags); };
    uint32_t result = GatherTags(&args, nullptr, nullptr, invoke);
    va_end(args);
    return result;
}

DiskObject* LoadIconTags(TesselIFace* self, const char* name, DiskObject* icon, ...) noexcept {
    va_list args;
    va_start(args, icon);
    auto invoke = [&](TagItem* tags) { return self->LoadIcon(self, name, icon, tags); };
    DiskObject* result = GatherTags(&args, nullptr, nullptr, invoke);
    va_end(args);
    return result;
}

int32_t SaveIconTags(TesselIFace* self, const char* name, DiskObject* icon, ...) noexcept {
    va_list args;
    va_start(args, icon);
    auto invoke = [&](TagItem* tags) { return self->SaveIcon(self, name, icon, tags); };
    int32_t result = GatherTags(&args, nullptr, nullptr, invoke);
    va_end(args);
    return result;
}

int32_t AttachPrivateTags(TesselIFace* self, DiskObject* icon, ...) noexcept {
    va_list args;
    va_start(args, icon);
    auto invoke = [&](TagItem* tags) { return self->AttachPrivate(self, icon, tags); };
    int32_t result = GatherTags(&args, nullptr, nullptr, invoke);
    va_end(args);
    return result;
}

void DetachPrivateTags(TesselIFace* self, DiskObject* icon, ...) noexcept {
    va_list args;
    va_start(args, icon);
    auto invoke = [&](TagItem* tags) {
        self->DetachPrivate(self, icon, tags);
        // A placeholder that the twin drops, since DetachPrivate has no result to pass on.
        return 0;
    };
    GatherTags(&args, nullptr, nullptr, invoke);
    va_end(args);
}

ModulePrivate* DuplicatePrivateTags(TesselIFace* self, DiskObject* icon, ...) noexcept {
    va_list args;
    va_start(args, icon);
    auto invoke = [&](TagItem* tags) { return self->DuplicatePrivate(self, icon, tags); };
    ModulePrivate* result = GatherTags(&args, nullptr, nullptr, invoke);
    va_end(args);
    return result;
}

uint32_t ReservedMethodTags(TesselIFace* self, uint32_t a, uint32_t b, ...) noexcept {
    va_list args;
    // Starts after b, the last named parameter here, where the other twins start after icon.
    va_start(args, b);
    auto invoke = [&](TagItem* tags) { return self->ReservedMethod(self, a, b, tags); };
    uint32_t result = GatherTags(&args, nullptr, nullptr, invoke);
    va_end(args);
    return result;
}

// Leaves the tag list unread, so a given IMA_ErrorCode is not written either.
uint32_t ReservedMethod(TesselIFace*, uint32_t, uint32_t, const TagItem*) noexcept { return 0; }
