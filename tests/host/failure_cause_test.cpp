// A failed load or save tells why in words (IMA_ErrorCause), beside its
// number: damaged files, each in the read mode that meets the fault, must
// name the chunk and its offset, the PNG library's message or the module's
// own refusal; a success and a caller that asks only for the number are
// unchanged.
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>

#include "load_support.h"

namespace {

using testpng::Attributes;
using testpng::Bytes;
using testpng::PngStream;

// Each byte is 0x80, alpha included, and a row takes four bytes a pixel: 32 bytes for a width of
// 8.
std::vector<Bytes> RgbaRows(uint32_t width, uint32_t height) {
    return std::vector<Bytes>(height, Bytes(width * 4, 0x80));
}

/// An 8 x 8 RGBA icon, with the attribute data as its "icOn" chunk.
Bytes GoodIcon(const Bytes& attributes = Attributes().Number(ICONATTR_Type, 3)) {
    return PngStream().Header(8, 8, 8, 6).Add("icOn", attributes).ImageData(RgbaRows(8, 8), 4).End();
}

// The file is taken by value, so the caller's good copy stays whole and can be damaged again in
// another way. The index is not checked and must lie inside the file.
Bytes WithByte(Bytes file, size_t at, uint8_t value) {
    file[at] = value;
    return file;
}

// Builds the place as the causes word it. The offset is counted from the start of the file, so
// IHDR, right after the 8-byte signature, is at 8.
std::string At(const Bytes& file, const std::string& type) {
    return type + " chunk at offset " + std::to_string(testpng::ChunkOffset(file, type));
}

// Adds a load that returns the error number, fills in the cause and keeps no icon for the test to
// free.
class FailureCauses : public LoadFixture {
protected:
    /// The host's load with its cause; the icon is freed.
    int32_t LoadWithCause(const std::string& name, std::string* cause) {
        int32_t error = 0;
        DiskObject* icon = host->LoadIcon(name.c_str(), &error, cause);
        if (icon != nullptr) Icons().FreeIcon(icon);
        return error;
    }
};

TEST_F(FailureCauses, DamagedFilesNameTheChunkOrTheReason) {
    Bytes good = GoodIcon();
    // The signature takes 8 bytes, the chunk's length and type 8 more and its data 13, so the CRC
    // starts at 29. The XOR makes sure that the byte really changes.
    Bytes badHeaderCrc = WithByte(good, 29, good[29] ^ 0xFF);  // the IHDR chunk's CRC
    // The cut falls 20 bytes after the start of the chunk: 8 bytes of length and type, then 12
    // bytes of data.
    Bytes cutImageData = testpng::Truncate(good, testpng::ChunkOffset(good, "IDAT") + 20);
    // A zlib stream names method 8 in the low four bits of its first byte; 0x55 has 5 there, so
    // inflating fails at the header.
    Bytes badZlib = PngStream().Header(8, 8, 8, 6).CompressedData(Bytes(40, 0x55)).End();
    // PNG defines filter types 0 to 4. Only the second row carries 7, which the custom mode
    // reports as row 1, counting from 0.
    Bytes badFilter = PngStream()
                          .Header(8, 8, 8, 2)
                          .ImageData(std::vector<Bytes>(8, Bytes(24, 1)), 3, {0, 7, 0, 0, 0, 0, 0, 0})
                          .End();
    // Eight pixels of four channels at two bytes each make the 64 bytes of a row. The file is well
    // formed; only its depth is refused.
    Bytes deep = PngStream().Header(8, 8, 16, 6).ImageData(std::vector<Bytes>(8, Bytes(64, 1)), 8).End();
    // Only the width is over 256, so one side too long must be enough for the refusal.
    Bytes wide = PngStream().Header(300, 2, 8, 0).ImageData(std::vector<Bytes>(2, Bytes(300, 0)), 1).End();
    // Colour type 3 holds palette indexes, so the image cannot be shown without the PLTE chunk
    // left out here.
    Bytes noPalette = PngStream().Header(8, 8, 8, 3).ImageData(std::vector<Bytes>(8, Bytes(8, 0)), 1).End();
    // One more than the limit of 16,384.
    Attributes many;
    for (int i = 0; i < 16385; ++i) many.String(ICONATTR_ToolType, "T");
    Bytes badEnd = good;
    // IEND is the last chunk and ends with its CRC, so the last byte of the file belongs to it.
    badEnd[badEnd.size() - 1] ^= 0xFF;  // the IEND chunk's CRC

    struct Case {
        const char* what;
        uint32_t mode;
        Bytes file;
        int32_t error;
        std::string words;  // found in the cause
    };
    // Some files stand here twice because the two modes word the same fault differently: filter
    // type 7 is a bad adaptive filter value in standard mode and a row number in custom mode. The
    // words need only occur in the cause, so the standard row for bad zlib data ends at the colon
    // and leaves the rest open.
    const Case cases[] = {
        {"IHDR CRC", READMODE_STANDARD, badHeaderCrc, ERROR_OBJECT_WRONG_TYPE,
         "IHDR chunk at offset 8: CRC error"},
        {"IEND CRC", READMODE_STANDARD, badEnd, ERROR_OBJECT_WRONG_TYPE, At(good, "IEND") + ": CRC error"},
        {"cut IDAT", READMODE_STANDARD, cutImageData, ERROR_OBJECT_WRONG_TYPE,
         At(good, "IDAT") + ": the file ends inside the chunk"},
        {"cut IDAT", READMODE_CUSTOM, cutImageData, ERROR_OBJECT_WRONG_TYPE,
         "no image data (IDAT); the file ends inside the " + At(good, "IDAT")},
        {"bad zlib data", READMODE_STANDARD, badZlib, ERROR_OBJECT_WRONG_TYPE, At(badZlib, "IDAT") + ": "},
        {"bad zlib data", READMODE_CUSTOM, badZlib, ERROR_OBJECT_WRONG_TYPE,
         "the image data (IDAT) does not inflate"},
        {"filter type 7", READMODE_STANDARD, badFilter, ERROR_OBJECT_WRONG_TYPE,
         At(badFilter, "IDAT") + ": bad adaptive filter value"},
        {"filter type 7", READMODE_CUSTOM, badFilter, ERROR_OBJECT_WRONG_TYPE,
         "row 1 of the image data has filter type 7"},
        {"16-bit", READMODE_CUSTOM, deep, ERROR_OBJECT_WRONG_TYPE,
         "the CUSTOM read mode does not take 16-bit images (this one is 16-bit RGBA)"},
        {"300 x 2", READMODE_STANDARD, wide, ERROR_OBJECT_TOO_LARGE,
         "the image is 300 x 2; icons are at most 256 x 256 pixels"},
        {"300 x 2", READMODE_CUSTOM, wide, ERROR_OBJECT_TOO_LARGE,
         "the image is 300 x 2; icons are at most 256 x 256 pixels"},
        {"no PLTE", READMODE_CUSTOM, noPalette, ERROR_OBJECT_WRONG_TYPE, "no PLTE chunk"},
        {"16,385 tool types", READMODE_STANDARD, GoodIcon(many), ERROR_OBJECT_TOO_LARGE,
         "its icOn chunk holds 16,385 tool types; an icon holds at most 16,384"},
        {"16,385 tool types", READMODE_CUSTOM, GoodIcon(many), ERROR_OBJECT_TOO_LARGE,
         "its icOn chunk holds 16,385 tool types; an icon holds at most 16,384"},
        {"text", READMODE_STANDARD, Bytes{'h', 'e', 'l', 'l', 'o', ' ', 'i', 'c', 'o', 'n', 's'},
         ERROR_OBJECT_WRONG_TYPE, "not a PNG file"},
        {"empty", READMODE_CUSTOM, Bytes{}, ERROR_OBJECT_WRONG_TYPE, "the file is empty"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.what) + (c.mode == READMODE_CUSTOM ? ", custom" : ", standard"));
        Base()->readMode = c.mode;
        std::string name = WriteIcon("Damaged", c.file);
        std::string cause;
        EXPECT_EQ(LoadWithCause(name, &cause), c.error);
        EXPECT_NE(cause.find(c.words), std::string::npos) << cause;
        // A cause must be plain printable ASCII. Bytes from 0x80 fail whether char is signed or
        // not: they are either negative or above the upper bound.
        for (char ch : cause) EXPECT_TRUE(ch >= 0x20 && ch < 0x7f) << cause;
    }
}

TEST_F(FailureCauses, ASuccessAndTheNumberAloneAreAsBefore) {
    std::string good = WriteIcon("Good", GoodIcon());
    // Damages the same CRC byte by setting it to 0, which works only while the good file has
    // another value there. If it did not, the expectations for the bad file would fail.
    std::string bad = WriteIcon("Bad", WithByte(GoodIcon(), 29, 0));
    // The buffer is emptied at entry, whatever it held; the number alone
    // is the number it always was.
    char words[IMA_ERROR_CAUSE_SIZE] = "left over";
    for (const std::string& name : {good, bad}) {
        SCOPED_TRACE(name);
        // Starting from -1 shows that the load wrote the number itself, also when that number is
        // 0.
        int32_t withCause = -1, alone = -1;
        std::strcpy(words, "left over");
        DiskObject* icon = Icons().NewIcon();
        // The module is called directly here, so the cause goes into a plain character buffer and
        // not into the host's string.
        const TagItem tags[] = {{IMA_FreeList, reinterpret_cast<uintptr_t>(Icons().FreeListOf(icon))},
                                {IMA_ErrorCode, reinterpret_cast<uintptr_t>(&withCause)},
                                {IMA_ErrorCause, reinterpret_cast<uintptr_t>(words)},
                                {TAG_DONE, 0}};
        bool loaded = Main()->LoadIcon(Main(), name.c_str(), icon, tags) != nullptr;
        Icons().FreeIcon(icon);
        LoadResult plain = Load(name);
        // Asking for the words as well must not change the number.
        EXPECT_EQ(withCause, plain.error);
        EXPECT_EQ(loaded, name == good);
        EXPECT_EQ(std::string(words).empty(), name == good) << words;
        alone = plain.error;
        EXPECT_EQ(alone, name == good ? 0 : ERROR_OBJECT_WRONG_TYPE);
    }
    // A second image that does not decode is no failure and leaves no words.
    Bytes twoImages = testpng::IconFile(GoodIcon(), WithByte(GoodIcon(), 29, 0));
    // Filled beforehand, so that the empty string at the end proves the load cleared it.
    std::string cause = "left over";
    EXPECT_EQ(LoadWithCause(WriteIcon("Two", twoImages), &cause), 0);
    EXPECT_EQ(cause, "");
}

TEST_F(FailureCauses, SaveRefusalsSayWhy) {
    std::string source = WriteIcon("Source", GoodIcon());
    int32_t error = 0;
    DiskObject* icon = host->LoadIcon(source.c_str(), &error);
    ASSERT_NE(icon, nullptr) << error;
    // The icon "Dir" is stored as "Dir.info", so a directory of that name stands where the file
    // should go.
    std::filesystem::create_directory(Scratch("Dir.info"));
    std::string cause;
    EXPECT_FALSE(host->SaveIcon(Scratch("Dir").c_str(), icon, false, &error, &cause));
    EXPECT_EQ(error, ERROR_OBJECT_WRONG_TYPE);
    EXPECT_EQ(cause, "not an ordinary file");
    // Root may write in spite of the mode bits, so the refusal can be tested only as another user.
    // Write permission is given back afterwards because the later save to the same file has to
    // succeed.
    if (::geteuid() != 0) {
        ::chmod(Scratch("Source.info").c_str(), 0444);
        EXPECT_FALSE(host->SaveIcon(source.c_str(), icon, false, &error, &cause));
        EXPECT_EQ(error, ERROR_WRITE_PROTECTED);
        EXPECT_EQ(cause, "the icon file's protection does not let it be written");
        ::chmod(Scratch("Source.info").c_str(), 0644);
    }
    // The list points into these strings, so they must neither move nor go away while the icon
    // uses it. A null pointer ends the list, as the icon's tool types require.
    std::vector<std::string> types(16385, "T");
    std::vector<char*> list;
    for (std::string& type : types) list.push_back(type.data());
    list.push_back(nullptr);
    // The icon's own list is kept and put back, so that neither the next save nor FreeIcon meets
    // pointers into the vectors.
    char** before = icon->do_ToolTypes;
    icon->do_ToolTypes = list.data();
    EXPECT_FALSE(host->SaveIcon(source.c_str(), icon, false, &error, &cause));
    EXPECT_EQ(error, ERROR_OBJECT_TOO_LARGE);
    EXPECT_EQ(cause, "16,385 tool types; an icon holds at most 16,384");
    icon->do_ToolTypes = before;
    // The same icon now saves, so the refusals left nothing behind in it, and the cause still
    // filled by the last one is emptied.
    EXPECT_TRUE(host->SaveIcon(source.c_str(), icon, false, &error, &cause)) << cause;
    EXPECT_EQ(cause, "");

    char words[IMA_ERROR_CAUSE_SIZE];
    const TagItem tags[] = {{IMA_FreeList, reinterpret_cast<uintptr_t>(Icons().FreeListOf(icon))},
                            {IMA_ErrorCode, reinterpret_cast<uintptr_t>(&error)},
                            {IMA_SaveFormat, reinterpret_cast<uintptr_t>("GIF")},
                            {IMA_ErrorCause, reinterpret_cast<uintptr_t>(words)},
                            {TAG_DONE, 0}};
    // Called directly, because the format is chosen by a tag. The buffer starts without a value,
    // so the words compared below must come from this call.
    EXPECT_EQ(Main()->SaveIcon(Main(), source.c_str(), icon, tags), 0);
    EXPECT_EQ(error, ERROR_ACTION_NOT_KNOWN);
    EXPECT_STREQ(words, "this module saves PNG icons, not GIF");
    Icons().FreeIcon(icon);
}

}  // namespace
