// SaveIcon: not yet able to write icons.
#include "method_tags.h"
#include "methods.h"

int32_t SaveIcon(TesselIFace* self, const char* name, DiskObject* icon,
                 const TagItem* tags) noexcept {
    MethodTags args = ReadMethodTags(BaseOf(self), tags);
    if (name == nullptr || icon == nullptr || args.freeList == nullptr) {
        ReportError(args, ERROR_REQUIRED_ARG_MISSING);
        return 0;
    }
    ReportError(args, ERROR_NOT_IMPLEMENTED);
    return 0;
}
