// The subcommands, one table of {name, help, function}.
#pragma once

#include <span>

#include "cli/options.h"
#include "run/tool_session.h"

struct Command {
    const char* name;
    const char* help;
    int (*run)(ToolSession& session, const Options& options);
};

std::span<const Command> Commands();

int RunInfo(ToolSession& session, const Options& options);
int RunExport(ToolSession& session, const Options& options);
int RunCreate(ToolSession& session, const Options& options);
/// create --from PNG... -d DIR: one icon per PNG file, on several threads.
int RunCreateFrom(ToolSession& session, const Options& options);
int RunSet(ToolSession& session, const Options& options);
int RunMove(ToolSession& session, const Options& options);
int RunCheck(ToolSession& session, const Options& options);
int RunGallery(ToolSession& session, const Options& options);
/// thumbnail ICON OUT.png: one image fitted into a square, for file managers.
int RunThumbnail(ToolSession& session, const Options& options);
