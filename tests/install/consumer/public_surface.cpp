// What a program including the module's public header sees, checked when
// this file compiles: the method table, the tags, the private record and
// its kept chunks, and of the module's base no more than its name.
#include "tessel/tessel.h"

#include <cstddef>
#include <type_traits>

namespace {

template <typename T, typename = void>
struct IsComplete : std::false_type {};
template <typename T>
struct IsComplete<T, std::void_t<decltype(sizeof(T))>> : std::true_type {};

static_assert(!IsComplete<ModuleBase>::value, "the base record's fields are the module's own");
static_assert(offsetof(ModulePrivate, owner) == 0, "the owner comes first, to tell records apart");
static_assert(std::is_same_v<decltype(ModulePrivate::owner), ModuleBase*>);
static_assert(std::is_same_v<decltype(ModulePrivate::chunks), SavedChunk*>);
static_assert(sizeof(SavedChunk::name) == 5 && std::is_same_v<decltype(SavedChunk::location), uint8_t>);
static_assert(std::is_same_v<decltype(&TesselIFace::ModuleQuery),
                             uint32_t (*TesselIFace::*)(TesselIFace*, DiskObject*, const TagItem*) noexcept>);

}  // namespace

// The decompressor pool's size is the module's own too: this would not
// compile beside a declaration of the header's.
[[maybe_unused]] constexpr int kIdleInflaterSlots = 0;
