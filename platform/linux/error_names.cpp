/*
 * Translates platform error numbers into short English phrases for messages. It is a single switch
 * without state, so it can be called from any thread.
 */
#include "platform/types.h"

// Each result is a string literal: it is never null, stays valid for the whole run and must not be
// freed. For example, 212 gives "object wrong type".
const char* tessel::DosErrorName(int32_t code) {
    switch (code) {
        // Zero is no ERROR_ constant but means success, so it gets its own text instead of falling
        // through to the unknown case.
        case 0:
            return "no error";
        case ERROR_NO_FREE_STORE:
            return "not enough memory available";
        case ERROR_BAD_TEMPLATE:
            return "bad template";
        case ERROR_BAD_NUMBER:
            return "bad number";
        case ERROR_REQUIRED_ARG_MISSING:
            return "required argument missing";
        case ERROR_KEY_NEEDS_ARG:
            return "value after keyword missing";
        case ERROR_TOO_MANY_ARGS:
            return "wrong number of arguments";
        case ERROR_UNMATCHED_QUOTES:
            return "unmatched quotes";
        case ERROR_LINE_TOO_LONG:
            return "argument line invalid or too long";
        case ERROR_INVALID_RESIDENT_LIBRARY:
            return "invalid resident library";
        case ERROR_OBJECT_IN_USE:
            return "object in use";
        case ERROR_OBJECT_EXISTS:
            return "object already exists";
        case ERROR_DIR_NOT_FOUND:
            return "directory not found";
        case ERROR_OBJECT_NOT_FOUND:
            return "object not found";
        case ERROR_OBJECT_TOO_LARGE:
            return "object too large";
        case ERROR_ACTION_NOT_KNOWN:
            return "action not known";
        case ERROR_INVALID_COMPONENT_NAME:
            return "invalid component name";
        case ERROR_INVALID_LOCK:
            return "invalid lock";
        case ERROR_OBJECT_WRONG_TYPE:
            return "object wrong type";
        // This one (214) concerns the whole disk; 223 below is about a single protected file.
        case ERROR_DISK_WRITE_PROTECTED:
            return "disk is write protected";
        case ERROR_RENAME_ACROSS_DEVICES:
            return "rename across devices attempted";
        case ERROR_DIRECTORY_NOT_EMPTY:
            return "directory not empty";
        case ERROR_TOO_MANY_LEVELS:
            return "too many levels";
        case ERROR_SEEK_ERROR:
            return "seek error";
        case ERROR_DISK_FULL:
            return "disk is full";
        case ERROR_DELETE_PROTECTED:
            return "file is protected from deletion";
        case ERROR_WRITE_PROTECTED:
            return "file is write protected";
        case ERROR_READ_PROTECTED:
            return "file is read protected";
        case ERROR_NOT_A_DOS_DISK:
            return "not a valid DOS disk";
        case ERROR_NO_MORE_ENTRIES:
            return "no more entries in directory";
        case ERROR_IS_SOFT_LINK:
            return "object is soft linked";
        case ERROR_NOT_IMPLEMENTED:
            return "function not implemented";
        // Every ERROR_ constant in types.h has a case above. The switch is over a plain integer,
        // not an enum, so the compiler will not point out a newly added constant without one; it
        // would land here. The number itself is not in the text, so a caller who wants it shown
        // must print it separately.
        default:
            return "unknown error";
    }
}
