// LoadIcon: an icon record, its images and its kept chunks from a PNG icon
// file; or, with no record, only whether a file is a PNG file.
#include "load/load_icon.h"

#include <cstring>

#include "format/attribute_chunk.h"
#include "format/icon_file.h"
#include "format/icon_types.h"
#include "library/method_tags.h"
#include "library/private_record.h"
#include "load/decoders.h"
#include "load/layout_chunks.h"
#include "load/planar_image.h"

namespace {

const char kFormatName[] = "PNG";
constexpr int32_t kDefaultStackSize = 4096;

/// What one load holds for the length of the call.
struct Load {
    ModuleBase* base;
    DiskObject* icon;
    FreeList* freeList;
    CodecContext* context;  // on LoadIcon's stack
    const char* fileName;
    char* fileNameCopy;  // general allocator, when the name with the suffix is long
    ModulePrivate* record;
    KeptPens pens;  // the first image's, when the selected image is its inversion
    FailureCause* cause;
};

int32_t TestMode(ModuleBase* base, const char* name, const MethodTags& args, FailureCause* cause) {
    DOSIFace* dos = base->IDOS;
    BPTR file = dos->Open(name, MODE_OLDFILE);
    if (file == 0) {
        int32_t error = dos->IoErr();
        return error != 0 ? error : ERROR_OBJECT_NOT_FOUND;
    }
    uint8_t signature[kPngSignatureSize];
    int32_t got = dos->Read(file, signature, kPngSignatureSize);
    dos->Close(file);
    if (got != static_cast<int32_t>(kPngSignatureSize) || !IsPngSignature(signature, kPngSignatureSize)) {
        NoteCause(cause, "not a PNG file");
        return ERROR_OBJECT_WRONG_TYPE;
    }
    if (args.formatFound != nullptr) *args.formatFound = kFormatName;
    return 0;
}

void SetStartValues(DiskObject* icon) {
    *icon = DiskObject{};
    icon->do_Magic = WB_DISKMAGIC;
    icon->do_Version = WB_DISKVERSION;
    icon->do_Gadget.Flags = GFLG_GADGIMAGE;
    icon->do_Gadget.Activation = 1;
    icon->do_Gadget.GadgetType = 1;
    icon->do_Gadget.UserData = 1;
    icon->do_CurrentX = NO_ICON_POSITION;
    icon->do_CurrentY = NO_ICON_POSITION;
    icon->do_StackSize = kDefaultStackSize;
}

int32_t Decode(Load* load, uint32_t* imagePos) {
    if (load->base->readMode == READMODE_CUSTOM) {
        return DecodePngImageCustom(load->context, load->fileName, imagePos);
    }
    return DecodePngImage(load->context, load->fileName, imagePos);
}

uint8_t TypeByDrawer(const Load* load, bool directory, const char* lastPart) {
    if (directory) {
        return load->base->IUtility->Stricmp(lastPart, "Trashcan") == 0 ? WBGARBAGE : WBDRAWER;
    }
    return load->icon->do_DefaultTool != nullptr ? WBPROJECT : WBTOOL;
}

/// The type of an icon whose chunk gave none, from the object it belongs to.
int32_t DeriveType(Load* load, uint8_t* type, const char* objectName) {
    DOSIFace* dos = load->base->IDOS;
    const char* lastPart = dos->FilePart(objectName);
    if (load->base->IUtility->Stricmp(lastPart, "Disk") == 0) {
        *type = WBDISK;
        return 0;
    }
    BPTR lock = dos->Lock(objectName, SHARED_LOCK);
    if (lock == 0) {
        // Nothing to look at: a drawer window in the chunk says drawer.
        *type = TypeByDrawer(load, load->icon->do_DrawerData != nullptr, lastPart);
        return 0;
    }
    auto* fib = static_cast<FileInfoBlock*>(dos->AllocDosObject(DOS_FIB, nullptr));
    if (fib == nullptr) {
        dos->UnLock(lock);
        return ERROR_NO_FREE_STORE;
    }
    int32_t error = 0;
    if (!dos->Examine(lock, fib)) {
        error = dos->IoErr();
        if (error == 0) error = ERROR_INVALID_LOCK;
    } else {
        int32_t entry = fib->fib_DirEntryType;
        *type = TypeByDrawer(load, entry >= 0 && entry != ST_SOFTLINK, lastPart);
    }
    dos->FreeDosObject(DOS_FIB, fib);
    dos->UnLock(lock);
    return error;
}

int32_t DeriveType(Load* load) {
    // The object's name is the icon file's name without its ".info".
    size_t length = std::strlen(load->fileName) - kIconSuffixLength;
    auto* objectName =
        static_cast<char*>(load->base->IExec->AllocVec(static_cast<uint32_t>(length + 1), MEMF_ANY));
    if (objectName == nullptr) return ERROR_NO_FREE_STORE;
    std::memcpy(objectName, load->fileName, length);
    objectName[length] = '\0';
    uint8_t type = 0;
    int32_t error = DeriveType(load, &type, objectName);
    load->base->IExec->FreeVec(objectName);
    if (error == 0) load->icon->do_Type = type;
    return error;
}

int32_t FixUpType(Load* load) {
    DiskObject* icon = load->icon;
    IconIFace* icons = load->base->IIcon;
    if (HasDrawerWindow(icon->do_Type) && icon->do_DrawerData == nullptr) {
        auto* drawer = static_cast<DrawerData*>(
            icons->FreeAlloc(load->freeList, sizeof(DrawerData), MEMF_SHARED | MEMF_CLEAR));
        if (drawer == nullptr) return ERROR_NO_FREE_STORE;
        PutDrawerBox(&drawer->dd_NewWindow, kDefaultDrawerBox);
        icon->do_DrawerData = drawer;
    }
    if (KeepsDefaultTool(icon->do_Type) && icon->do_DefaultTool != nullptr &&
        icon->do_DefaultTool[0] == '\0') {
        icon->do_DefaultTool = nullptr;  // its bytes lie in the icon's string block, kept on its list
    }
    return 0;
}

/// Hands the context's image to the icon library as image 1 or 2; the blocks
/// are the icon's from now on.
void HandOverImage(Load* load, int which) {
    CodecContext* context = load->context;
    IconIFace* icons = load->base->IIcon;
    bool mapped = context->bytesPerPixel == 1;
    if (which == 1) {
        // One call for the form, the size, the image and its palette: each
        // call looks the icon up anew.
        uint32_t format = mapped ? IDFMT_PALETTEMAPPED : IDFMT_DIRECTMAPPED;
        if (mapped) {
            icons->IconControl(load->icon, ICONCTRLA_SetImageDataFormat, format, ICONCTRLA_SetWidth,
                               context->width, ICONCTRLA_SetHeight, context->height, ICONCTRLA_SetImageData1,
                               context->pixels, ICONCTRLA_SetPalette1, context->palette,
                               ICONCTRLA_SetPaletteSize1, context->paletteCount,
                               ICONCTRLA_SetTransparentColor1, context->transparentIndex, TAG_DONE);
        } else {
            icons->IconControl(load->icon, ICONCTRLA_SetImageDataFormat, format, ICONCTRLA_SetWidth,
                               context->width, ICONCTRLA_SetHeight, context->height, ICONCTRLA_SetImageData1,
                               context->pixels, TAG_DONE);
        }
    } else {
        icons->IconControl(load->icon, ICONCTRLA_SetImageData2, context->pixels, TAG_DONE);
        if (mapped) {
            icons->IconControl(load->icon, ICONCTRLA_SetPalette2, context->palette, ICONCTRLA_SetPaletteSize2,
                               context->paletteCount, ICONCTRLA_SetTransparentColor2,
                               context->transparentIndex, TAG_DONE);
        }
    }
    context->notOwned |= NotOwnedPixels;
    if (mapped) context->notOwned |= NotOwnedPalette;
}

int32_t LoadFirstImage(Load* load, uint32_t* imagePos) {
    CodecContext* context = load->context;
    DiskObject* icon = load->icon;

    // Its planar image and, for an icon of one image, the inverted one.
    context->planarWanted = 2;
    // The private record is carved from the pixels' block: it is freed with
    // the image when the load fails before handing the image over, and
    // stays on the icon's list with it after.
    context->recordWanted = true;
    int32_t decoded = Decode(load, imagePos);
    context->recordWanted = false;
    if (decoded != 0) return decoded;
    // The kept chunks are the icon's from here on: in the form of its image.
    AdaptLayoutChunks(context);

    load->record = reinterpret_cast<ModulePrivate*>(context->recordRoom);
    context->recordRoom = nullptr;
    if (load->record == nullptr) return ERROR_NO_FREE_STORE;
    load->record->owner = nullptr;  // set once the whole load has succeeded
    load->record->chunks = context->chunks;
    load->record->chunkCount = context->chunkCount;
    context->notOwned |= NotOwnedChunks;

    if (const SavedChunk* attributes = FindAttributeChunk(context->chunks, context->chunkCount);
        attributes != nullptr) {
        int32_t error =
            ApplyAttributeChunk(load->base, icon, load->freeList, attributes->data, attributes->size);
        if (error == ERROR_OBJECT_TOO_LARGE) {
            NoteLimitCause(load->cause, "its icOn chunk holds ",
                           AttributeExcess(MeasureAttributeChunk(attributes->data, attributes->size)), "");
        }
        if (error != 0) return error;
    }
    if (icon->do_Type == 0) {
        if (int32_t error = DeriveType(load); error != 0) return error;
    }
    if (int32_t error = FixUpType(load); error != 0) return error;

    // With nothing after the first datastream, the selected image will be
    // this one inverted: keep the pens for it.
    bool invertLater = context->fileSize <= *imagePos;
    if (!BuildPlanarImage(context, &icon->do_Gadget.GadgetRender, false,
                          invertLater ? &load->pens : nullptr)) {
        return ERROR_NO_FREE_STORE;
    }
    icon->do_Gadget.Width = static_cast<uint16_t>(context->width);
    icon->do_Gadget.Height = static_cast<uint16_t>(context->height);
    icon->do_Gadget.Flags |= GFLG_GADGHBOX;
    HandOverImage(load, 1);
    return 0;
}

void UseSelectedImage(Load* load) {
    Gadget& gadget = load->icon->do_Gadget;
    gadget.Flags = static_cast<uint16_t>((gadget.Flags & ~GFLG_GADGHBOX) | GFLG_GADGHIMAGE);
}

/// The selected image: the file's second datastream when it decodes to an
/// image of the first one's size and class, else none; with nothing after
/// the first datastream, the normal image with inverted pens. Only a planar
/// image of a used second datastream that cannot be built fails the load.
int32_t LoadSelectedImage(Load* load, uint32_t imagePos) {
    CodecContext* context = load->context;
    if (context->fileSize <= imagePos) {
        if (BuildInvertedPlanarImage(context, &load->pens, &load->icon->do_Gadget.SelectRender)) {
            UseSelectedImage(load);
        }
        return 0;
    }
    int32_t firstBytesPerPixel = context->bytesPerPixel;
    uint32_t firstWidth = context->width;
    uint32_t firstHeight = context->height;
    ReleaseImage(context);
    context->planarWanted = 1;
    if (Decode(load, &imagePos) != 0) {
        ClearCause(load->cause);  // no fault of the icon's: it has no selected image of its own
        return 0;
    }
    if (context->bytesPerPixel != firstBytesPerPixel || context->width != firstWidth ||
        context->height != firstHeight) {
        return 0;
    }
    if (!BuildPlanarImage(context, &load->icon->do_Gadget.SelectRender, false)) {
        return ERROR_NO_FREE_STORE;
    }
    UseSelectedImage(load);
    HandOverImage(load, 2);
    return 0;
}

int32_t LoadIconFile(Load* load, const char* name) {
    load->context->freeList = load->freeList;
    load->context->cause = load->cause;
    SetStartValues(load->icon);
    // Most names with the suffix fit here, sparing an allocation per load.
    char nameRoom[256];
    load->fileName = FormIconFileName(load->base, name, &load->fileNameCopy, nameRoom, sizeof(nameRoom));
    if (load->fileName == nullptr) return ERROR_NO_FREE_STORE;

    uint32_t imagePos = 0;
    if (int32_t error = LoadFirstImage(load, &imagePos); error != 0) return error;
    return LoadSelectedImage(load, imagePos);
}

}  // namespace

DiskObject* LoadIcon(TesselIFace* self, const char* name, DiskObject* icon, const TagItem* tags) noexcept {
    ModuleBase* base = BaseOf(self);
    MethodTags args = ReadMethodTags(base, tags);
    StartCause(args);
    if (name == nullptr || args.freeList == nullptr) {
        ReportError(args, ERROR_REQUIRED_ARG_MISSING);
        return nullptr;
    }
    FailureCause cause;
    ClearCause(&cause);
    if (icon == nullptr) {
        ReportError(args, TestMode(base, name, args, &cause));
        ReportCause(args, cause);
        return nullptr;
    }

    CodecContext context;
    StartCodecContext(base, &context);
    Load load{base, icon, args.freeList, &context, nullptr, nullptr, nullptr, {}, &cause};
    int32_t error = LoadIconFile(&load, name);
    if (load.fileNameCopy != nullptr) base->IExec->FreeVec(load.fileNameCopy);
    FinishCodecContext(&context);
    if (error != 0) {
        // What was handed over stays on the icon's list, the record (in the
        // pixels' block) with it.
        ReportError(args, error);
        ReportCause(args, cause);
        return nullptr;
    }
    load.record->owner = base;
    SetModulePrivate(base, icon, load.record);
    if (args.formatFound != nullptr) *args.formatFound = kFormatName;
    return icon;
}
