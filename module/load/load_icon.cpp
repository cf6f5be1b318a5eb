// LoadIcon: not yet able to read icons.
#include "method_tags.h"
#include "methods.h"

DiskObject* LoadIcon(TesselIFace* self, const char* name, DiskObject* icon,
                     const TagItem* tags) noexcept {
    MethodTags args = ReadMethodTags(BaseOf(self), tags);
    if (name == nullptr || args.freeList == nullptr) {
        ReportError(args, ERROR_REQUIRED_ARG_MISSING);
        return nullptr;
    }
    (void)icon;
    ReportError(args, ERROR_NOT_IMPLEMENTED);
    return nullptr;
}
