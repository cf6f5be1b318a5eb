// The command-line parser's header, without the standard streams' set-up.
//
// CLI11 includes <iostream>, and with GCC's library every translation unit
// that includes it constructs the eight standard stream objects at start (a
// static object per unit; the locale they share is the parser's anyway).
// The tool writes through stdio alone: the parser's output goes out through
// `PrintParserExit`, and nothing of the parser that writes to std::cout or
// std::cerr itself (its own exit(), deprecated or retired options, timers)
// is used. So <iostream> is declared here as the library would declare it,
// without the object that constructs the streams.
// A file that writes to the standard streams must include <iostream> itself,
// before this header, so that its streams are set up.
#pragma once

#include <istream>
#include <ostream>

#if defined(__GLIBCXX__) && !defined(_GLIBCXX_IOSTREAM)
#define _GLIBCXX_IOSTREAM 1
namespace std {
extern istream cin;
extern ostream cout;
extern ostream cerr;
extern ostream clog;
extern wistream wcin;
extern wostream wcout;
extern wostream wcerr;
extern wostream wclog;
}  // namespace std
#endif

#include <CLI/CLI.hpp>
