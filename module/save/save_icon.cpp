// SaveIcon: the full save of both images with the attribute chunk, and the
// position-only rewrite.
#include "save/save_icon.h"

#include "format/attribute_chunk.h"
#include "format/icon_file.h"
#include "format/icon_limits.h"
#include "library/method_tags.h"
#include "library/private_record.h"
#include "save/encoder.h"
#include "save/position_rewrite.h"
#include "save/icon_replacement.h"

namespace {

/// What a saved icon file may do: be read, written and deleted, not run. A
/// new file gets these rights; an old file's are kept less its execute bits.
constexpr ReplaceRights kSavedIconRights = {FIBF_EXECUTE, FIBF_EXECUTE};
/// A newly made attribute chunk goes after the image data.
constexpr uint8_t kNewAttributeLocation = 0x0F;

bool OnlyPositionAsked(ModuleBase* base, const TagItem* saveTags) {
    if (saveTags == nullptr) return false;
    const TagItem* item = base->IUtility->FindTagItem(ICONPUTA_OnlyUpdatePosition, saveTags);
    return item != nullptr && item->ti_Data != 0;
}

/// Borrows one image (1 or 2) of the icon into the context.
void BorrowImage(ModuleBase* base, CodecContext* context, DiskObject* icon, int which) {
    IconIFace* iconLib = base->IIcon;
    uint8_t* pixels = nullptr;
    iconLib->IconControl(icon, which == 1 ? ICONCTRLA_GetImageData1 : ICONCTRLA_GetImageData2, &pixels,
                         TAG_DONE);
    context->pixels = pixels;
    context->notOwned |= NotOwnedPixels;
    if (context->bytesPerPixel == 4) return;

    uint8_t* palette = nullptr;
    uint32_t count = 0;
    int32_t transparent = -1;
    iconLib->IconControl(icon, which == 1 ? ICONCTRLA_GetPalette1 : ICONCTRLA_GetPalette2, &palette,
                         which == 1 ? ICONCTRLA_GetPaletteSize1 : ICONCTRLA_GetPaletteSize2, &count,
                         which == 1 ? ICONCTRLA_GetTransparentColor1 : ICONCTRLA_GetTransparentColor2,
                         &transparent, TAG_DONE);
    context->palette = palette;
    context->paletteCount = count;
    context->transparentIndex = transparent;
    context->notOwned |= NotOwnedPalette;
}

/// A file holds one attribute chunk: further "icOn" records of the chunk
/// list (from a file that had several) are dropped from it, their data given
/// back, so that neither this save nor a later one writes them.
void DropFurtherAttributeRecords(ModuleBase* base, CodecContext* context, ModulePrivate* record) {
    SavedChunk* first = FindAttributeChunk(context->chunks, context->chunkCount);
    uint32_t kept = 0;
    for (uint32_t i = 0; i < context->chunkCount; ++i) {
        SavedChunk* chunk = &context->chunks[i];
        bool further = chunk != first && IsAttributeChunk(*chunk);
        if (further) {
            if (chunk->data != nullptr) base->IIcon->FreeFree(context->freeList, chunk->data);
            continue;
        }
        if (kept != i) context->chunks[kept] = *chunk;
        ++kept;
    }
    context->chunkCount = kept;
    if (record != nullptr) record->chunkCount = kept;
}

/// Fills the attribute chunk's record with the icon's attributes, adding the
/// record when the chunks hold none. A private record is given the chunk
/// list back, so that it sees the new attributes. Returns 0 or 103.
int32_t BuildAttributeChunk(ModuleBase* base, CodecContext* context, DiskObject* icon,
                            ModulePrivate* record) {
    SavedChunk* chunk = FindAttributeChunk(context->chunks, context->chunkCount);
    if (chunk == nullptr) {
        SavedChunk fresh = ChunkRecord(ICON_ATTRIBUTE_CHUNK, nullptr, 0, kNewAttributeLocation);
        bool appended = AppendSavedChunks(context, &fresh, 1);
        if (record != nullptr) {
            record->chunks = context->chunks;
            record->chunkCount = context->chunkCount;
        }
        if (!appended) return ERROR_NO_FREE_STORE;
        chunk = &context->chunks[context->chunkCount - 1];
    }

    uint32_t frameless = 0;
    base->IIcon->IconControl(icon, ICONCTRLA_GetFrameless, &frameless, TAG_DONE);
    uint32_t size = AttributeChunkSize(icon, frameless != 0);
    if (chunk->size < size || chunk->data == nullptr) {
        if (chunk->data != nullptr) base->IIcon->FreeFree(context->freeList, chunk->data);
        chunk->data = nullptr;
        chunk->size = 0;
        auto* data = static_cast<uint8_t*>(base->IIcon->FreeAlloc(context->freeList, size, MEMF_SHARED));
        if (data == nullptr) return ERROR_NO_FREE_STORE;
        chunk->data = data;
    }
    chunk->size = size;
    WriteAttributeChunk(icon, frameless != 0, chunk->data);
    return 0;
}

/// Encodes one image into the replacement's open file, which stands at
/// *position: at its start once the replacement begins, then where the
/// last stream ended.
int32_t EncodeInto(CodecContext* context, BPTR file, uint32_t* position) {
    context->file = file;
    context->notOwned |= NotOwnedFile;
    return EncodePngImageHere(context, position);
}

/// What a load of the file would refuse is never written: the attributes
/// are measured as a load counts them before anything is built or opened.
int32_t RefusedAttributes(const DiskObject* icon, FailureCause* cause) {
    LimitExcess excess = AttributeExcess(MeasureIconAttributes(icon));
    if (!excess.Exceeded()) return 0;
    NoteLimitCause(cause, "", excess, "");
    return ERROR_OBJECT_TOO_LARGE;
}

/// The encoded size is known only once written: the bytes in the temporary
/// file so far, checked before it can take the icon file's place.
int32_t RefusedFileSize(uint32_t written, FailureCause* cause) {
    LimitExcess excess = FileExcess(written);
    if (!excess.Exceeded()) return 0;
    NoteLimitCause(cause, "", excess, "the icon file would be at least");
    return ERROR_OBJECT_TOO_LARGE;
}

/// Why the replacement of the icon file was refused, where the platform's
/// number stands for a refusal of its own: what the name stands for
/// cannot be replaced. Other numbers are the file system's.
void NoteReplacementRefusal(FailureCause* cause, int32_t error) {
    if (error == ERROR_OBJECT_WRONG_TYPE) NoteCause(cause, "not an ordinary file");
    if (error == ERROR_WRITE_PROTECTED)
        NoteCause(cause, "the icon file's protection does not let it be written");
}

/// Encodes both images into the open file. Returns 0 or an error number.
int32_t EncodeIcon(ModuleBase* base, CodecContext* context, DiskObject* icon, BPTR file) {
    uint32_t position = 0;
    if (int32_t error = EncodeInto(context, file, &position); error != 0) return error;
    if (int32_t error = RefusedFileSize(position, context->cause); error != 0) return error;

    uint32_t width = context->width;
    uint32_t height = context->height;
    ReleaseImage(context);  // the second stream carries no kept chunks

    uint32_t hasImage2 = 0;
    base->IIcon->IconControl(icon, ICONCTRLA_HasRealImage2, &hasImage2, TAG_DONE);
    if (hasImage2 == 0) return 0;
    context->width = width;
    context->height = height;
    BorrowImage(base, context, icon, 2);
    bool complete =
        context->pixels != nullptr &&
        (context->bytesPerPixel == 4 || (context->palette != nullptr && context->paletteCount != 0));
    if (!complete) return 0;  // the file holds the first image alone
    if (int32_t error = EncodeInto(context, file, &position); error != 0) return error;
    return RefusedFileSize(position, context->cause);
}

/// The full save. The new file is written beside the icon file and takes
/// its place only when complete, so a failure leaves any icon file that was
/// there as it was. Returns 0 or an error number.
int32_t SaveWholeIcon(ModuleBase* base, const char* iconFile, DiskObject* icon, FreeList* freeList,
                      FailureCause* cause) {
    if (int32_t error = RefusedAttributes(icon, cause); error != 0) return error;
    ModulePrivate* record = GetModulePrivate(base, icon);
    if (!IsOwnRecord(base, record)) record = nullptr;

    CodecContext* context = NewCodecContext(base);
    if (context == nullptr) return ERROR_NO_FREE_STORE;
    context->freeList = freeList;
    context->cause = cause;

    uint32_t format = 0;
    uint32_t width = 0;
    uint32_t height = 0;
    base->IIcon->IconControl(icon, ICONCTRLA_GetImageDataFormat, &format, ICONCTRLA_GetWidth, &width,
                             ICONCTRLA_GetHeight, &height, TAG_DONE);
    context->bytesPerPixel = format == IDFMT_DIRECTMAPPED ? 4 : 1;
    context->width = width;
    context->height = height;
    BorrowImage(base, context, icon, 1);
    // Nothing to encode from: refused before the icon or its file is touched.
    if (context->pixels == nullptr || (context->bytesPerPixel == 1 && context->palette == nullptr)) {
        DisposeCodecContext(base, context);
        NoteCause(cause, "the icon has no image to save");
        return ERROR_OBJECT_WRONG_TYPE;
    }

    if (record != nullptr) {
        context->chunks = record->chunks;
        context->chunkCount = record->chunkCount;
        context->notOwned |= NotOwnedChunks;
    }
    int32_t error = BuildAttributeChunk(base, context, icon, record);
    if (error == 0) DropFurtherAttributeRecords(base, context, record);
    FileReplacement replacement = {};
    if (error == 0) {
        error = BeginIconReplacement(base, iconFile, kSavedIconRights, &replacement);
        NoteReplacementRefusal(cause, error);
    }
    if (error == 0) error = EncodeIcon(base, context, icon, replacement.file);
    DisposeCodecContext(base, context);
    if (error != 0) {
        AbandonIconReplacement(base, &replacement);
        return error;
    }
    return CommitIconReplacement(base, &replacement);
}

}  // namespace

int32_t SaveIcon(TesselIFace* self, const char* name, DiskObject* icon, const TagItem* tags) noexcept {
    ModuleBase* base = BaseOf(self);
    MethodTags args = ReadMethodTags(base, tags);
    StartCause(args);
    if (name == nullptr || icon == nullptr || args.freeList == nullptr) {
        ReportError(args, ERROR_REQUIRED_ARG_MISSING);
        return 0;
    }
    FailureCause cause;
    ClearCause(&cause);
    if (args.saveFormat != nullptr && base->IUtility->Stricmp(args.saveFormat, "PNG") != 0) {
        NoteCause(&cause, "this module saves PNG icons, not %s", args.saveFormat);
        ReportError(args, ERROR_ACTION_NOT_KNOWN);
        ReportCause(args, cause);
        return 0;
    }
    char* nameCopy = nullptr;
    const char* iconFile = FormIconFileName(base, name, &nameCopy);
    if (iconFile == nullptr) {
        ReportError(args, ERROR_NO_FREE_STORE);
        return 0;
    }

    int32_t error = kRewriteGaveUp;
    if (OnlyPositionAsked(base, args.saveTags)) error = RewriteIconPosition(base, iconFile, icon, &cause);
    if (error == kRewriteGaveUp) error = SaveWholeIcon(base, iconFile, icon, args.freeList, &cause);
    if (nameCopy != nullptr) base->IExec->FreeVec(nameCopy);
    if (error != 0) {
        ReportError(args, error);
        ReportCause(args, cause);
        return 0;
    }
    return 1;
}
