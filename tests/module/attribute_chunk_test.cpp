// The "icOn" attribute chunk: reading it into an icon record, building it
// from one, and the round trip between the two.
#include <algorithm>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "custom_fixture.h"
#include "format/attribute_chunk.h"

namespace {

using testpng::Attributes;
using testpng::Bytes;

// Runs ApplyAttributeChunk against the fixture's base, icon and freeList. The table tests replace
// the icon for each row, and freeList has to be fetched again with it, because Apply hands both to
// the reader as a pair.
class AttributeReadTest : public PartsFixture {
protected:
    /// Applies the data from a block of exactly its size, so that the
    /// sanitizer build catches any read past it.
    int32_t Apply(const Bytes& data) {
        std::unique_ptr<uint8_t[]> exact(new uint8_t[data.size() + 1]);
        if (!data.empty()) std::memcpy(exact.get(), data.data(), data.size());
        // Empty data goes in as a null pointer with length 0, so the reader must test the length
        // before it touches the pointer.
        return ApplyAttributeChunk(&base, icon, freeList, data.empty() ? nullptr : exact.get(), data.size());
    }
    // Copies the icon's null-terminated tool-type array into strings that can be compared by
    // content. A null array and an array holding just its terminator both come back empty, so a
    // test that cares which one it has must look at do_ToolTypes itself.
    std::vector<std::string> ToolTypes() const {
        std::vector<std::string> out;
        if (icon->do_ToolTypes == nullptr) return out;
        for (char** entry = icon->do_ToolTypes; *entry != nullptr; ++entry) out.emplace_back(*entry);
        return out;
    }
};

// The comparison covers the raw bytes of the DiskObject, so a pointer set where there was null
// would show up as well as a changed number.
TEST_F(AttributeReadTest, EmptyChunkLeavesTheRecord) {
    DiskObject before = *icon;
    EXPECT_EQ(Apply({}), 0);
    EXPECT_EQ(std::memcmp(&before, icon, sizeof(DiskObject)), 0);
    EXPECT_FALSE(icons.Frameless(icon));
}

// One row of the drawer table. The box is left, top, width, height, in that order; when drawer is
// false no record is expected, and box, flags and viewModes are not looked at.
struct DrawerCase {
    const char* name;
    Bytes attributes;
    bool drawer;
    int16_t box[4];
    uint32_t flags;
    uint16_t viewModes;
};

// A drawer record appears once one of the four box attributes is present, and the edges not given
// take 50, 50, 400 and 100. Flags and view modes come from the raw attributes when those are
// given, otherwise from show and sort, and stay 0 when neither is there.
TEST_F(AttributeReadTest, DrawerRecord) {
    using A = Attributes;
    // Show 5 is binary 0101: bit 0 gives flags 2, and bits 2 and 3 hold sort 1, which becomes view
    // mode 3. With bit 0 clear the flags are 1. Bit 1, as in show 2, gives view mode 1 whatever
    // the sort says. Sorts 1 and 3 become view modes 3 and 5, so show 0xC, with 3 in bits 2 and 3,
    // reads like show 0 with sort 3. Box edges keep their low 16 bits as a signed number:
    // 0x0001FFFF becomes -1.
    const DrawerCase cases[] = {
        {"show 5 with a left edge",
         A().Number(ICONATTR_DrawerShow, 5).Number(ICONATTR_DrawerLeft, 10),
         true,
         {10, 50, 400, 100},
         2,
         3},
        {"show 2 wins over sort 3",
         A().Number(ICONATTR_DrawerShow, 2)
             .Number(ICONATTR_DrawerSort, 3)
             .Number(ICONATTR_DrawerLeft, 1)
             .Number(ICONATTR_DrawerTop, 2)
             .Number(ICONATTR_DrawerWidth, 3)
             .Number(ICONATTR_DrawerHeight, 4),
         true,
         {1, 2, 3, 4},
         1,
         1},
        {"show 0 with sort 3",
         A().Number(ICONATTR_DrawerShow, 0).Number(ICONATTR_DrawerSort, 3).Number(ICONATTR_DrawerTop, 7),
         true,
         {50, 7, 400, 100},
         1,
         5},
        {"sort taken from show's bits 2 and 3",
         A().Number(ICONATTR_DrawerShow, 0xC).Number(ICONATTR_DrawerWidth, 300),
         true,
         {50, 50, 300, 100},
         1,
         5},
        {"sort of -1 counts as not given",
         A().Number(ICONATTR_DrawerShow, 4)
             .Number(ICONATTR_DrawerSort, 0xFFFFFFFF)
             .Number(ICONATTR_DrawerHeight, 9),
         true,
         {50, 50, 400, 9},
         1,
         3},
        {"raw values preferred",
         A().Number(ICONATTR_DrawerShow, 5)
             .Number(ICONATTR_DrawerFlags, 1)
             .Number(ICONATTR_DrawerViewModes, 4)
             .Number(ICONATTR_DrawerLeft, 0),
         true,
         {0, 50, 400, 100},
         1,
         4},
        {"view modes take the low 16 bits",
         A().Number(ICONATTR_DrawerViewModes, 0x00010003).Number(ICONATTR_DrawerLeft, 5),
         true,
         {5, 50, 400, 100},
         0,
         3},
        {"raw flags kept as they are",
         A().Number(ICONATTR_DrawerFlags, 0x12345678).Number(ICONATTR_DrawerLeft, 5),
         true,
         {5, 50, 400, 100},
         0x12345678,
         0},
        {"box alone", A().Number(ICONATTR_DrawerWidth, 640), true, {50, 50, 640, 100}, 0, 0},
        {"box edges are signed 16-bit",
         A().Number(ICONATTR_DrawerLeft, 0x0001FFFF).Number(ICONATTR_DrawerTop, 0xFFFF8000),
         true,
         {-1, -32768, 400, 100},
         0,
         0},
        {"last occurrence wins",
         A().Number(ICONATTR_DrawerLeft, 1)
             .Number(ICONATTR_DrawerLeft, 2)
             .Number(ICONATTR_DrawerViewModes, 3)
             .Number(ICONATTR_DrawerViewModes, 5),
         true,
         {2, 50, 400, 100},
         0,
         5},
        {"display options without a box make no record",
         A().Number(ICONATTR_DrawerShow, 5)
             .Number(ICONATTR_DrawerFlags, 2)
             .Number(ICONATTR_DrawerViewModes, 3)
             .Number(ICONATTR_DrawerCurrentX, 4),
         false,
         {},
         0,
         0},
    };
    for (const DrawerCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Each row starts from a new icon, so nothing an earlier row set can satisfy this one. The
        // free list is asked for after NewIcon, since the one held until then went with the icon
        // just freed.
        icons.FreeIcon(icon);
        icon = icons.NewIcon();
        freeList = icons.FreeListOf(icon);
        ASSERT_EQ(Apply(c.attributes), 0);
        // Leaving the drawer out is not an error: Apply has returned 0 above and the pointer just
        // stays null.
        if (!c.drawer) {
            EXPECT_EQ(icon->do_DrawerData, nullptr);
            continue;
        }
        const DrawerData* d = icon->do_DrawerData;
        ASSERT_NE(d, nullptr);
        EXPECT_EQ(d->dd_NewWindow.LeftEdge, c.box[0]);
        EXPECT_EQ(d->dd_NewWindow.TopEdge, c.box[1]);
        EXPECT_EQ(d->dd_NewWindow.Width, c.box[2]);
        EXPECT_EQ(d->dd_NewWindow.Height, c.box[3]);
        EXPECT_EQ(d->dd_Flags, c.flags);
        EXPECT_EQ(d->dd_ViewModes, c.viewModes);
        // The rows that make a record give no scroll offsets, so both must read as 0 rather than
        // as whatever the new block happened to hold.
        EXPECT_EQ(d->dd_CurrentX, 0);
        EXPECT_EQ(d->dd_CurrentY, 0);
        // No attribute in these rows describes the window's title or its own flags, so the reader
        // has to leave them cleared.
        EXPECT_EQ(d->dd_NewWindow.Title, nullptr);
        EXPECT_EQ(d->dd_NewWindow.Flags, 0u);
    }
}

// Scroll offsets are signed 32-bit values, unlike the 16-bit box edges. 70000 does not fit 16 bits
// and would come back as 4464 if it were narrowed, and -5 checks the sign. DrawerTop is there
// because without a box attribute no record would be made to hold the offsets.
TEST_F(AttributeReadTest, DrawerScrollOffsets) {
    ASSERT_EQ(Apply(Attributes()
                        .Number(ICONATTR_DrawerCurrentX, static_cast<uint32_t>(-5))
                        .Number(ICONATTR_DrawerCurrentY, 70000)
                        .Number(ICONATTR_DrawerTop, 3)),
              0);
    ASSERT_NE(icon->do_DrawerData, nullptr);
    EXPECT_EQ(icon->do_DrawerData->dd_CurrentX, -5);
    EXPECT_EQ(icon->do_DrawerData->dd_CurrentY, 70000);
}

// One row of the numeric table; a field the row's attributes do not set is expected at the value a
// new icon has.
struct NumberCase {
    const char* name;
    Bytes attributes;
    uint8_t type;
    int32_t stack;
    int32_t x, y;
};

// Each row changes one or two fields and checks that the others keep their starting values: type
// 0, stack 0 and no position. The type is cut to its low byte first, so 258 (0x102) gives 2 and
// 0x107 gives 7; 8 is not taken and leaves 0.
TEST_F(AttributeReadTest, NumericAttributes) {
    using A = Attributes;
    constexpr int32_t kNone = NO_ICON_POSITION;
    const NumberCase cases[] = {
        {"type 258 keeps its low byte", A().Number(ICONATTR_Type, 258), 2, 0, kNone, kNone},
        {"type 8 is left to be derived", A().Number(ICONATTR_Type, 8), 0, 0, kNone, kNone},
        {"type 7", A().Number(ICONATTR_Type, 7), 7, 0, kNone, kNone},
        {"type 0x107 reads as 7", A().Number(ICONATTR_Type, 0x107), 7, 0, kNone, kNone},
        {"second stack size wins", A().Number(ICONATTR_StackSize, 8192).Number(ICONATTR_StackSize, 100), 0,
         100, kNone, kNone},
        {"no minimum stack on reading", A().Number(ICONATTR_StackSize, 0), 0, 0, kNone, kNone},
        {"positions are signed",
         A().Number(ICONATTR_CurrentX, static_cast<uint32_t>(-3)).Number(ICONATTR_CurrentY, 40), 0, 0, -3,
         40},
        {"unknown identifiers are stepped over as 8 bytes",
         A().Number(0x80001099, ICONATTR_ToolType).Number(0x12345678, 0).Number(ICONATTR_Type, 3), 3, 0,
         kNone, kNone},
    };
    for (const NumberCase& c : cases) {
        SCOPED_TRACE(c.name);
        icons.FreeIcon(icon);
        icon = icons.NewIcon();
        freeList = icons.FreeListOf(icon);
        ASSERT_EQ(Apply(c.attributes), 0);
        EXPECT_EQ(icon->do_Type, c.type);
        // The reader stores the stack size as it finds it, 0 and 100 included. Raising small sizes
        // to 4096 is left to the writer.
        EXPECT_EQ(icon->do_StackSize, c.stack);
        EXPECT_EQ(icon->do_CurrentX, c.x);
        EXPECT_EQ(icon->do_CurrentY, c.y);
        // This is what catches a wrong step over an unknown identifier. One row hides
        // ICONATTR_ToolType in the value of 0x80001099; a reader stepping 4 bytes instead of 8
        // would take it for an identifier and make a tool type from the bytes 12 34 56 78 00 that
        // follow.
        EXPECT_EQ(icon->do_ToolTypes, nullptr);
    }
}

// Both chunks go to the same icon. Any nonzero value, here 5, turns the state on, and an explicit
// 0 turns it off again, which differs from an attribute that is absent.
TEST_F(AttributeReadTest, FramelessIsSetAtOnce) {
    ASSERT_EQ(Apply(Attributes().Number(ICONATTR_Frameless, 5)), 0);
    EXPECT_TRUE(icons.Frameless(icon));
    ASSERT_EQ(Apply(Attributes().Number(ICONATTR_Frameless, 0)), 0);
    EXPECT_FALSE(icons.Frameless(icon));
}

// One row of the string table. An empty optional stands for a null pointer in the record, which is
// a different result from a pointer to an empty string.
struct StringCase {
    const char* name;
    Bytes attributes;
    std::vector<std::string> toolTypes;
    std::optional<std::string> defaultTool, toolWindow;
};

// Tool types are kept byte for byte, even when empty, while the default tool and the tool window
// lose trailing spaces. A default tool with nothing left after that becomes null, not an empty
// string.
TEST_F(AttributeReadTest, StringAttributes) {
    using A = Attributes;
    // Trimming stops at the first character from the end that is not a space: " Sys:Tool \t  "
    // loses its last two spaces but keeps the tab and the space before it. The row with a padded
    // window followed by two more strings checks that the reader steps over the padding as stored,
    // not by the trimmed length.
    const StringCase cases[] = {
        {"a letter and an empty tool type",
         A().String(ICONATTR_ToolType, "a").String(ICONATTR_ToolType, ""),
         {"a", ""},
         {},
         {}},
        {"tool types kept exactly, in order",
         A().String(ICONATTR_ToolType, " B = 1 ")
             .Number(ICONATTR_Type, 4)
             .String(ICONATTR_ToolType, "DONOTWAIT"),
         {" B = 1 ", "DONOTWAIT"},
         {},
         {}},
        {"default tool loses trailing spaces only",
         A().String(ICONATTR_DefaultTool, " Sys:Tool \t  "),
         {},
         " Sys:Tool \t",
         {}},
        {"default tool of three spaces", A().String(ICONATTR_DefaultTool, "   "), {}, {}, {}},
        {"empty default tool", A().String(ICONATTR_DefaultTool, ""), {}, {}, {}},
        {"last default tool wins",
         A().String(ICONATTR_DefaultTool, "one").String(ICONATTR_DefaultTool, "two"),
         {},
         "two",
         {}},
        {"padded tool window of 4 characters", A().ToolWindow("CON:"), {}, {}, "CON:"},
        {"tool window of 3 characters", A().ToolWindow("abc"), {}, {}, "abc"},
        {"tool window of 11 characters", A().ToolWindow("CON:0/0/1/1"), {}, {}, "CON:0/0/1/1"},
        {"padding leaves the next attribute in step",
         A().ToolWindow("CON:").String(ICONATTR_ToolType, "x").String(ICONATTR_DefaultTool, "t"),
         {"x"},
         "t",
         "CON:"},
    };
    for (const StringCase& c : cases) {
        SCOPED_TRACE(c.name);
        icons.FreeIcon(icon);
        icon = icons.NewIcon();
        freeList = icons.FreeListOf(icon);
        ASSERT_EQ(Apply(c.attributes), 0);
        EXPECT_EQ(ToolTypes(), c.toolTypes);
        // An empty list from ToolTypes() could also mean an array with no entries, so the pointer
        // is checked for null here.
        if (c.toolTypes.empty()) {
            EXPECT_EQ(icon->do_ToolTypes, nullptr);
        }
        EXPECT_EQ(icon->do_DefaultTool ? std::optional<std::string>(icon->do_DefaultTool) : std::nullopt,
                  c.defaultTool);
        EXPECT_EQ(icon->do_ToolWindow ? std::optional<std::string>(icon->do_ToolWindow) : std::nullopt,
                  c.toolWindow);
    }
}

// An attribute cut short by the end of the data ends the walk; what came
// before it stands, and nothing past the data is read.
TEST_F(AttributeReadTest, AttributesCutShort) {
    using A = Attributes;
    // The whole part before each cut is 17 bytes: 8 for the stack size, then 4 of identifier, 4
    // letters and a zero byte for the tool type. A tail therefore starts at an odd offset, so the
    // reader cannot count on aligned numbers.
    Bytes stack = A().Number(ICONATTR_StackSize, 5000).String(ICONATTR_ToolType, "kept");
    struct Cut {
        const char* name;
        Bytes tail;
        AttributeStop stop;  // why the walk ends at the tail
    };
    // The identifiers are spelled in big-endian bytes. A number needs 8 bytes, so 4 to 7 of them
    // end in CutValue, for an unknown identifier too. A string needs its zero byte before the data
    // ends, so an identifier with nothing after it is an UnendedString, not a CutValue.
    const Cut cuts[] = {
        {"identifier of two bytes", {0x80, 0x00}, AttributeStop::CutIdentifier},
        {"identifier without value", {0x80, 0x00, 0x10, 0x01}, AttributeStop::CutValue},
        {"value of three bytes", {0x80, 0x00, 0x10, 0x01, 0x00, 0x00, 0x01}, AttributeStop::CutValue},
        {"unknown attribute of six bytes", {0x12, 0x34, 0x56, 0x78, 0x00, 0x01}, AttributeStop::CutValue},
        {"tool type without its zero byte", {0x80, 0x00, 0x10, 0x0B, 'a', 'b'}, AttributeStop::UnendedString},
        {"default tool without its zero byte", {0x80, 0x00, 0x10, 0x0A, 'x'}, AttributeStop::UnendedString},
        {"tool window without its zero byte",
         {0x80, 0x00, 0x10, 0x08, 'C', 'O', 'N', ' '},
         AttributeStop::UnendedString},
        {"string identifier at the very end", {0x80, 0x00, 0x10, 0x0B}, AttributeStop::UnendedString},
        {"nothing", {}, AttributeStop::End},
    };
    for (const Cut& c : cuts) {
        SCOPED_TRACE(c.name);
        icons.FreeIcon(icon);
        icon = icons.NewIcon();
        freeList = icons.FreeListOf(icon);
        Bytes data = stack;
        data.insert(data.end(), c.tail.begin(), c.tail.end());
        size_t pos = 0;
        Attribute attribute{};
        // NextAttribute moves pos past whole attributes and returns false without moving it at a
        // cut one. That leaves pos at the start of the tail, where AttributeStopAt can tell the
        // reason for the stop.
        while (NextAttribute(data.data(), data.size(), &pos, &attribute)) {}
        EXPECT_EQ(pos, stack.size());
        EXPECT_EQ(AttributeStopAt(data.data(), data.size(), pos), c.stop);
        // A cut is no error to the caller: the result is 0 and the attributes read before it are
        // applied.
        ASSERT_EQ(Apply(data), 0);
        EXPECT_EQ(icon->do_StackSize, 5000);
        EXPECT_EQ(ToolTypes(), std::vector<std::string>{"kept"});
        // The position, default tool and window tails are each incomplete, so none of them may
        // leave a partial value in the record.
        EXPECT_EQ(icon->do_CurrentX, NO_ICON_POSITION);
        EXPECT_EQ(icon->do_DefaultTool, nullptr);
        EXPECT_EQ(icon->do_ToolWindow, nullptr);
    }
}

// What one chunk may make is bounded, so that millions of empty tool types
// cannot take gigabytes: beyond the bounds the chunk is refused before
// anything is allocated.
TEST_F(AttributeReadTest, ToolTypeAndStringBounds) {
    // Builds a chunk of equal tool types behind a stack size of 7777. That number marks whether
    // the chunk was applied at all, since a refusal has to leave even the attributes in front of
    // the excess strings unapplied.
    auto toolTypes = [](uint32_t count, size_t length) {
        Attributes a;
        a.Number(ICONATTR_StackSize, 7777);
        for (uint32_t i = 0; i < count; ++i) a.String(ICONATTR_ToolType, std::string(length, 'k'));
        return Bytes(a);
    };
    // The zero byte counts towards the bound. Two strings of half - 1 letters take half each and
    // reach it together; adding an empty default tool costs one more zero byte and goes over.
    const size_t half = kMaxAttributeStringBytes / 2;
    struct Case {
        const char* name;
        Bytes data;
        int32_t result;
    } cases[] = {
        {"the most tool types", toolTypes(kMaxToolTypes, 0), 0},
        {"one tool type more", toolTypes(kMaxToolTypes + 1, 0), ERROR_OBJECT_TOO_LARGE},
        {"strings up to the bound", toolTypes(2, half - 1), 0},
        {"one string byte more",
         Attributes(Attributes().Raw(toolTypes(2, half - 1)).String(ICONATTR_DefaultTool, "")),
         ERROR_OBJECT_TOO_LARGE},
    };
    for (Case& c : cases) {
        SCOPED_TRACE(c.name);
        icons.FreeIcon(icon);
        icon = icons.NewIcon();
        freeList = icons.FreeListOf(icon);
        // Counted after NewIcon, so that what the icon itself put on its list does not hide an
        // allocation made by a chunk that is then refused.
        size_t blocksBefore = icons.BlocksOn(freeList);
        EXPECT_EQ(Apply(c.data), c.result);
        if (c.result == 0) {
            EXPECT_EQ(icon->do_StackSize, 7777);
            EXPECT_FALSE(ToolTypes().empty());
        } else {
            EXPECT_EQ(icon->do_ToolTypes, nullptr);
            EXPECT_EQ(icon->do_StackSize, 0) << "the record is left as it was";
            EXPECT_EQ(icons.BlocksOn(freeList), blocksBefore);
        }
    }
}

// The tool types are scattered between other strings on purpose: the reader has to gather them in
// order into one array, and place that array and all the text in a single block. One failed
// allocation then loses the strings together instead of leaving some pointers set.
TEST_F(AttributeReadTest, StringsShareOneBlockWithTheToolTypeArray) {
    Bytes data = Attributes()
                     .String(ICONATTR_ToolType, "a")
                     .String(ICONATTR_DefaultTool, "tool  ")
                     .String(ICONATTR_ToolType, "")
                     .ToolWindow("CON:")
                     .String(ICONATTR_ToolType, "c");
    size_t blocksBefore = icons.BlocksOn(freeList);
    ASSERT_EQ(Apply(data), 0);
    // The chunk has five strings, but the list grows by one block, not by one for each string or
    // one more for the array.
    EXPECT_EQ(icons.BlocksOn(freeList), blocksBefore + 1);
    EXPECT_EQ(ToolTypes(), (std::vector<std::string>{"a", "", "c"}));
    EXPECT_STREQ(icon->do_DefaultTool, "tool");
    EXPECT_STREQ(icon->do_ToolWindow, "CON:");
    // Without that block the icon keeps none of them; the numbers still apply.
    icons.FreeIcon(icon);
    icon = icons.NewIcon();
    freeList = icons.FreeListOf(icon);
    // The counter holds the allocations made so far, so adding 1 picks the next one, which is the
    // shared block. It is set after NewIcon so that the failure does not hit the icon's own
    // allocations.
    icons.fail_free_alloc_at = icons.free_alloc_calls + 1;
    EXPECT_EQ(Apply(data), ERROR_NO_FREE_STORE);
    icons.fail_free_alloc_at = 0;
    EXPECT_EQ(icon->do_ToolTypes, nullptr);
    EXPECT_EQ(icon->do_DefaultTool, nullptr);
    EXPECT_EQ(icon->do_ToolWindow, nullptr);
}

// Repeats the same chunk with allocation 1 failing, then 2, and so on, until a run finishes
// without reaching the chosen one. Each failure must be reported without stopping the walk.
TEST_F(AttributeReadTest, EveryAllocationFailingInTurn) {
    Bytes data = Attributes()
                     .Number(ICONATTR_DrawerLeft, 1)
                     .String(ICONATTR_ToolType, "a")
                     .String(ICONATTR_DefaultTool, "tool")
                     .ToolWindow("CON:")
                     .Number(ICONATTR_StackSize, 6000);
    for (int n = 1;; ++n) {
        SCOPED_TRACE(n);
        icons.FreeIcon(icon);
        icon = icons.NewIcon();
        freeList = icons.FreeListOf(icon);
        // Reset after the new icon is made, so that n counts from the first allocation of Apply.
        icons.free_alloc_calls = 0;
        icons.fail_free_alloc_at = n;
        int32_t result = Apply(data);
        int calls = icons.free_alloc_calls;
        icons.fail_free_alloc_at = 0;
        // When n is above the number of allocations made, nothing failed and all have had their
        // turn. With two allocations, the runs for 1 and 2 fail and the run for 3 ends the loop. A
        // third allocation in the reader would change that number and be noticed here.
        if (n > calls) {
            EXPECT_EQ(result, 0);
            EXPECT_EQ(n, 3);  // the strings with the tool-type array, the drawer
            break;
        }
        EXPECT_EQ(result, ERROR_NO_FREE_STORE);
        // The stack size is the last attribute in the data, so finding it set shows that the walk
        // got past the strings or drawer that could not be stored.
        EXPECT_EQ(icon->do_StackSize, 6000) << "the walk goes on after a failure";
    }
}

// Writing.

void SetBox(DrawerData& drawer, int16_t left, int16_t top, int16_t width, int16_t height) {
    drawer.dd_NewWindow.LeftEdge = left;
    drawer.dd_NewWindow.TopEdge = top;
    drawer.dd_NewWindow.Width = width;
    drawer.dd_NewWindow.Height = height;
}

// The plainest icon the writer takes: no positions, strings or drawer data, and a stack of 4096,
// the smallest size the writer stores, so it passes through unchanged. Written without a frame
// flag, it gives just the 16 bytes of Head.
DiskObject Tool() {
    DiskObject icon{};
    icon.do_Type = WBTOOL;
    icon.do_CurrentX = NO_ICON_POSITION;
    icon.do_CurrentY = NO_ICON_POSITION;
    icon.do_StackSize = 4096;
    return icon;
}

// WriteAttributeChunk is given no length, so the buffer must come from AttributeChunkSize with the
// same icon and the same frameless value. Different arguments would measure one chunk and write
// another.
Bytes Written(const DiskObject& icon, bool frameless) {
    uint32_t size = AttributeChunkSize(&icon, frameless);
    std::unique_ptr<uint8_t[]> exact(new uint8_t[size + 1]);
    WriteAttributeChunk(&icon, frameless, exact.get());
    return Bytes(exact.get(), exact.get() + size);
}

// The type and the stack size, 8 bytes each, which the writer puts into every chunk in this order.
Bytes Head(uint8_t type, int32_t stack) {
    return Attributes().Number(ICONATTR_Type, type).Number(ICONATTR_StackSize, static_cast<uint32_t>(stack));
}

// The ten drawer attributes in the order the writer emits them, 80 bytes in all. The order is not
// that of the identifiers: DrawerSort follows DrawerShow although its number is higher than those
// of the tool window and the stack size. Negative values are passed as their 32-bit two's
// complement.
Bytes DrawerBlock(uint32_t left, uint32_t top, uint32_t width, uint32_t height, uint32_t show, uint32_t sort,
                  uint32_t cx, uint32_t cy, uint32_t flags, uint32_t viewModes) {
    return Attributes()
        .Number(ICONATTR_DrawerLeft, left)
        .Number(ICONATTR_DrawerTop, top)
        .Number(ICONATTR_DrawerWidth, width)
        .Number(ICONATTR_DrawerHeight, height)
        .Number(ICONATTR_DrawerShow, show)
        .Number(ICONATTR_DrawerSort, sort)
        .Number(ICONATTR_DrawerCurrentX, cx)
        .Number(ICONATTR_DrawerCurrentY, cy)
        .Number(ICONATTR_DrawerFlags, flags)
        .Number(ICONATTR_DrawerViewModes, viewModes);
}

// Concatenates whole attributes without adding anything between them, which is how they lie in a
// chunk.
Bytes Join(std::initializer_list<Bytes> parts) {
    Bytes out;
    for (const Bytes& p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
}

// One row of the writing table. The icon owns nothing: its pointers lead to data that has to
// outlive the row.
struct WriteCase {
    const char* name;
    DiskObject icon;
    bool frameless;
    Bytes expected;
};

// Compares the writer's output byte for byte, so the order of attributes counts as well as their
// values. Positions come before the type and stack size, the other attributes after them. Drawer
// data goes out for drawers, disks and garbage, and the default tool for projects; a plain tool
// writes neither, even when its pointers are set.
TEST(AttributeWriteTest, Table) {
    // The data the rows point to is static, which lets the lambdas below name it without capturing
    // and keeps it alive for as long as the icons refer to it.
    static DrawerData byDate{};
    SetBox(byDate, -5, 20, 300, 200);
    byDate.dd_CurrentX = -1;
    byDate.dd_CurrentY = 9;
    byDate.dd_Flags = 2;
    byDate.dd_ViewModes = 3;
    static DrawerData byIcon{};
    SetBox(byIcon, 1, 2, 3, 4);
    byIcon.dd_Flags = 0;
    byIcon.dd_ViewModes = 1;
    // All zero, yet not the same as having no drawer data: this box is written as 0, 0, 0, 0,
    // while a null pointer makes the writer use 50, 50, 400, 100.
    static DrawerData unset{};
    static DrawerData showAllBySize{};
    showAllBySize.dd_Flags = 3;
    showAllBySize.dd_ViewModes = 4;
    static char tool[] = "Sys:Tool";
    static char empty[] = "";
    static char a[] = "a";
    static char* twoTypes[] = {a, empty, nullptr};
    static char* noTypes[] = {nullptr};
    // The lengths sit on both sides of the padding steps. The identifier, text and zero byte
    // together are filled with spaces to a multiple of 8: 3 letters take 4 + 3 + 1 = 8 and need
    // none, 4 letters take 9 and get 7 spaces to reach 16, 11 letters fit 16 exactly, and 12
    // letters take 17 and get 7 spaces to reach 24.
    static char tw3[] = "abc", tw4[] = "CON:", tw11[] = "CON:0/0/1/1", tw12[] = "CON:0/0/10/1";

    // Each row begins with a fresh Tool(), so its expected bytes differ from the plain 16 by what
    // the change brings about and nothing else.
    auto with = [](auto change) {
        DiskObject icon = Tool();
        change(icon);
        return icon;
    };
    // Each coordinate is written by itself, so an icon with just Y set has no X attribute, and a Y
    // of 0 still counts as set. Stacks below 4096 are raised. Type 200 must become 0x000000C8;
    // taken as a signed byte it would be 0xFFFFFFC8.
    const WriteCase cases[] = {
        {"tool icon", Tool(), false, Head(WBTOOL, 4096)},
        {"stack 0 raised", with([](DiskObject& i) { i.do_StackSize = 0; }), false, Head(WBTOOL, 4096)},
        {"negative stack raised", with([](DiskObject& i) { i.do_StackSize = -1; }), false,
         Head(WBTOOL, 4096)},
        {"stack 8192", with([](DiskObject& i) { i.do_StackSize = 8192; }), false, Head(WBTOOL, 8192)},
        {"positions first", with([](DiskObject& i) {
             i.do_CurrentX = 10;
             i.do_CurrentY = -20;
         }),
         false,
         Join({Attributes()
                   .Number(ICONATTR_CurrentX, 10)
                   .Number(ICONATTR_CurrentY, static_cast<uint32_t>(-20)),
               Head(WBTOOL, 4096)})},
        {"only Y", with([](DiskObject& i) { i.do_CurrentY = 0; }), false,
         Join({Attributes().Number(ICONATTR_CurrentY, 0), Head(WBTOOL, 4096)})},
        {"frameless", Tool(), true, Join({Head(WBTOOL, 4096), Attributes().Number(ICONATTR_Frameless, 1)})},
        {"drawer without drawer data", with([](DiskObject& i) { i.do_Type = WBDRAWER; }), false,
         Join({Head(WBDRAWER, 4096), DrawerBlock(50, 50, 400, 100, 2, 0, 0, 0, 0, 0)})},
        {"view mode 3, flags 2", with([](DiskObject& i) {
             // View mode 3 is written as sort 1, and show joins that sort, shifted left by two,
             // with bit 0 for flags 2: 4 + 1 = 5. The raw flags and view modes follow, so a reader
             // that knows them need not derive anything.
             i.do_Type = WBDRAWER;
             i.do_DrawerData = &byDate;
         }),
         false,
         Join({Head(WBDRAWER, 4096), DrawerBlock(static_cast<uint32_t>(-5), 20, 300, 200, 5, 1,
                                                 static_cast<uint32_t>(-1), 9, 2, 3)})},
        {"view mode 1, flags 0", with([](DiskObject& i) {
             i.do_Type = WBDISK;
             i.do_DrawerData = &byIcon;
         }),
         false, Join({Head(WBDISK, 4096), DrawerBlock(1, 2, 3, 4, 2, 0, 0, 0, 0, 1)})},
        {"view mode 0", with([](DiskObject& i) {
             // View mode 0 is written as show 2 and sort 0, the same as view mode 1. The raw
             // view-modes attribute is what keeps the two apart.
             i.do_Type = WBGARBAGE;
             i.do_DrawerData = &unset;
         }),
         false, Join({Head(WBGARBAGE, 4096), DrawerBlock(0, 0, 0, 0, 2, 0, 0, 0, 0, 0)})},
        {"show all, by size", with([](DiskObject& i) {
             // View mode 4 gives sort 2, and flags 3 set bit 0 of show: 2 * 4 + 1 = 9.
             i.do_Type = WBDRAWER;
             i.do_DrawerData = &showAllBySize;
         }),
         false, Join({Head(WBDRAWER, 4096), DrawerBlock(0, 0, 0, 0, 9, 2, 0, 0, 3, 4)})},
        {"a tool's drawer data is not written", with([](DiskObject& i) { i.do_DrawerData = &byDate; }), false,
         Head(WBTOOL, 4096)},
        {"tool window of 3", with([](DiskObject& i) { i.do_ToolWindow = tw3; }), false,
         Join({Head(WBTOOL, 4096), Attributes().String(ICONATTR_ToolWindow, "abc")})},
        {"tool window of 4", with([](DiskObject& i) { i.do_ToolWindow = tw4; }), false,
         Join({Head(WBTOOL, 4096), Attributes().String(ICONATTR_ToolWindow, "CON:       ")})},
        {"tool window of 11", with([](DiskObject& i) { i.do_ToolWindow = tw11; }), false,
         Join({Head(WBTOOL, 4096), Attributes().String(ICONATTR_ToolWindow, "CON:0/0/1/1")})},
        {"tool window of 12", with([](DiskObject& i) { i.do_ToolWindow = tw12; }), false,
         Join({Head(WBTOOL, 4096), Attributes().String(ICONATTR_ToolWindow, "CON:0/0/10/1       ")})},
        {"empty tool window left out", with([](DiskObject& i) { i.do_ToolWindow = empty; }), false,
         Head(WBTOOL, 4096)},
        {"project without default tool", with([](DiskObject& i) { i.do_Type = WBPROJECT; }), false,
         Join({Head(WBPROJECT, 4096), Bytes{0x80, 0x00, 0x10, 0x0A, 0x00}})},
        {"project with default tool", with([](DiskObject& i) {
             i.do_Type = WBPROJECT;
             i.do_DefaultTool = tool;
         }),
         false, Join({Head(WBPROJECT, 4096), Attributes().String(ICONATTR_DefaultTool, "Sys:Tool")})},
        {"a tool's default tool is not written", with([](DiskObject& i) { i.do_DefaultTool = tool; }), false,
         Head(WBTOOL, 4096)},
        {"tool types in order", with([](DiskObject& i) {
             i.do_ToolTypes = twoTypes;
             i.do_ToolWindow = tw3;
         }),
         false,
         Join({Head(WBTOOL, 4096), Attributes()
                                       .String(ICONATTR_ToolWindow, "abc")
                                       .String(ICONATTR_ToolType, "a")
                                       .String(ICONATTR_ToolType, "")})},
        {"empty tool-type array", with([](DiskObject& i) { i.do_ToolTypes = noTypes; }), false,
         Head(WBTOOL, 4096)},
        {"type widened without sign", with([](DiskObject& i) { i.do_Type = 200; }), false, Head(200, 4096)},
    };
    for (const WriteCase& c : cases) {
        SCOPED_TRACE(c.name);
        // The size is checked apart from the bytes, because the caller allocates by it before
        // writing.
        EXPECT_EQ(AttributeChunkSize(&c.icon, c.frameless), c.expected.size());
        EXPECT_EQ(Written(c.icon, c.frameless), c.expected);
        // The save measures the icon against the limits as a load will
        // count what it wrote: padding and a project's empty tool included.
        AttributeMeasure before = MeasureIconAttributes(&c.icon);
        // Measured from the expected bytes rather than from the icon, so the two counts come from
        // separate sources. They differ as soon as one side forgets the 7 spaces after a 4-letter
        // window or the lone zero byte of a project without a tool.
        AttributeMeasure read = MeasureAttributeChunk(c.expected.data(), c.expected.size());
        EXPECT_EQ(before.toolTypes, read.toolTypes);
        EXPECT_EQ(before.stringBytes, read.stringBytes);
    }
    EXPECT_EQ(Written(Tool(), false).size(), 16u);
}

// What is written is read back, apart from the losses the format has.
TEST_F(AttributeReadTest, RoundTrip) {
    static DrawerData drawer{};
    SetBox(drawer, -7, 11, 320, 240);
    drawer.dd_CurrentX = 3;
    drawer.dd_CurrentY = -4;
    drawer.dd_Flags = 2;
    drawer.dd_ViewModes = 5;
    // View modes of 0 test the raw attribute: show 2 alone would be read back as view mode 1, so
    // getting 0 again depends on the raw value being preferred.
    static DrawerData zeroModes{};
    SetBox(zeroModes, 1, 1, 1, 1);
    // The two spaces at the end are lost on the way back, since a reader cannot tell them from the
    // padding the writer adds.
    static char toolWindow[] = "CON:0/0/640/200/Out  ";
    static char spacedTool[] = "Tool  ";
    static char t1[] = "X=1", t2[] = "", t3[] = " Y ";
    static char* types[] = {t1, t2, t3, nullptr};

    // The icon to write beside the icon expected after reading; the two differ just where the
    // format does not keep a value.
    struct Trip {
        const char* name;
        DiskObject written;
        DiskObject expected;
    };
    DiskObject full = Tool();
    full.do_Type = WBDRAWER;
    full.do_CurrentX = 12;
    full.do_CurrentY = -34;
    full.do_StackSize = 10000;
    full.do_DrawerData = &drawer;
    full.do_ToolWindow = toolWindow;
    full.do_ToolTypes = types;
    // A shallow copy: both sides share the drawer and the tool types, which is enough because the
    // checks compare contents, not addresses.
    DiskObject fullBack = full;
    static char toolWindowBack[] = "CON:0/0/640/200/Out";
    fullBack.do_ToolWindow = toolWindowBack;

    DiskObject project = Tool();
    project.do_Type = WBPROJECT;
    // Below the writer's minimum, so 4096 is expected back. The reader would have kept 100.
    project.do_StackSize = 100;
    project.do_DefaultTool = spacedTool;
    DiskObject projectBack = project;
    static char toolBack[] = "Tool";
    projectBack.do_StackSize = 4096;
    projectBack.do_DefaultTool = toolBack;

    // Its missing default tool is written as an empty string, which the reader turns back into
    // null, so the icon is expected unchanged.
    DiskObject bare = Tool();
    bare.do_Type = WBPROJECT;
    DiskObject disk = Tool();
    disk.do_Type = WBDISK;
    disk.do_DrawerData = &zeroModes;

    const Trip trips[] = {
        {"drawer with everything", full, fullBack},
        {"project: trailing spaces and small stack", project, projectBack},
        {"project without default tool", bare, bare},
        {"view modes 0", disk, disk},
    };
    for (const Trip& t : trips) {
        SCOPED_TRACE(t.name);
        icons.FreeIcon(icon);
        icon = icons.NewIcon();
        freeList = icons.FreeListOf(icon);
        // Each trip is written frameless, so the flag is checked with all four icons although it
        // is passed beside the record.
        ASSERT_EQ(Apply(Written(t.written, true)), 0);
        EXPECT_TRUE(icons.Frameless(icon));
        const DiskObject& e = t.expected;
        EXPECT_EQ(icon->do_Type, e.do_Type);
        EXPECT_EQ(icon->do_CurrentX, e.do_CurrentX);
        EXPECT_EQ(icon->do_CurrentY, e.do_CurrentY);
        EXPECT_EQ(icon->do_StackSize, e.do_StackSize);
        // Keeps null apart from an empty string and compares text, since the strings read back lie
        // in the icon's own block.
        auto str = [](const char* s) { return s ? std::optional<std::string>(s) : std::nullopt; };
        EXPECT_EQ(str(icon->do_DefaultTool), str(e.do_DefaultTool));
        EXPECT_EQ(str(icon->do_ToolWindow), str(e.do_ToolWindow));
        std::vector<std::string> expectedTypes;
        // Accepts a null array as well as one that ends at once; both mean that no tool types are
        // expected.
        for (char** p = e.do_ToolTypes; p && *p; ++p) expectedTypes.emplace_back(*p);
        EXPECT_EQ(ToolTypes(), expectedTypes);
        // A fatal check, because the lines below dereference both pointers once the expected one
        // is known to be set.
        ASSERT_EQ(icon->do_DrawerData != nullptr, e.do_DrawerData != nullptr);
        if (e.do_DrawerData == nullptr) continue;
        const DrawerData& got = *icon->do_DrawerData;
        const DrawerData& want = *e.do_DrawerData;
        EXPECT_EQ(got.dd_NewWindow.LeftEdge, want.dd_NewWindow.LeftEdge);
        EXPECT_EQ(got.dd_NewWindow.TopEdge, want.dd_NewWindow.TopEdge);
        EXPECT_EQ(got.dd_NewWindow.Width, want.dd_NewWindow.Width);
        EXPECT_EQ(got.dd_NewWindow.Height, want.dd_NewWindow.Height);
        EXPECT_EQ(got.dd_CurrentX, want.dd_CurrentX);
        EXPECT_EQ(got.dd_CurrentY, want.dd_CurrentY);
        EXPECT_EQ(got.dd_Flags, want.dd_Flags);
        EXPECT_EQ(got.dd_ViewModes, want.dd_ViewModes);
    }
}

}  // namespace

// The identifiers and the chunk type as the format's bytes, spelled here
// apart from the header every writer and reader takes them from.
TEST(AttributeIdentifiers, AreTheFormatsBytes) {
    const struct {
        uint32_t id;
        uint32_t bytes;
    } cases[] = {
        {ICONATTR_CurrentX, 0x80001001},       {ICONATTR_CurrentY, 0x80001002},
        {ICONATTR_DrawerLeft, 0x80001003},     {ICONATTR_DrawerTop, 0x80001004},
        {ICONATTR_DrawerWidth, 0x80001005},    {ICONATTR_DrawerHeight, 0x80001006},
        {ICONATTR_DrawerShow, 0x80001007},     {ICONATTR_ToolWindow, 0x80001008},
        {ICONATTR_StackSize, 0x80001009},      {ICONATTR_DefaultTool, 0x8000100A},
        {ICONATTR_ToolType, 0x8000100B},       {ICONATTR_DrawerSort, 0x8000100C},
        {ICONATTR_DrawerCurrentX, 0x8000100D}, {ICONATTR_DrawerCurrentY, 0x8000100E},
        {ICONATTR_Type, 0x8000100F},           {ICONATTR_Frameless, 0x80001010},
        {ICONATTR_DrawerFlags, 0x80001011},    {ICONATTR_DrawerViewModes, 0x80001012},
    };
    for (const auto& c : cases) EXPECT_EQ(c.id, c.bytes) << std::hex << c.bytes;
    // The array ends with a zero byte and the comparison includes it, so the constant has to be a
    // terminated string of exactly these four letters.
    const uint8_t type[] = {0x69, 0x63, 0x4F, 0x6E, 0};
    EXPECT_EQ(std::memcmp(ICON_ATTRIBUTE_CHUNK, type, sizeof type), 0);
    // Together the four flags fill the low four bits and nothing above them.
    EXPECT_EQ(CHUNK_AFTER_HEADER | CHUNK_AFTER_PALETTE | CHUNK_IMAGE_DATA_MET | CHUNK_AFTER_IMAGE_DATA, 0x0F);
}

// Which identifiers the readers know and which belong to a drawer window,
// spelled apart from the header.
TEST(AttributeIdentifiers, KnownOnesAndTheDrawerWindows) {
    // The drawer identifiers are not one run: the tool window, stack size, default tool, tool
    // type, type and frameless numbers lie between them, so a plain range test would not do.
    const uint32_t drawer[] = {0x80001003, 0x80001004, 0x80001005, 0x80001006, 0x80001007,
                               0x8000100C, 0x8000100D, 0x8000100E, 0x80001011, 0x80001012};
    // Starts two below the first known identifier and ends two above the last, so an off-by-one at
    // either end of the range shows.
    for (uint32_t id = 0x80000FFF; id <= 0x80001014; ++id) {
        bool known = id >= 0x80001001 && id <= 0x80001012;
        EXPECT_EQ(IsKnownAttribute(id), known) << std::hex << id;
        EXPECT_EQ(IsDrawerAttribute(id),
                  std::find(std::begin(drawer), std::end(drawer), id) != std::end(drawer))
            << std::hex << id;
    }
    EXPECT_FALSE(IsKnownAttribute(0));
    // The low bits match ICONATTR_CurrentX but the top bit is missing, so the whole 32-bit value
    // has to be compared.
    EXPECT_FALSE(IsKnownAttribute(0x00001001));
}
