// The file-name forms byte by byte: every byte value at every place of
// names long and short, against the rule each byte follows on its own.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "text/file_name_text.h"

namespace {

/// How one byte shows among ASCII letters, where no byte above 0x7f can be
/// part of a well-formed character.
std::string ByteShown(unsigned char byte, bool word) {
    bool plain = byte >= 0x20 && byte < 0x7f && byte != '\\' && !(word && byte == ' ');
    if (plain) return std::string(1, static_cast<char>(byte));
    char escape[5];
    std::snprintf(escape, sizeof escape, "\\x%02x", byte);
    return escape;
}

TEST(FileNameText, EveryByteAtEveryPlaceShowsByItsOwnRule) {
    // Lengths around the eight-byte steps of the scan, the byte at every place.
    for (size_t length : {1u, 7u, 8u, 9u, 16u, 17u, 23u}) {
        for (size_t place = 0; place < length; ++place) {
            for (unsigned value = 0; value < 0x100; ++value) {
                std::string name(length, 'a');
                name[place] = static_cast<char>(value);
                std::string before(place, 'a');
                std::string after(length - place - 1, 'a');
                auto byte = static_cast<unsigned char>(value);
                SCOPED_TRACE("length " + std::to_string(length) + ", byte " + std::to_string(value) + " at " +
                             std::to_string(place));
                EXPECT_EQ(ShownFileName(name), before + ByteShown(byte, false) + after);
                EXPECT_EQ(ShownFileWord(name), before + ByteShown(byte, true) + after);
                bool same = ByteShown(byte, false).size() == 1;
                EXPECT_EQ(FileNameShowsAsItself(name), same);
                EXPECT_EQ(FileWordShowsAsItself(name), same && byte != ' ');
            }
        }
    }
}

TEST(FileNameText, CharactersKeptAndEscapedPastPlainRuns) {
    struct Case {
        std::string name;
        std::string shown;
        std::string word;
    };
    const Case cases[] = {
        {"", "", ""},
        {"plain-name-longer-than-eight.info", "plain-name-longer-than-eight.info",
         "plain-name-longer-than-eight.info"},
        {"twelve chars", "twelve chars", "twelve\\x20chars"},
        {"long prefix caf\xc3\xa9 then more text", "long prefix caf\xc3\xa9 then more text",
         "long\\x20prefix\\x20caf\xc3\xa9\\x20then\\x20more\\x20text"},
        {"long prefix caf\xe9 then", "long prefix caf\\xe9 then", "long\\x20prefix\\x20caf\\xe9\\x20then"},
        {"eightch\xc2\x85tail-of-name", "eightch\\xc2\\x85tail-of-name", "eightch\\xc2\\x85tail-of-name"},
        {"\xe6\x97\xa5\xe6\x9c\xac\xe8\xaa\x9e-and-ascii-after",
         "\xe6\x97\xa5\xe6\x9c\xac\xe8\xaa\x9e-and-ascii-after",
         "\xe6\x97\xa5\xe6\x9c\xac\xe8\xaa\x9e-and-ascii-after"},
        {"bad pair \xed\xa0\x80 here", "bad pair \\xed\\xa0\\x80 here",
         "bad\\x20pair\\x20\\xed\\xa0\\x80\\x20here"},
        {"abcdefg\\abcdefg\\", "abcdefg\\x5cabcdefg\\x5c", "abcdefg\\x5cabcdefg\\x5c"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ShownFileName(c.name), c.shown);
        EXPECT_EQ(ShownFileWord(c.name), c.word);
        // The quick answer is for printable ASCII; other names take the long way.
        if (FileNameShowsAsItself(c.name)) {
            EXPECT_EQ(c.shown, c.name);
        }
        if (FileWordShowsAsItself(c.name)) {
            EXPECT_EQ(c.word, c.name);
        }
    }
}

}  // namespace
