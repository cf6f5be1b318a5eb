// The icon-library host in one include: a program of its own loads the
// tessel module by name and reads and writes icons through it.
//
//     StandardSystem system;             // exec with dos, utility, graphics
//     IconHost host(&system.exec);       // the icon library
//     if (!host.Load("tessel")) { ... host.Error() ... }
//     int32_t error = 0;
//     DiskObject* icon = host.LoadIcon("icons/Tool", &error);  // reads icons/Tool.info
//     ... icon->do_Type, host.Icons().Width(icon), host.Icons().Image(icon, 1) ...
//     host.SaveIcon("icons/Tool", icon, false, &error);
//     host.Icons().FreeIcon(icon);       // the icon and everything on its free list
//
// Build against an installation with find_package(TesselHost CONFIG) and the
// target Tessel::Host, or with
//     c++ prog.cpp $(pkg-config --cflags --libs tessel-host)
// Modules are looked for in $TESSEL_MODULE_DIR, else in tessel/modules
// beside the host library: the installation's lib/tessel/modules.
#pragma once

#include "iconhost/icon_host.h"
#include "iconhost/icon_library.h"
#include "platform/system.h"
#include "platform/types.h"
#include "tessel/tessel.h"
