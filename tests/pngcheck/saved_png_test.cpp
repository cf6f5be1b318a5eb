// Every icon file a save writes is valid PNG, datastream by datastream, as
// pngcheck judges it: icons made from the PNG suite, from the example icons,
// from a set of images of every colour type and depth that carry the chunks
// laid out by the image's form, and from the Tango icon theme. Each is saved
// in full (as a new icon is made from a PNG file), then loaded, changed in
// one attribute and saved again (as an attribute is set).
//
// pngcheck reads one datastream per file and takes anything after its IEND
// for damage, so each file is split into its datastreams first; all of them
// go to pngcheck in two processes at the end of a test.
#include <algorithm>
#include <cctype>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <string>
#include <vector>

#include "support/layout_set.h"
#include "support/module_fixture.h"
#include "support/png_builder.h"

namespace {

namespace fs = std::filesystem;
using testpng::Bytes;

const char kTangoDir[] = "/usr/share/icons/Tango";
constexpr int32_t kChangedStack = 9000;
constexpr size_t kFailuresShown = 20;

std::vector<fs::path> PngFilesUnder(const fs::path& dir, bool recursive) {
    std::vector<fs::path> files;
    std::error_code error;
    auto take = [&](const fs::directory_entry& entry) {
        if (entry.path().extension() == ".png" && entry.is_regular_file()) files.push_back(entry.path());
    };
    if (recursive) {
        for (const auto& entry : fs::recursive_directory_iterator(dir, error)) take(entry);
    } else {
        for (const auto& entry : fs::directory_iterator(dir, error)) take(entry);
    }
    std::sort(files.begin(), files.end());
    return files;
}

/// Datastreams queued for one pngcheck run, each named by what it came from.
class StreamCheck {
public:
    explicit StreamCheck(fs::path dir) : dir_(std::move(dir)) { fs::create_directories(dir_); }

    /// Queues every datastream of an icon file. A file that is not whole
    /// datastreams back to back is a failure of its own.
    void Add(const std::string& label, const Bytes& file) {
        ++files_;
        const Bytes signature = testpng::Signature();
        size_t start = 0;
        int part = 0;
        while (start < file.size()) {
            size_t end = 0;
            bool signed_ = file.size() - start > signature.size() &&
                           std::equal(signature.begin(), signature.end(), file.begin() + start);
            std::vector<testpng::ParsedChunk> chunks;
            if (signed_) chunks = testpng::ParseChunks(file, start, &end);
            if (chunks.empty() || chunks.back().type != "IEND") {
                failures_.push_back(label + ": no whole datastream at byte " + std::to_string(start));
                return;
            }
            std::string name = "s" + std::to_string(labels_.size()) + ".png";
            labels_.push_back(label + (part > 0 ? " (second datastream)" : ""));
            std::ofstream(dir_ / name, std::ios::binary)
                .write(reinterpret_cast<const char*>(file.data() + start),
                       static_cast<std::streamsize>(end - start));
            start = end;
            ++part;
        }
    }

    /// Runs pngcheck over everything queued; every failure is reported.
    void Run() {
        ASSERT_EQ(std::system("pngcheck -h > /dev/null 2>&1"), 0)
            << "pngcheck is not installed (scripts/setup.sh installs it)";
        std::vector<std::string> halves[2];
        for (size_t i = 0; i < labels_.size(); ++i) {
            halves[i % 2].push_back("s" + std::to_string(i) + ".png");
        }
        std::string command = "cd '" + dir_.string() + "' && (";
        for (int h = 0; h < 2; ++h) {
            std::ofstream list(dir_ / ("list" + std::to_string(h)));
            for (const std::string& name : halves[h]) list << name << "\n";
            std::string n = std::to_string(h);
            command +=
                "(xargs -r -a list" + n + " pngcheck -q > out" + n + " 2>&1; echo $? > rc" + n + ") & ";
        }
        command += "wait)";
        ASSERT_EQ(std::system(command.c_str()), 0);

        // With -q pngcheck prints only what is wrong: lines "NAME  what",
        // then "ERROR: NAME" for each file it rejects.
        std::map<size_t, std::string> messages;  // by datastream
        for (int h = 0; h < 2; ++h) {
            // xargs: 0 when every pngcheck passed, 123 when one found errors.
            int status = -1;
            std::ifstream(dir_ / ("rc" + std::to_string(h))) >> status;
            EXPECT_TRUE(status == 0 || status == 123) << "pngcheck did not run: " << status;
            size_t before = failures_.size() + messages.size();
            std::ifstream out(dir_ / ("out" + std::to_string(h)));
            for (std::string line; std::getline(out, line);) {
                bool verdict = line.rfind("ERROR: ", 0) == 0;
                std::string name = verdict ? line.substr(7) : line.substr(0, line.find(' '));
                long index = StreamIndex(name);
                if (index < 0) {
                    failures_.push_back("pngcheck: " + line);
                } else if (verdict) {
                    messages[static_cast<size_t>(index)];
                } else {
                    messages[static_cast<size_t>(index)] += line.substr(name.size()) + ";";
                }
            }
            EXPECT_EQ(status == 123, failures_.size() + messages.size() > before)
                << "pngcheck's status and what it printed disagree";
        }
        for (const auto& [index, message] : messages) {
            failures_.push_back(labels_[index] + ":" + message);
        }
        std::cout << "pngcheck: " << labels_.size() << " datastreams of " << files_ << " files checked, "
                  << failures_.size() << " failed\n";
        for (size_t i = 0; i < failures_.size() && i < kFailuresShown; ++i) {
            ADD_FAILURE() << failures_[i];
        }
        EXPECT_EQ(failures_.size(), 0u)
            << "datastreams pngcheck rejects (first " << kFailuresShown << " listed above)";
    }

private:
    /// The index in "s<index>.png", or -1 for any other text.
    long StreamIndex(const std::string& name) const {
        if (name.size() < 6 || name[0] != 's' || name.substr(name.size() - 4) != ".png") return -1;
        std::string digits = name.substr(1, name.size() - 5);
        if (digits.empty() || !std::all_of(digits.begin(), digits.end(), ::isdigit)) return -1;
        size_t index = std::stoul(digits);
        return index < labels_.size() ? static_cast<long>(index) : -1;
    }

    fs::path dir_;
    std::vector<std::string> labels_;
    std::vector<std::string> failures_;
    size_t files_ = 0;
};

class SavedPngTest : public ModuleFixture {
protected:
    void SetUp() override {
        ModuleFixture::SetUp();
        // Thousands of small files: in memory where the machine has room there.
        std::error_code error;
        work = fs::path("/dev/shm") / ("tessel-pngcheck-" + std::to_string(::getpid()));
        fs::remove_all(work, error);
        if (!fs::create_directories(work, error)) work = scratch / "work";
        fs::create_directories(work);
        check = std::make_unique<StreamCheck>(work / "streams");
    }
    void TearDown() override {
        std::error_code ignored;
        fs::remove_all(work, ignored);
        ModuleFixture::TearDown();
    }

    void UseReadMode(const char* mode) {
        SetVariable(std::string("READMODE=") + mode);
        LoadModule();
    }

    /// Loads the file as an icon, saves it in full, then loads that, changes
    /// the stack size and saves again; both saved files are queued. Returns
    /// false when the module does not read the file at all.
    bool SaveTwice(const std::string& label, const Bytes& file) {
        std::string source = (work / "source.info").string();
        std::string saved = (work / "saved.info").string();
        std::string resaved = (work / "resaved.info").string();
        WriteFile(source, file);
        int32_t error = 0;
        DiskObject* icon = host->LoadIcon(source.c_str(), &error);
        if (icon == nullptr) return false;
        bool ok = host->SaveIcon(saved.c_str(), icon, false, &error);
        Icons().FreeIcon(icon);
        EXPECT_TRUE(ok) << label << ": full save failed with " << error;
        if (!ok) return true;
        check->Add(label + ", saved", ReadFile(saved));

        icon = host->LoadIcon(saved.c_str(), &error);
        EXPECT_NE(icon, nullptr) << label << ": the saved icon does not load: " << error;
        if (icon == nullptr) return true;
        icon->do_StackSize = kChangedStack;
        ok = host->SaveIcon(resaved.c_str(), icon, false, &error);
        Icons().FreeIcon(icon);
        EXPECT_TRUE(ok) << label << ": re-save failed with " << error;
        if (ok) check->Add(label + ", re-saved", ReadFile(resaved));
        return true;
    }

    size_t SaveAll(const std::vector<fs::path>& files) {
        size_t read = 0;
        for (const fs::path& path : files) {
            if (SaveTwice(path.string(), ReadFile(path.string()))) ++read;
        }
        return read;
    }

    fs::path work;
    std::unique_ptr<StreamCheck> check;
};

class SavedPngModeTest : public SavedPngTest, public ::testing::WithParamInterface<const char*> {};

TEST_P(SavedPngModeTest, PngSuite) {
    UseReadMode(GetParam());
    std::vector<fs::path> files = PngFilesUnder(TESSEL_PNGSUITE_DIR, false);
    ASSERT_GT(files.size(), 100u) << "the PNG suite is missing from " << TESSEL_PNGSUITE_DIR;
    // pngcheck rejects this file of the suite itself: it takes the year 1970
    // of its tIME chunk for a mistake. A save keeps the chunk as it is.
    std::erase_if(files, [](const fs::path& path) { return path.filename() == "cm7n0g04.png"; });
    EXPECT_GT(SaveAll(files), 30u) << "too few files of the suite read";
    check->Run();
}

TEST_P(SavedPngModeTest, EveryColourTypeAndDepthWithLayoutChunks) {
    UseReadMode(GetParam());
    size_t read = 0;
    for (const testpng::LayoutImage& image : testpng::LayoutImages()) {
        check->Add(image.label + " as made for the test", image.png);
        if (SaveTwice(image.label, testpng::IconFile(image.png, image.png))) ++read;
    }
    EXPECT_GE(read, 8u);  // the built-in reader takes the 8-bit images of four colour types
    check->Run();
}

INSTANTIATE_TEST_SUITE_P(ReadModes, SavedPngModeTest, ::testing::Values("STANDARD", "CUSTOM"),
                         [](const auto& info) { return std::string(info.param); });

TEST_F(SavedPngTest, ExampleIcons) {
    UseReadMode("STANDARD");
    std::vector<fs::path> icons;
    for (const auto& entry : fs::directory_iterator(TESSEL_EXAMPLES_DIR)) {
        if (entry.path().extension() == ".info") icons.push_back(entry.path());
    }
    std::sort(icons.begin(), icons.end());
    ASSERT_EQ(icons.size(), 4u) << "example icons missing from " << TESSEL_EXAMPLES_DIR;
    std::vector<fs::path> images = PngFilesUnder(fs::path(TESSEL_EXAMPLES_DIR) / "png", false);
    ASSERT_FALSE(images.empty());
    for (const fs::path& path : icons) check->Add(path.string() + " as made", ReadFile(path.string()));
    for (const fs::path& path : images) check->Add(path.string() + " as made", ReadFile(path.string()));
    EXPECT_EQ(SaveAll(icons), icons.size());
    EXPECT_EQ(SaveAll(images), images.size());
    check->Run();
}

TEST_F(SavedPngTest, TangoIconTheme) {
    if (!fs::is_directory(kTangoDir)) {
        GTEST_SKIP() << "the Tango icon theme is not installed at " << kTangoDir
                     << " (scripts/setup.sh installs tango-icon-theme)";
    }
    UseReadMode("STANDARD");
    std::vector<fs::path> files;
    for (const char* size : {"16x16", "22x22", "24x24", "32x32"}) {
        std::vector<fs::path> more = PngFilesUnder(fs::path(kTangoDir) / size, true);
        files.insert(files.end(), more.begin(), more.end());
    }
    ASSERT_FALSE(files.empty());
    EXPECT_EQ(SaveAll(files), files.size());
    check->Run();
}

}  // namespace
