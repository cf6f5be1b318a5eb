#pragma once
// Opening libraries and their interfaces, in the platform's two steps.

#include <cstdint>

namespace warbler {

struct Library {
  const char *lib_Name = nullptr;
  std::uint16_t lib_Version = 0;
};

/// Base of every library interface. The datatypes interface derives from it;
/// graphics and intuition hand out a bare one, as the player calls nothing in
/// them.
class Interface {
 public:
  virtual ~Interface() = default;
};

/// Abstract so tests can make any step fail.
class ILibraries {
 public:
  virtual ~ILibraries() = default;
  virtual Library *OpenLibrary(const char *name, std::uint32_t version) noexcept = 0;
  virtual void CloseLibrary(Library *library) noexcept = 0;
  virtual Interface *GetInterface(Library *library, const char *name, std::uint32_t version) noexcept = 0;
  virtual void DropInterface(Interface *iface) noexcept = 0;
};

}  // namespace warbler
