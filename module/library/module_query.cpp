// ModuleQuery: hands the module the icon library and tells what it offers.
#include "library/method_tags.h"
#include "library/methods.h"
#include "library/private_record.h"

namespace {

const char* const kFormatNames[] = {"PNG", nullptr};
const char* const kFormatDescriptions[] = {"Portable Network Graphics", nullptr};
const char kFormatName[] = "PNG";

/// The tags ModuleQuery answers; every other tag is passed over uncounted.
bool IsQueryTag(Tag tag) {
    // The range runs from 0x80440009 to 0x80440012. IMA_ErrorCause, 0x80440013, falls just outside
    // it, and the two Get tags, 0x80440020 and 0x80440021, are named one by one.
    return (tag >= IMA_FormatNames && tag <= IMA_Query12) || tag == IMA_GetReadMode ||
           tag == IMA_GetChunkLimit;
}

/// Carries out one query item; returns 0 or the error number.
int32_t AnswerQuery(ModuleBase* base, DiskObject* icon, const TagItem* item) {
    switch (item->ti_Tag) {
        case IMA_FormatNames:
            *reinterpret_cast<const char* const**>(item->ti_Data) = kFormatNames;
            return 0;
        case IMA_FormatDescriptions:
            *reinterpret_cast<const char* const**>(item->ti_Data) = kFormatDescriptions;
            return 0;
        case IMA_IconBase:
            // A null is refused before the store, so the pointer handed in earlier stays in place.
            if (item->ti_Data == 0) return ERROR_INVALID_RESIDENT_LIBRARY;
            base->IconBase = reinterpret_cast<Library*>(item->ti_Data);
            return 0;
        case IMA_IconIFace:
            if (item->ti_Data == 0) return ERROR_INVALID_RESIDENT_LIBRARY;
            base->IIcon = reinterpret_cast<IconIFace*>(item->ti_Data);
            return 0;
        case IMA_ChunkLimit:
            // Zero is a valid bound, so nothing is refused. DecodePngImage hands the bound to its
            // budget as a pass starts, so a change reaches later passes.
            base->chunkLimit = static_cast<uint32_t>(item->ti_Data);
            return 0;
        // The icon library's own questions: fixed answers, no setting behind them.
        case IMA_Query0E:
        case IMA_Query0F:
        case IMA_Query12:
            *reinterpret_cast<uint32_t*>(item->ti_Data) = 1;
            return 0;
        case IMA_Query10:
            *reinterpret_cast<uint32_t*>(item->ti_Data) = 0;
            return 0;
        case IMA_IconFormat:
            if (icon == nullptr) return ERROR_REQUIRED_ARG_MISSING;
            // A missing record and another module's record fail alike, and the caller's variable
            // is then left as it was.
            if (!IsOwnRecord(base, GetModulePrivate(base, icon))) return ERROR_OBJECT_WRONG_TYPE;
            *reinterpret_cast<const char**>(item->ti_Data) = kFormatName;
            return 0;
        case IMA_GetReadMode:
            if (item->ti_Data == 0) return ERROR_REQUIRED_ARG_MISSING;
            *reinterpret_cast<uint32_t*>(item->ti_Data) = base->readMode;
            return 0;
        case IMA_GetChunkLimit:
            if (item->ti_Data == 0) return ERROR_REQUIRED_ARG_MISSING;
            *reinterpret_cast<uint32_t*>(item->ti_Data) = base->chunkLimit;
            return 0;
        // ModuleQuery filters with IsQueryTag first, so no tag ends here now; one added there
        // without a case here would be counted as answered.
        default:
            return 0;
    }
}

}  // namespace

uint32_t ModuleQuery(TesselIFace* self, DiskObject* icon, const TagItem* tags) noexcept {
    ModuleBase* base = BaseOf(self);
    // This first walk takes in the whole list, so the error tags work even when they stand after
    // the query that fails.
    MethodTags args = ReadMethodTags(base, tags);
    uint32_t answered = 0;
    const TagItem* state = tags;
    while (const TagItem* item = base->IUtility->NextTagItem(&state)) {
        if (!IsQueryTag(item->ti_Tag)) continue;
        int32_t error = AnswerQuery(base, icon, item);
        if (error == 0) {
            ++answered;
        } else {
            ReportError(args, error);
            if (args.errorTag != nullptr) *args.errorTag = item;
        }
        // With either error tag given, the first failure ends the walk.
        if ((args.errorCode != nullptr && *args.errorCode != 0) ||
            (args.errorTag != nullptr && *args.errorTag != nullptr)) {
            break;
        }
    }
    // Items carried out before a failure stay in force and counted. For IMA_ChunkLimit 64, a null
    // IMA_IconBase, then IMA_GetReadMode with an address, the result is 1 when an error tag is
    // given and 2 when none is.
    return answered;
}
