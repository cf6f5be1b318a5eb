/*
 * Gives each test its own directory tree, environment variable and host built over fake platform
 * objects, and takes them down afterwards. Tests write the variable file if they need one and then
 * load the module through the host.
 */
#include "support/module_fixture.h"

#include <cstdlib>
#include <fstream>
#include <iterator>

void ModuleFixture::SetUp() {
    const ::testing::TestInfo* info = ::testing::UnitTest::GetInstance()->current_test_info();
    std::string name = std::string(info->test_suite_name()) + "." + info->name();
    for (char& c : name) {
        // Parameterised tests have slashes in their names, which would otherwise turn into nested
        // directories.
        if (c == '/') c = '_';
    }
    scratch =
        std::filesystem::temp_directory_path() / ("tessel-test-" + std::to_string(::getpid()) + "-" + name);
    // Clears leftovers from an earlier process that had the same id.
    std::filesystem::remove_all(scratch);
    std::filesystem::create_directories(scratch);
    envDir = scratch / "ENV";
    std::filesystem::create_directories(envDir);
    setenv("TESSEL_ENV_DIR", envDir.c_str(), 1);
    system = std::make_unique<FakeSystem>();
    icons = std::make_unique<FakeIconLibrary>();
    host = std::make_unique<IconHost>(&system->exec, icons.get());
}

void ModuleFixture::TearDown() {
    // The host was given raw pointers to the other two, so it goes first.
    host.reset();
    icons.reset();
    system.reset();
    // With an error code, a failed removal does not throw out of the teardown.
    std::error_code ignored;
    std::filesystem::remove_all(scratch, ignored);
}

void ModuleFixture::SetVariable(const std::string& contents) {
    std::filesystem::create_directories(envDir / "DadeZorodis");
    std::ofstream out(envDir / "DadeZorodis" / "tessel", std::ios::binary);
    out << contents;
}

void ModuleFixture::LoadModule() {
    // A failed assertion returns from this function only; the calling test body goes on.
    ASSERT_TRUE(host->Load("tessel", TESSEL_TEST_MODULE_DIR)) << host->Error();
}

std::vector<uint8_t> ModuleFixture::ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void ModuleFixture::WriteFile(const std::string& path, const std::vector<uint8_t>& bytes) {
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}
