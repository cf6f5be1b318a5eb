// Keyword matching, port names, their file names, the message packet and
// how names are shown in complaints.

#include <gtest/gtest.h>

#include <string>

#include "platform/port_directory.h"
#include "platform/port_wire.h"
#include "support.h"
#include "sound/common/complaint.h"
#include "sound/common/keyword.h"
#include "sound/common/port_name.h"

namespace warbler {
namespace {

// Runs the common text helpers over tables of inputs and compares the results byte for byte. A
// port number is cut to nine bytes, joined to a fixed prefix, then escaped or hashed into a file
// name. The packet carries the port name too, so that a receiver can turn away what was meant for
// another port. Names shown in complaints have an escaping of their own, which spells out control
// codes and keeps readable bytes.
TEST(KeywordTest, UpperCasesOnlyAsciiLettersAndComparesWhole) {
    struct Case {
        std::string argument;
        const char* keyword;
        bool matches;
        std::string after;
    };
    // Some literals are split after a hex escape because the b that follows is itself a hex digit
    // and would be drawn into the escape.
    const Case cases[] = {
        {"up", "UP", true, "UP"},
        {"Up", "UP", true, "UP"},
        {"UP", "UP", true, "UP"},
        {"ups", "UP", false, "UPS"},
        {"u", "UP", false, "U"},
        {"debug", "DEBUG", true, "DEBUG"},
        {"DeBuG", "DEBUG", true, "DEBUG"},
        {"d\xe9"
         "bug",
         "DEBUG", false,
         "D\xe9"
         "BUG"},
        {"\xc3\xa9t\xc3\xa9", "UP", false, "\xc3\xa9T\xc3\xa9"},
        {"stop!{}`~", "STOP", false, "STOP!{}`~"},
        {"", "UP", false, ""},
    };
    for (const Case& c : cases) {
        // Matching rewrites its argument in place, so each row works on a writable copy. The text
        // is checked after a mismatch too: ups becomes UPS although it is not UP.
        std::string text = c.argument;
        EXPECT_EQ(MatchKeyword(text.data(), c.keyword), c.matches) << c.argument;
        EXPECT_EQ(text, c.after);
    }
}

// The number stays text, so 01 and 1 name different ports, and 1234567890 loses its tenth
// character. The last byte of the buffer must be zero even for short names, which end before it.
TEST(PortNameTest, NumberIsKeptAsTextAndCutToNine) {
    struct Case {
        const char* argument;
        const char* name;
    };
    for (const Case& c :
         {Case{"1", "Warbler_Port_1"}, Case{"01", "Warbler_Port_01"},
          Case{"123456789", "Warbler_Port_123456789"}, Case{"1234567890", "Warbler_Port_123456789"},
          Case{"", "Warbler_Port_"}, Case{"a b/../\xff", "Warbler_Port_a b/../\xff"}}) {
        char number[kPortNumberSize];
        char name[kPortNameSize];
        CopyPortNumber(number, c.argument);
        BuildPortName(name, number);
        EXPECT_STREQ(name, c.name);
        EXPECT_EQ(name[kPortNameSize - 1], '\0');
    }
}

TEST(PortFileNameTest, EscapesEverythingButPlainCharacters) {
    struct Case {
        std::string name;
        std::string file;
    };
    // A dot is escaped so that no name can become a parent directory or a hidden file, and a
    // percent sign so that %41 and A stay apart. The last row gives its length because the literal
    // would otherwise end at the NUL.
    const Case cases[] = {
        {"Warbler_Port_7", "Warbler_Port_7"},
        {"Warbler_Port_01", "Warbler_Port_01"},
        {"Warbler_Port_../x", "Warbler_Port_%2E%2E%2Fx"},
        {"Warbler_Port_a b", "Warbler_Port_a%20b"},
        {"Warbler_Port_\xff\x80", "Warbler_Port_%FF%80"},
        {"Warbler_Port_%41", "Warbler_Port_%2541"},
        {".hidden", "%2Ehidden"},
        {std::string("a\0b", 3), "a%00b"},
    };
    for (const Case& c : cases) EXPECT_EQ(PortFileName("/run/user/1000/warbler", c.name), c.file);
}

TEST(PortFileNameTest, NamesTooLongForASocketPathAreHashed) {
    // The directory takes 81 bytes with its slash. Escaped, the name would add a separator and 13
    // + 9 * 3 = 40 bytes, 122 in all, more than the 107 a socket path can hold before its NUL.
    const std::string directory(80, 'd');
    const std::string a = PortFileName("/" + directory, "Warbler_Port_%%%%%%%%%");
    const std::string b = PortFileName("/" + directory, "Warbler_Port_%%%%%%%%&");
    // H is not a hex digit, so a hashed name cannot be mistaken for an escaped one.
    EXPECT_EQ(a.substr(0, 2), "%H");
    EXPECT_NE(a, b);
    EXPECT_LE(directory.size() + 2 + a.size(), 107u);
    EXPECT_EQ(a.find('/'), std::string::npos);
}

TEST(WireTest, OnlyWellFormedPacketsForThisPortDecode) {
    std::string packet;
    ASSERT_TRUE(EncodeWireMessage("Warbler_Port_7", "Monte le son", packet));
    const auto* bytes = reinterpret_cast<const unsigned char*>(packet.data());
    std::string text;
    EXPECT_TRUE(DecodeWireMessage(bytes, packet.size(), "Warbler_Port_7", text));
    EXPECT_EQ(text, "Monte le son");
    EXPECT_FALSE(DecodeWireMessage(bytes, packet.size(), "Warbler_Port_07", text));
    // Every shorter prefix must be refused, the empty one included.
    for (std::size_t cut = 0; cut < packet.size(); ++cut)
        EXPECT_FALSE(DecodeWireMessage(bytes, cut, "Warbler_Port_7", text)) << cut;
    std::string longer = packet + "x";
    EXPECT_FALSE(DecodeWireMessage(reinterpret_cast<const unsigned char*>(longer.data()), longer.size(),
                                   "Warbler_Port_7", text));
    std::string badMagic = packet;
    badMagic[0] = 'X';
    EXPECT_FALSE(DecodeWireMessage(reinterpret_cast<const unsigned char*>(badMagic.data()), badMagic.size(),
                                   "Warbler_Port_7", text));
    // A length byte that points past the end.
    std::string badLength = packet;
    badLength[4] = static_cast<char>(0xff);
    EXPECT_FALSE(DecodeWireMessage(reinterpret_cast<const unsigned char*>(badLength.data()), badLength.size(),
                                   "Warbler_Port_7", text));
    // 256 is one more than a single length byte can count. This comes last because packet is the
    // output here and bytes points into it.
    EXPECT_FALSE(EncodeWireMessage("Warbler_Port_7", std::string(256, 'x'), packet));
}

TEST(WireTest, TextEndsAtItsFirstNul) {
    std::string packet;
    // The length 22 is 17 characters, the NUL and the four of junk, so the string really goes on
    // past its NUL.
    ASSERT_TRUE(EncodeWireMessage("p", std::string("Coupe moi ce son!\0junk", 22), packet));
    std::string text;
    ASSERT_TRUE(
        DecodeWireMessage(reinterpret_cast<const unsigned char*>(packet.data()), packet.size(), "p", text));
    EXPECT_EQ(text, "Coupe moi ce son!");
}

TEST(ComplaintTest, NamesAreWrittenSoThatNoTerminalIsDrivenByThem) {
    struct Case {
        std::string text;
        std::string shown;
    };
    // A control code is written by its value, not its bytes: the pair c2 9b becomes one \x9b,
    // while c2 a0 lies just above the control range and stays.
    const Case cases[] = {
        {"RAM:Test.wav", "RAM:Test.wav"},
        {"My Sound \"1\".wav", "My Sound \"1\".wav"},  // quotes and blanks stay
        {"a\tb\nc\rd", "a\\x09b\\x0ac\\x0dd"},
        {"\x1b]0;title\x07", "\\x1b]0;title\\x07"},
        {"\x01\x1f\x7f ~", "\\x01\\x1f\\x7f ~"},
        // UTF-8: C1 as its pair is escaped by its code, letters stay.
        {"\xc3\xa9t\xc3\xa9 \xc2\x9b"
         "2J \xc2\xa0\xe2\x82\xac\xf0\x9f\x8e\xb5",
         "\xc3\xa9t\xc3\xa9 \\x9b"
         "2J \xc2\xa0\xe2\x82\xac\xf0\x9f\x8e\xb5"},
        // Not UTF-8 (an overlong pair, a lone byte, a surrogate): read as ISO-8859-1.
        {"caf\xe9 \x9b\x80\x9f\xa0\xff", "caf\xe9 \\x9b\\x80\\x9f\xa0\xff"},
        {"\xc0\x9b", "\xc0\\x9b"},
        {"\xed\xa0\x80\x85", "\xed\xa0\\x80\\x85"},
        {"\xc2", "\xc2"},  // cut short
        {"", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.shown);
        test::Capture out;
        WritePrintable(out.File(), c.text.c_str());
        EXPECT_EQ(out.Text(), c.shown);
    }
}

TEST(ComplaintTest, OneLineWithTheQuotedNameAndTheReason) {
    test::Capture err;
    // Only the name is quoted and escaped. The second call has an empty reason, which drops the
    // parentheses as well.
    Complain(err.File(), "Warbler", "cannot read ", "a\x1b.wav", " as a sound", "No such file or directory");
    Complain(err.File(), "Warbler_Break", "no player listens on the message port ", "Warbler_Port_7", "");
    EXPECT_EQ(err.Text(),
              "Warbler: cannot read \"a\\x1b.wav\" as a sound (No such file or directory)\n"
              "Warbler_Break: no player listens on the message port \"Warbler_Port_7\"\n");
}

}  // namespace
}  // namespace warbler
