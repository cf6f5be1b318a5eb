// The module and the icon library called from many threads at once, as the
// platform's icon library calls its modules from several tasks and as
// `icontool -j` does: loads, saves and queries of distinct icons and of the
// same icon and file, in both read modes. The ThreadSanitizer build
// (scripts/test.sh, build-tsan) runs these and must report nothing.
#include <gtest/gtest.h>

#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "run/batch_runner.h"
#include "iconhost/icon_host.h"
#include "platform/system.h"
#include "support/png_builder.h"

namespace {

namespace fs = std::filesystem;
using testpng::Bytes;

// Eight threads of twelve rounds make 96 passes through a test body. With the three icons of
// TestIcons, a thread taking (thread + round) % 3 gets to each icon four times.
constexpr int kThreads = 8;
constexpr int kRounds = 12;

/// What a load gives, to tell one load from another.
struct Loaded {
    // The zero defaults are also the empty description that LoadOrFail returns, and its width of 0
    // matches no reference.
    uint32_t width = 0, height = 0, format = 0;
    Bytes pixels1, pixels2, palette1;
    int32_t x = 0, y = 0;
    int type = 0;
    size_t chunks = 0;
    // The defaulted comparison covers every member, so a field added here joins all the checks
    // once Describe fills it.
    bool operator==(const Loaded&) const = default;
};

// Appends to rows rather than replacing them. The casts wrap modulo 256: seed 90 at x = 31, y = 29
// gives 307 - 256 = 51, then 145, 90 and alpha 255. The ten pixels with x + y < 4 are transparent.
void RgbaRows(uint32_t width, uint32_t height, uint8_t seed, std::vector<Bytes>* rows) {
    for (uint32_t y = 0; y < height; ++y) {
        Bytes row;
        for (uint32_t x = 0; x < width; ++x) {
            row.insert(row.end(), {static_cast<uint8_t>(x * 7 + seed), static_cast<uint8_t>(y * 5),
                                   static_cast<uint8_t>(seed), static_cast<uint8_t>(x + y < 4 ? 0 : 255)});
        }
        rows->push_back(row);
    }
}

/// Icons of the classes both read modes take: palette, RGBA, two RGBA images.
std::vector<Bytes> TestIcons() {
    // The order is relied on: the tests take index 1 for the icon with one RGBA image and index 2
    // for the one with two.
    std::vector<Bytes> icons;
    Bytes attributes = testpng::Attributes()
                           .Number(ICONATTR_CurrentX, 10)
                           .Number(ICONATTR_CurrentY, 20)
                           .Number(ICONATTR_Type, 3)
                           .String(ICONATTR_ToolType, "SIZE=12");
    std::vector<Bytes> palRows;
    for (uint32_t y = 0; y < 20; ++y) {
        Bytes row;
        for (uint32_t x = 0; x < 24; ++x) row.push_back(static_cast<uint8_t>((x + y) % 4));
        palRows.push_back(row);
    }
    // Four RGB triplets, matching the indices 0 to 3 that (x + y) % 4 gives.
    Bytes palette = {0, 0, 0, 255, 255, 255, 200, 40, 40, 40, 40, 200};
    icons.push_back(testpng::SimplePng(24, 20, 8, 3, palRows, palette, {0}, &attributes));
    std::vector<Bytes> rgba, rgba2;
    RgbaRows(32, 30, 1, &rgba);
    RgbaRows(32, 30, 90, &rgba2);
    icons.push_back(testpng::SimplePng(32, 30, 8, 6, rgba, {}, {}, &attributes));
    // Just the first PNG carries the attributes. The other seed keeps the two images apart, so a
    // load that swaps them fails the comparison.
    icons.push_back(testpng::IconFile(testpng::SimplePng(32, 30, 8, 6, rgba, {}, {}, &attributes),
                                      testpng::SimplePng(32, 30, 8, 6, rgba2)));
    return icons;
}

// Runs each test in a directory of its own, with the read mode as the parameter. SetUp loads the
// icons on one thread and keeps what they gave; the tests then compare what many threads load with
// those references.
class ConcurrentIcons : public ::testing::TestWithParam<const char*> {
protected:
    void SetUp() override {
        std::string test = ::testing::UnitTest::GetInstance()->current_test_info()->name();
        // The name of a parameterized test ends in a slash and an index, such as /0, which would
        // otherwise become a further directory level.
        for (char& c : test) {
            if (c == '/') c = '_';
        }
        scratch_ = fs::temp_directory_path() / ("tessel-threads-" + std::to_string(::getpid()) + "-" + test);
        fs::remove_all(scratch_);
        fs::create_directories(scratch_ / "ENV" / "DadeZorodis");
        // The temporary stream closes at the end of the statement, so the setting is on disk
        // before the host loads the module.
        std::ofstream(scratch_ / "ENV" / "DadeZorodis" / "tessel") << "READMODE=" << GetParam() << "\n";
        ::setenv("TESSEL_ENV_DIR", (scratch_ / "ENV").c_str(), 1);
        host_ = std::make_unique<IconHost>(&system_.exec);
        // A failure here ends SetUp, and gtest then skips the test body but still runs TearDown.
        ASSERT_TRUE(host_->Load("tessel", TESSEL_TEST_MODULE_DIR)) << host_->Error();
        std::vector<Bytes> icons = TestIcons();
        for (size_t i = 0; i < icons.size(); ++i) {
            std::string name = Path("icon" + std::to_string(i));
            std::ofstream(name + ".info", std::ios::binary)
                .write(reinterpret_cast<const char*>(icons[i].data()),
                       static_cast<std::streamsize>(icons[i].size()));
            // LoadIcon takes the name without .info. names_ and references_ grow together, so one
            // index serves both, and the threads later only read them.
            names_.push_back(name);
            references_.push_back(LoadOrFail(name));
        }
    }
    // The host goes before the files it worked on. The error_code overload reports a failed
    // removal without throwing, so cleanup can't fail a test.
    void TearDown() override {
        host_.reset();
        std::error_code ignored;
        fs::remove_all(scratch_, ignored);
    }

    std::string Path(const std::string& name) const { return (scratch_ / name).string(); }

    // Copies the pixels and palette out of the icon, so the description stays good after FreeIcon.
    // It doesn't write to the icon, which lets several threads describe the shared one.
    Loaded Describe(DiskObject* icon) {
        IconLibrary& icons = host_->Icons();
        Loaded loaded;
        loaded.width = icons.Width(icon);
        loaded.height = icons.Height(icon);
        loaded.format = icons.ImageDataFormat(icon);
        // Four bytes a pixel for direct mapped images, one otherwise: 32 x 30 gives 3840 bytes and
        // 24 x 20 palette pixels give 480. The same count serves both images.
        size_t bytes =
            static_cast<size_t>(loaded.width) * loaded.height * (loaded.format == IDFMT_DIRECTMAPPED ? 4 : 1);
        IconImage first = icons.Image(icon, 1);
        IconImage second = icons.Image(icon, 2);
        loaded.pixels1.assign(first.pixels, first.pixels + bytes);
        // An icon with one image leaves pixels2 empty, so losing or gaining a second image shows
        // as a difference.
        if (second.pixels != nullptr) loaded.pixels2.assign(second.pixels, second.pixels + bytes);
        if (first.palette != nullptr)
            loaded.palette1.assign(first.palette, first.palette + first.paletteSize * 3);
        loaded.x = icon->do_CurrentX;
        loaded.y = icon->do_CurrentY;
        loaded.type = icon->do_Type;
        // The chunk count brings the module's own record into the comparison; an icon without a
        // record counts as 0.
        const auto* record = static_cast<const ModulePrivate*>(icons.ModulePrivatePointer(icon));
        loaded.chunks = record != nullptr ? record->chunkCount : 0;
        return loaded;
    }
    /// Loads and describes an icon; an empty description when it fails.
    Loaded LoadOrFail(const std::string& name) {
        int32_t error = 0;
        DiskObject* icon = host_->LoadIcon(name.c_str(), &error);
        if (icon == nullptr) {
            // ADD_FAILURE works in a function that returns a value, where ASSERT macros don't
            // compile, and lets the caller go on.
            ADD_FAILURE() << name << ": error " << error;
            return {};
        }
        Loaded loaded = Describe(icon);
        host_->Icons().FreeIcon(icon);
        return loaded;
    }
    template <typename Work>
    static void OnEveryThread(Work work) {
        // Each thread gets its own copy of work, but what the lambda captured by reference is
        // shared. Joining before the return keeps those captured locals alive for as long as a
        // thread can use them.
        std::vector<std::thread> threads;
        for (int t = 0; t < kThreads; ++t) threads.emplace_back(work, t);
        for (std::thread& thread : threads) thread.join();
    }

    // Declared before host_, which holds a pointer into it, so that it is destroyed after the
    // host.
    StandardSystem system_;
    std::unique_ptr<IconHost> host_;
    fs::path scratch_;
    std::vector<std::string> names_;
    std::vector<Loaded> references_;
};

TEST_P(ConcurrentIcons, DistinctIconsLoadSaveAndMoveOnEveryThread) {
    std::atomic<int> failures{0};
    OnEveryThread([&](int thread) {
        for (int round = 0; round < kRounds; ++round) {
            // In round 0 threads 0, 3 and 6 load icon 0 together while the others load icons 1 and
            // 2, so same and distinct files mix.
            size_t which = static_cast<size_t>(thread + round) % names_.size();
            int32_t error = 0;
            DiskObject* icon = host_->LoadIcon(names_[which].c_str(), &error);
            if (icon == nullptr || !(Describe(icon) == references_[which])) {
                ++failures;
                if (icon != nullptr) host_->Icons().FreeIcon(icon);
                continue;
            }
            // One file for each thread, overwritten round after round with a different icon, since
            // (thread + round) % 3 moves on.
            std::string own = Path("own" + std::to_string(thread));
            icon->do_CurrentX = thread;
            bool saved = host_->SaveIcon(own.c_str(), icon, false, &error);
            // Y changes between the saves, so the file must end with the second save's value. A
            // second save that wrote nothing would leave 20, which no round from 0 to 11 equals.
            icon->do_CurrentY = round;
            saved = saved && host_->SaveIcon(own.c_str(), icon, true, &error);
            host_->Icons().FreeIcon(icon);
            DiskObject* back = saved ? host_->LoadIcon(own.c_str(), &error) : nullptr;
            if (back == nullptr) {
                ++failures;
                continue;
            }
            // Only the position may differ from the reference; pixels, type and chunk count have
            // to survive both saves.
            Loaded expected = references_[which];
            expected.x = thread;
            expected.y = round;
            if (!(Describe(back) == expected)) ++failures;
            host_->Icons().FreeIcon(back);
        }
    });
    EXPECT_EQ(failures.load(), 0);
}

TEST_P(ConcurrentIcons, OneFileAndOneIconFromEveryThread) {
    int32_t error = 0;
    DiskObject* shared = host_->LoadIcon(names_[2].c_str(), &error);
    ASSERT_NE(shared, nullptr) << error;
    TesselIFace* main = host_->Main();
    std::atomic<int> failures{0};
    OnEveryThread([&](int) {
        for (int round = 0; round < kRounds; ++round) {
            // The same file loaded by all at once...
            int32_t error = 0;
            DiskObject* icon = host_->LoadIcon(names_[2].c_str(), &error);
            if (icon == nullptr || !(Describe(icon) == references_[2])) ++failures;
            // Freed apart from the check above, so an icon that loaded with wrong contents is
            // released too.
            if (icon != nullptr) host_->Icons().FreeIcon(icon);
            // ...and one loaded icon asked by all at once.
            const char* format = nullptr;
            // The tag data is the address of this thread's own pointer. It starts as null, so an
            // answer that doesn't fill it counts as a failure.
            const TagItem query[] = {{IMA_IconFormat, reinterpret_cast<uintptr_t>(&format)}, {TAG_DONE, 0}};
            if (main->ModuleQuery(main, shared, query) != 1 || format == nullptr) ++failures;
            if (!(Describe(shared) == references_[2])) ++failures;
        }
    });
    // Freed after the threads have joined, as they read it until their last round.
    host_->Icons().FreeIcon(shared);
    EXPECT_EQ(failures.load(), 0);
}

TEST_P(ConcurrentIcons, SavesOfOneNameFromEveryThreadLeaveOneWholeIcon) {
    std::string target = Path("target");
    std::atomic<int> failures{0};
    OnEveryThread([&](int thread) {
        int32_t error = 0;
        DiskObject* icon = host_->LoadIcon(names_[1].c_str(), &error);
        if (icon == nullptr) {
            ++failures;
            return;
        }
        for (int round = 0; round < kRounds; ++round) {
            // Both coordinates hold the thread number, so a file mixed from two threads' saves
            // shows as x differing from y. The original 10 and 20 would fail as well.
            icon->do_CurrentX = thread;
            icon->do_CurrentY = thread;
            if (!host_->SaveIcon(target.c_str(), icon, round % 2 == 1, &error)) ++failures;
        }
        host_->Icons().FreeIcon(icon);
    });
    EXPECT_EQ(failures.load(), 0);
    Loaded last = LoadOrFail(target);
    EXPECT_EQ(last.x, last.y) << "the position of one save, whole";
    // Which thread saves last is open, so the position comes from the file and everything else
    // from the reference.
    Loaded expected = references_[1];
    expected.x = last.x;
    expected.y = last.y;
    EXPECT_EQ(last, expected);
    // A name with .tmp- in it would be a temporary file that a save left behind.
    for (const fs::directory_entry& entry : fs::directory_iterator(scratch_)) {
        EXPECT_EQ(entry.path().filename().string().find(".tmp-"), std::string::npos) << entry.path();
    }
}

TEST_P(ConcurrentIcons, ToolBatchRunsItsItemsOnEveryThreadInOrder) {
    std::vector<BatchItem> items;
    for (int i = 0; i < 200; ++i)
        items.push_back(BatchItem{names_[static_cast<size_t>(i) % names_.size()], 0, {}, false});
    std::atomic<int> failures{0};
    // The work hands back nothing to print: RunBatch prints nothing, and
    // its queue and printing order are what runs here.
    int status = RunBatch(items, BatchSettings{"test", kThreads, true, ""}, [&](const BatchItem& item) {
        Loaded loaded = LoadOrFail(item.name);
        // The index comes from the item's address, so RunBatch must pass elements of items itself
        // and not copies. The item at index 4 gives 4 % 3 = 1, the second icon.
        size_t which = static_cast<size_t>(&item - items.data()) % names_.size();
        if (!(loaded == references_[which])) ++failures;
        return ItemOutcome{};
    });
    EXPECT_EQ(status, 0);
    EXPECT_EQ(failures.load(), 0);
}

// Each value becomes the READMODE line that SetUp writes, so the whole set of tests runs once for
// each mode.
INSTANTIATE_TEST_SUITE_P(ReadModes, ConcurrentIcons, ::testing::Values("STANDARD", "CUSTOM"));

}  // namespace
