/*
 * Finds a module's shared object, has the exec build and open a library from its descriptor, and
 * passes icon loads and saves to the module's main interface. The dlopen handle travels as the
 * library's segment list: Load gives it to CreateLibrary, and it comes back through UnloadSegList,
 * which closes it and sets codeUnloaded_. A non-null main_ is what counts as loaded, so LoadIcon
 * and SaveIcon refuse until Load has fetched the interface. Unload undoes these steps in reverse
 * order.
 */
#include "iconhost/icon_host.h"

#include <dlfcn.h>

#include <cstdlib>

#include "shared_object_check.h"

std::string tessel::DefaultModuleDirectory() {
    // A variable that is set but empty counts as unset.
    if (const char* dir = std::getenv("TESSEL_MODULE_DIR"); dir != nullptr && *dir != '\0') {
        return dir;
    }
    // Found from where the host code itself was loaded, so that an
    // installation works wherever it was put: the modules lie in
    // tessel/modules beside the host library.
    Dl_info self{};
    // dladdr names the object that holds this function's own address; if that fails, the path is
    // relative to the working directory.
    if (dladdr(reinterpret_cast<void*>(&tessel::DefaultModuleDirectory), &self) == 0 ||
        self.dli_fname == nullptr) {
        return "tessel/modules";
    }
    std::string file = self.dli_fname;
    size_t slash = file.rfind('/');
    // "/opt/a/lib/libhost.so" gives "/opt/a/lib/tessel/modules"; a bare "libhost.so" gives
    // "./tessel/modules".
    return (slash == std::string::npos ? std::string(".") : file.substr(0, slash)) + "/tessel/modules";
}

// icons_ reads ownIcons_, so ownIcons_ must stay declared before it in the class.
IconHost::IconHost(LinuxExec* exec, IconLibrary* icons)
    : exec_(exec),
      ownIcons_(icons ? nullptr : std::make_unique<IconLibrary>()),
      icons_(icons ? icons : ownIcons_.get()) {
    iconBase_ = exec_->AddSystemLibrary("icon.library", 53, icons_);
    exec_->SetSegListUnloader(&IconHost::UnloadSegList, this);
}

IconHost::~IconHost() {
    // Unload needs the unloader still registered to get the handle closed; only then is it
    // cleared, so that the exec keeps no pointer to a destroyed host.
    Unload();
    exec_->SetSegListUnloader(nullptr, nullptr);
}

void IconHost::UnloadSegList(BPTR segList, void* self) {
    dlclose(reinterpret_cast<void*>(segList));
    static_cast<IconHost*>(self)->codeUnloaded_ = true;
}

bool IconHost::Load(const std::string& name, const std::string& directory) {
    if (Loaded()) {
        error_ = "a module is loaded already";
        return false;
    }
    // The name becomes part of a path, so "../x", "a/b" and ".x" are refused; the empty test comes
    // first because name[0] is read last.
    if (name.empty() || name.find('/') != std::string::npos || name[0] == '.') {
        error_ = "not a module name: " + name;
        return false;
    }
    std::string path = (directory.empty() ? DefaultModuleDirectory() : directory) + "/" + name + ".so";
    // Checked before dlopen, which already runs the object's initialisers.
    if (std::string problem = SharedObjectProblem(path); !problem.empty()) {
        error_ = "cannot load " + path + ": " + problem;
        return false;
    }
    // RTLD_NOW makes an unresolved symbol fail here and not at a later call; RTLD_LOCAL keeps the
    // module's symbols out of other objects' lookups.
    void* code = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (code == nullptr) {
        const char* why = dlerror();
        error_ = "cannot load " + path + ": " + (why ? why : "unknown error");
        return false;
    }
    auto entry = reinterpret_cast<const LibraryDescriptor* (*)()>(dlsym(code, LIBRARY_DESCRIPTOR_SYMBOL));
    const LibraryDescriptor* descriptor = entry ? entry() : nullptr;
    if (descriptor == nullptr || descriptor->name == nullptr || name != descriptor->name) {
        dlclose(code);
        error_ = path + " is not the module " + name;
        return false;
    }
    // Reset before the handle is passed on: once CreateLibrary succeeds, closing it is left to
    // UnloadSegList.
    codeUnloaded_ = false;
    Library* created = exec_->CreateLibrary(descriptor, reinterpret_cast<BPTR>(code));
    if (created == nullptr) {
        dlclose(code);
        error_ = "cannot set up the module " + name;
        return false;
    }
    library_ = exec_->OpenLibrary(name.c_str(), 0);
    if (library_ == nullptr) {
        error_ = "cannot open the module " + name;
        if (exec_->RemLibrary(created) == 0 && !codeUnloaded_) {
            // Refused to go; leave its code loaded rather than pull it away.
        }
        return false;
    }
    main_ = reinterpret_cast<TesselIFace*>(exec_->GetInterface(library_, "main", 1, nullptr));
    if (main_ == nullptr) {
        error_ = "the module " + name + " has no main interface";
        Unload();
        return false;
    }
    // The icon library hands over its base and interface before anything else.
    const TagItem query[] = {
        {IMA_IconBase, reinterpret_cast<uintptr_t>(iconBase_)},
        {IMA_IconIFace, reinterpret_cast<uintptr_t>(static_cast<IconIFace*>(icons_))},
        {TAG_DONE, 0},
    };
    // The answer must be 2, as many as the items before TAG_DONE. The interface is cast to
    // IconIFace* first because an integer carries no type to adjust the pointer by later.
    if (main_->ModuleQuery(main_, nullptr, query) != 2) {
        error_ = "the module " + name + " refused the icon library";
        Unload();
        return false;
    }
    return true;
}

// Calling this again does nothing, as both pointers are cleared; error_ is kept, so Load can set
// it first.
void IconHost::Unload() {
    if (main_ != nullptr) {
        exec_->DropInterface(reinterpret_cast<Interface*>(main_));
        main_ = nullptr;
    }
    if (library_ != nullptr) {
        Library* library = library_;
        library_ = nullptr;
        exec_->CloseLibrary(library);
        // Closing may already have expunged the library, so the pointer is passed to RemLibrary
        // only while the code is loaded and the exec still lists it.
        if (!codeUnloaded_ && exec_->IsLibraryListed(library)) exec_->RemLibrary(library);
    }
}

DiskObject* IconHost::LoadIcon(const char* name, int32_t* error) { return LoadIcon(name, error, nullptr); }

DiskObject* IconHost::LoadIcon(const char* name, int32_t* error, std::string* cause) {
    int32_t code = 0;
    char words[IMA_ERROR_CAUSE_SIZE] = "";
    if (cause) cause->clear();
    if (!Loaded()) {
        if (error) *error = ERROR_INVALID_RESIDENT_LIBRARY;
        return nullptr;
    }
    // The host owns the record until the module succeeds; on failure FreeIcon also releases
    // whatever the module put on its free list.
    DiskObject* icon = icons_->NewIcon();
    const TagItem tags[] = {
        {IMA_FreeList, reinterpret_cast<uintptr_t>(icons_->FreeListOf(icon))},
        {IMA_ErrorCode, reinterpret_cast<uintptr_t>(&code)},
        {cause ? IMA_ErrorCause : TAG_IGNORE, reinterpret_cast<uintptr_t>(words)},
        {TAG_DONE, 0},
    };
    DiskObject* loaded = main_->LoadIcon(main_, name, icon, tags);
    if (loaded == nullptr) {
        icons_->FreeIcon(icon);
        // A module that fails without a code is reported as ERROR_OBJECT_WRONG_TYPE, so a null
        // result never comes with error 0.
        if (error) *error = code != 0 ? code : ERROR_OBJECT_WRONG_TYPE;
        if (cause) *cause = words;
        return nullptr;
    }
    if (error) *error = 0;
    return loaded;
}

bool IconHost::SaveIcon(const char* name, DiskObject* icon, bool onlyPosition, int32_t* error) {
    return SaveIcon(name, icon, onlyPosition, error, nullptr);
}

// The icon stays the caller's whether or not the save succeeds.
bool IconHost::SaveIcon(const char* name, DiskObject* icon, bool onlyPosition, int32_t* error,
                        std::string* cause) {
    int32_t code = 0;
    char words[IMA_ERROR_CAUSE_SIZE] = "";
    if (cause) cause->clear();
    if (!Loaded()) {
        if (error) *error = ERROR_INVALID_RESIDENT_LIBRARY;
        return false;
    }
    // A tag list nested in the one below through IMA_SaveTags; both are locals that last until the
    // call returns.
    const TagItem saveTags[] = {
        {ICONPUTA_OnlyUpdatePosition, onlyPosition ? 1u : 0u},
        {TAG_DONE, 0},
    };
    const TagItem tags[] = {
        {IMA_FreeList, reinterpret_cast<uintptr_t>(icons_->FreeListOf(icon))},
        {IMA_ErrorCode, reinterpret_cast<uintptr_t>(&code)},
        {IMA_SaveTags, reinterpret_cast<uintptr_t>(saveTags)},
        {cause ? IMA_ErrorCause : TAG_IGNORE, reinterpret_cast<uintptr_t>(words)},
        {TAG_DONE, 0},
    };
    bool saved = main_->SaveIcon(main_, name, icon, tags) != 0;
    if (error) *error = saved ? 0 : (code != 0 ? code : ERROR_OBJECT_WRONG_TYPE);
    if (cause && !saved) *cause = words;
    return saved;
}
