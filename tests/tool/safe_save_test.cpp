// What the tool's changes and exports guarantee beyond one run: runs that
// change one icon at once all keep their change, a file with two attribute
// chunks leaves a save with one that both read modes agree on, an export
// follows links and writes devices and FIFOs in place, and a chosen read
// mode needs no directory of its own.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <random>
#include <thread>

#include "png_bytes.h"
#include "tool_fixture.h"

namespace {

namespace fs = std::filesystem;

class SafeSave : public ToolFixture {
protected:
    // Anything but exactly one line of output gives a null Json instead of an exception, so
    // looking up a key in the answer yields null and the caller's comparison with a real value
    // fails.
    Json Info(const std::string& icon, const std::string& readMode = "standard") {
        ToolRun run = Run({"info", "--json", "--read-mode", readMode, icon});
        EXPECT_EQ(run.status, 0) << run.err;
        std::vector<Json> lines = JsonLines(run.out);
        return lines.size() == 1 ? lines[0] : Json();
    }
    /// Names in a directory.
    static std::vector<std::string> Names(const std::string& directory) {
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(directory)) names.push_back(entry.path().filename());
        // A directory iterator promises no order, so the names are sorted to be comparable with a
        // written list.
        std::sort(names.begin(), names.end());
        return names;
    }
};

/// A chunk as the PNG standard lays it out (length, type, data, CRC).
Bytes Chunk(const std::string& type, const Bytes& data) {
    Bytes chunk;
    uint32_t length = static_cast<uint32_t>(data.size());
    // The length is stored high byte first and counts the data alone: 16 bytes of data give 00 00
    // 00 10 and a chunk of 28 bytes in all.
    for (int shift = 24; shift >= 0; shift -= 8) chunk.push_back(static_cast<uint8_t>(length >> shift));
    chunk.insert(chunk.end(), type.begin(), type.end());
    chunk.insert(chunk.end(), data.begin(), data.end());
    // The CRC covers type and data but not the length, hence the start at byte 4 and the 4 added
    // to the size.
    uLong crc = crc32(0, chunk.data() + 4, static_cast<uInt>(4 + data.size()));
    for (int shift = 24; shift >= 0; shift -= 8) chunk.push_back(static_cast<uint8_t>(crc >> shift));
    return chunk;
}

TEST_F(SafeSave, EightRunsAppendingToOneIconKeepEveryAppend) {
    std::string icon = CopyExample("Tool.info");
    constexpr int kRuns = 8;
    constexpr int kAppends = 50;
    // Each thread counts in its own element, so no lock is needed, and the counts are read after
    // all threads are joined.
    std::vector<int> failures(kRuns, 0);
    std::vector<std::thread> runs;
    for (int r = 0; r < kRuns; ++r) {
        runs.emplace_back([&, r] {
            for (int n = 0; n < kAppends; ++n) {
                // Run and step make each value unique, such as R3=17. A change overwritten by
                // another run therefore shows up as a missing entry.
                std::string value = "R" + std::to_string(r) + "=" + std::to_string(n);
                // RunQuietly rather than Run, because Run captures into the same two scratch files
                // each time and threads would overwrite each other's output.
                if (RunQuietly({"set", icon, "--tooltype", value}) != 0) ++failures[r];
            }
        });
    }
    for (std::thread& run : runs) run.join();
    for (int r = 0; r < kRuns; ++r) EXPECT_EQ(failures[r], 0) << "run " << r;

    Json report = Info(icon);
    std::set<std::string> types;
    for (const Json& type : report["toolTypes"]) types.insert(type.get<std::string>());
    // Tool.info starts without tool types, so the set must hold exactly 8 * 50 = 400 entries.
    EXPECT_EQ(types.size(), static_cast<size_t>(kRuns * kAppends));
    // env and tmp come from SetUp, and the two text files from the Run inside Info. A further name
    // would be something the tool left behind.
    EXPECT_EQ(Names(Scratch("")),
              (std::vector<std::string>{"Tool.info", "env", "stderr.txt", "stdout.txt", "tmp"}))
        << "no lock or temporary file left";
}

TEST_F(SafeSave, TwoAttributeChunksLeaveASaveAsOneBothReadModesRead) {
    // The example's own attribute chunk first, one with another position
    // after the image data.
    Bytes original = ReadFile(Example("Tool.info"));
    std::vector<FileChunk> chunks = FileChunks(original);
    const FileChunk* end = FindChunk(chunks, "IEND");
    ASSERT_NE(end, nullptr);
    // Two attributes of eight bytes, each an id and a value with the high byte first: 0x80001001
    // with 99 and 0x80001002 with 98. They differ from the example's own 12 and 34, so it can be
    // told which chunk was read.
    Bytes other = {0x80, 0x00, 0x10, 0x01, 0, 0, 0, 99, 0x80, 0x00, 0x10, 0x02, 0, 0, 0, 98};
    // The file is cut at the length field of IEND and the extra chunk put in between, because IEND
    // has to stay the last chunk of the datastream.
    Bytes twice(original.begin(), original.begin() + static_cast<long>(end->offset));
    Bytes extra = Chunk("icOn", other);
    twice.insert(twice.end(), extra.begin(), extra.end());
    twice.insert(twice.end(), original.begin() + static_cast<long>(end->offset), original.end());

    // The @ stands for the icon's path, which is filled in at index 1 below. Both ways of setting
    // a position must merge the chunks.
    const std::vector<std::string> changes[] = {{"move", "@", "5,6"}, {"set", "@", "--position", "5,6"}};
    for (const std::vector<std::string>& change : changes) {
        SCOPED_TRACE(change[0]);
        std::string icon = Scratch("Twice.info");
        // Written afresh for each command, so the second one also starts from two attribute chunks
        // and not from the first one's result.
        WriteFile(icon, twice);
        EXPECT_EQ(Info(icon, "standard")["position"], Info(icon, "custom")["position"])
            << "both take the first";
        std::vector<std::string> args = change;
        args[1] = icon;
        ToolRun run = Run(args);
        ASSERT_EQ(run.status, 0) << run.err;
        Bytes after = ReadFile(icon);
        size_t attributeChunks = 0;
        // Counts over the whole file, so a second chunk is noticed wherever the save may have put
        // it.
        for (const FileChunk& chunk : FileChunks(after)) attributeChunks += chunk.type == "icOn" ? 1 : 0;
        EXPECT_EQ(attributeChunks, 1u);
        Json position = {{"x", 5}, {"y", 6}};
        EXPECT_EQ(Info(icon, "standard")["position"], position);
        EXPECT_EQ(Info(icon, "custom")["position"], position);
    }
}

TEST_F(SafeSave, ChangesFollowLinksAndKeepTheMode) {
    fs::create_directory(Scratch("real"));
    std::string real = Scratch("real/Tool.info");
    WriteFile(real, ReadFile(Example("Tool.info")));
    ::chmod(real.c_str(), 0600);
    // The link's target is relative and resolves from the link's own directory. Link and file lie
    // in different directories, so a replacement made beside the link would be noticed.
    fs::create_symlink("real/Tool.info", Scratch("Link.info"));
    ASSERT_EQ(Run({"set", Scratch("Link"), "--stack", "9000"}).status, 0);
    ASSERT_EQ(Run({"move", Scratch("Link"), "1,2"}).status, 0);
    EXPECT_TRUE(fs::is_symlink(Scratch("Link.info")));
    EXPECT_EQ(Info(real)["stackSize"], 9000);
    // The mode was set to 0600 before two saves. A newly created file put in place without taking
    // over the mode could differ here.
    EXPECT_EQ(fs::status(real).permissions(), fs::perms::owner_read | fs::perms::owner_write);
    EXPECT_EQ(Names(Scratch("real")), std::vector<std::string>{"Tool.info"});

    ::chmod(real.c_str(), 0444);
    // The bytes are kept from before the refused change, since status and message alone would not
    // show that the file stayed untouched.
    Bytes before = ReadFile(real);
    ToolRun refused = Run({"set", Scratch("Link"), "--stack", "10000"});
    EXPECT_EQ(refused.status, 2);
    EXPECT_NE(refused.err.find("error 223 (file is write protected)"), std::string::npos) << refused.err;
    EXPECT_EQ(ReadFile(real), before);
}

TEST_F(SafeSave, CreateOverWhatIsNoOrdinaryFileIsRefused) {
    ASSERT_EQ(::mkfifo(Scratch("Fifo.info").c_str(), 0600), 0);  // nobody reads it: must not block
    fs::create_directory(Scratch("Dir.info"));
    for (const char* name : {"Fifo", "Dir"}) {
        SCOPED_TRACE(name);
        ToolRun run = Run({"create", Scratch(name), "--image", Example("png/Tool.png")});
        EXPECT_EQ(run.status, 2);
        // The whole message is compared, including the .info that the tool adds to the name it was
        // given.
        EXPECT_EQ(run.err, Scratch(std::string(name) + ".info") +
                               ": error 212 (object wrong type): not an ordinary file\n");
    }
    EXPECT_TRUE(fs::is_fifo(Scratch("Fifo.info")));
    EXPECT_TRUE(fs::is_empty(Scratch("Dir.info")));
}

TEST_F(SafeSave, ExportFollowsLinksAndWritesDevicesAndFifosInPlace) {
    // A link to a private file: the file is replaced, keeps its mode, the
    // link stays.
    std::string target = Scratch("picture.png");
    WriteFile(target, {1, 2, 3});
    ::chmod(target.c_str(), 0600);
    fs::create_symlink("picture.png", Scratch("link.png"));
    ASSERT_EQ(Run({"export", Example("Tool"), "-o", Scratch("link.png")}).status, 0);
    EXPECT_TRUE(fs::is_symlink(Scratch("link.png")));
    RgbaImage image;
    // Reading through the target's own name proves that the picture arrived in the linked file.
    // The three bytes written at first are no PNG, so an untouched file would fail.
    EXPECT_TRUE(ReadRgbaPng(target, &image));
    EXPECT_EQ(fs::status(target).permissions(), fs::perms::owner_read | fs::perms::owner_write);

    // A device behind a link takes the bytes and stays the device.
    fs::create_symlink("/dev/null", Scratch("null.png"));
    ASSERT_EQ(Run({"export", Example("Tool"), "-o", Scratch("null.png")}).status, 0);
    // A save that renames a new file over its target would leave an ordinary file here, so the
    // node's type is checked as well as the link's.
    EXPECT_TRUE(fs::is_character_file("/dev/null"));
    EXPECT_TRUE(fs::is_symlink(Scratch("null.png")));

    // A FIFO with its reader ready gets the whole picture through it.
    std::string fifo = Scratch("pipe.png");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    Bytes piped;
    // Opening a FIFO waits for the other side, and Run does not return before the tool ends, so
    // the reader needs a thread of its own. Its loop ends when read answers 0, once the last
    // writer has closed.
    std::thread reader([&] {
        int fd = ::open(fifo.c_str(), O_RDONLY | O_CLOEXEC);
        uint8_t buffer[4096];
        ssize_t got;
        while (fd >= 0 && (got = ::read(fd, buffer, sizeof buffer)) > 0)
            piped.insert(piped.end(), buffer, buffer + got);
        if (fd >= 0) ::close(fd);
    });
    ToolRun run = Run({"export", Example("Tool"), "-o", fifo});
    // Joined before the first assertion: an ASSERT that returned with the thread still joinable
    // would terminate the whole program. It also makes piped ready to be read here.
    reader.join();
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_TRUE(fs::is_fifo(fifo));
    // The PNG signature is 8 bytes long with the letter P as its second byte, so this asks for
    // more than the signature and checks that it is one.
    ASSERT_GT(piped.size(), 8u);
    EXPECT_EQ(piped[1], 'P');
    EXPECT_EQ(Names(Scratch("")), (std::vector<std::string>{"env", "link.png", "null.png", "picture.png",
                                                            "pipe.png", "stderr.txt", "stdout.txt", "tmp"}));
}

TEST_F(SafeSave, AChosenReadModeNeedsNoDirectory) {
    // This remove takes an empty directory only and throws on a full one; SetUp has just made it
    // and no run has used it yet.
    fs::remove(TempDirectory());  // no temporary directory to be had at all
    std::string icon = CopyExample("Project.info");
    ToolRun run = Run({"info", "--json", "--read-mode", "custom", icon});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(JsonLines(run.out).at(0)["readMode"], "CUSTOM");
    EXPECT_EQ(Run({"move", icon, "3,4", "--read-mode", "custom"}).status, 0);
    EXPECT_FALSE(fs::exists(TempDirectory()));
    EXPECT_TRUE(fs::is_empty(EnvDirectory()));
}

// Runs killed at random moments (a fixed sequence of them): the icons stay
// whole, and what a killed run left beside them is gone after the next run
// that changes them.
TEST_F(SafeSave, KilledRunsLeaveNoTornIconAndNothingTheNextRunDoesNotRemove) {
    std::string icon = CopyExample("Tool.info");
    std::string made = Scratch("New");
    std::string picture = Scratch("out.png");
    std::string image = Example("png/Tool.png");
    const std::vector<std::string> commands[] = {
        {"set", icon, "--tooltype", "K=1"},
        {"move", icon, "3,4"},
        {"set", icon, "--read-mode", "custom", "--stack", "5000"},
        {"create", made, "--image", image},
        {"export", icon, "-o", picture},
    };
    // The seed is fixed and the standard defines the sequence of mt19937, so the delays are the
    // same each time. Where in its work a run is hit still depends on the machine.
    std::mt19937 random(20261220);
    int killed = 0;
    for (int n = 0; n < 60; ++n) {
        // Sixty rounds over five commands give each command twelve turns. The quiet start leaves
        // no output files in the scratch directory, which the list of names at the end relies on.
        pid_t run = StartQuietly(commands[n % 5]);
        ASSERT_GT(run, 0);
        // Between 0 and 19999 microseconds, so that the signal can land at different stages of a
        // run.
        std::this_thread::sleep_for(std::chrono::microseconds(random() % 20000));
        // The signal is sent before Wait collects the child. Until then its process id cannot be
        // given to another process.
        if (::kill(run, SIGKILL) == 0) ++killed;
        Wait(run);
        for (const std::string& file : {icon, made + ".info"}) {
            // New.info may not exist until a create has got far enough, so absence is accepted,
            // while a file that exists must be readable.
            if (fs::exists(file)) {
                EXPECT_EQ(RunQuietly({"info", file}), 0) << "torn after run " << n;
            }
        }
    }
    EXPECT_GT(killed, 10);
    // Each command now runs once to its end, so every icon and the exported picture get a
    // completed run that can clear up after the killed ones.
    for (const std::vector<std::string>& command : commands) EXPECT_EQ(RunQuietly(command), 0);
    EXPECT_EQ(Names(Scratch("")),
              (std::vector<std::string>{"New.info", "Tool.info", "env", "out.png", "tmp"}));
    EXPECT_TRUE(fs::is_empty(TempDirectory()));
}

}  // namespace
