// The methods of the main interface, as the vector table holds them.
#pragma once

#include "library/method_tags.h"
#include "load/load_icon.h"
#include "save/save_icon.h"

// Returns how many query items were answered, not a status; 0 may mean a failure or a list without
// query items, and IMA_ErrorCode tells which.
uint32_t ModuleQuery(TesselIFace* self, DiskObject* icon, const TagItem* tags) noexcept;
// Returns 1 on success and 0 on failure. Like the next two methods it needs IMA_FreeList and
// reports ERROR_REQUIRED_ARG_MISSING without it.
int32_t AttachPrivate(TesselIFace* self, DiskObject* icon, const TagItem* tags) noexcept;
// Has no result, so a failure shows only through IMA_ErrorCode.
void DetachPrivate(TesselIFace* self, DiskObject* icon, const TagItem* tags) noexcept;
// The copy is returned without being set on an icon; its blocks belong to the list given in
// IMA_FreeList.
ModulePrivate* DuplicatePrivate(TesselIFace* self, DiskObject* icon, const TagItem* tags) noexcept;
uint32_t ReservedMethod(TesselIFace* self, uint32_t a, uint32_t b, const TagItem* tags) noexcept;

// Twins with the tag items inline.
uint32_t ModuleQueryTags(TesselIFace* self, DiskObject* icon, ...) noexcept;
DiskObject* LoadIconTags(TesselIFace* self, const char* name, DiskObject* icon, ...) noexcept;
int32_t SaveIconTags(TesselIFace* self, const char* name, DiskObject* icon, ...) noexcept;
int32_t AttachPrivateTags(TesselIFace* self, DiskObject* icon, ...) noexcept;
void DetachPrivateTags(TesselIFace* self, DiskObject* icon, ...) noexcept;
ModulePrivate* DuplicatePrivateTags(TesselIFace* self, DiskObject* icon, ...) noexcept;
uint32_t ReservedMethodTags(TesselIFace* self, uint32_t a, uint32_t b, ...) noexcept;

// Lifecycle.
Library* LibInit(Library* base, BPTR segList, ExecIFace* exec) noexcept;
Library* LibOpen(LibraryManagerInterface* self, uint32_t version) noexcept;
BPTR LibClose(LibraryManagerInterface* self) noexcept;
BPTR LibExpunge(LibraryManagerInterface* self) noexcept;
uint32_t InterfaceObtain(Interface* self) noexcept;
uint32_t InterfaceRelease(Interface* self) noexcept;
