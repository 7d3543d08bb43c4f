#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "core/PortConfig.h"

namespace gyro {
namespace {

namespace fs = std::filesystem;

class SettingsFile : public ::testing::Test {
  protected:
    void SetUp() override {
        dir_ = fs::temp_directory_path() /
               ("gyro-cfg-" + std::to_string(::getpid()) + "-" +
                ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::create_directories(dir_);
        file_ = dir_ / "CommPort.cfg";
    }
    void TearDown() override { fs::remove_all(dir_); }
    void write(const std::string& text) { std::ofstream(file_, std::ios::binary) << text; }
    std::string read() {
        std::ifstream in(file_, std::ios::binary);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }
    fs::path dir_, file_;
};

TEST_F(SettingsFile, WrittenFormIsExact) {
    PortConfig c{2, 888, 0, 24715};
    ASSERT_TRUE(SavePortConfig(c, file_));
    EXPECT_EQ(read(),
              "Interface =  2 \r\nPort Address =  888 \r\nFactory =  0 \r\nProduct =  24715 \r\n");
    c.FactoryMode = -1;
    ASSERT_TRUE(SavePortConfig(c, file_));
    EXPECT_NE(read().find("Factory = -1 \r\n"), std::string::npos);
}

TEST_F(SettingsFile, RoundTripKeepsAllFourValues) {
    const PortConfig saved{1, 0x278, -3, 24710};
    ASSERT_TRUE(SavePortConfig(saved, file_));
    PortConfig loaded;
    ASSERT_TRUE(LoadPortConfig(loaded, file_));
    EXPECT_EQ(loaded.InterfaceType, 1);
    EXPECT_EQ(loaded.PortAddress, 0x278);
    EXPECT_EQ(loaded.FactoryMode, -3);
    EXPECT_EQ(loaded.ProductModel, 24710);
}

TEST_F(SettingsFile, ReadingRules) {
    struct Case {
        const char* name;
        std::string text;
        PortConfig expected;
    };
    const PortConfig start{9, 9, 9, 9};
    const Case cases[] = {
        {"only product", "Product =  24710 \r\n", {9, 9, 9, 24710}},
        {"any order, last value wins",
         "Product = 1\r\nInterface = 2\nInterface = 1 \r\nPort Address = 5\r\n",
         {1, 5, 9, 1}},
        {"port address with or without blanks", "Port Address = 888\r\n", {9, 888, 9, 9}},
        {"port address with blanks", "Port Address =   888   \r\n", {9, 888, 9, 9}},
        {"leading blanks skipped", "   Factory = 4\r\n", {9, 9, 4, 9}},
        {"malformed lines skipped, good ones kept",
         "garbage\r\n= 3\r\nInterface=2\r\nInterface = two\r\nPort Address = 70000\r\n"
         "Product = \r\nFactory = 1\r\ninterface = 1\r\n",
         {9, 9, 1, 9}},
        {"no final line end", "Interface = 2", {2, 9, 9, 9}},
    };
    for (const Case& c : cases) {
        write(c.text);
        PortConfig cfg = start;
        EXPECT_TRUE(LoadPortConfig(cfg, file_)) << c.name;
        EXPECT_EQ(cfg.InterfaceType, c.expected.InterfaceType) << c.name;
        EXPECT_EQ(cfg.PortAddress, c.expected.PortAddress) << c.name;
        EXPECT_EQ(cfg.FactoryMode, c.expected.FactoryMode) << c.name;
        EXPECT_EQ(cfg.ProductModel, c.expected.ProductModel) << c.name;
    }
}

TEST_F(SettingsFile, MissingFileLeavesSettingsUnchanged) {
    PortConfig cfg{1, 2, 3, 4};
    EXPECT_FALSE(LoadPortConfig(cfg, dir_ / "none.cfg"));
    EXPECT_EQ(cfg.InterfaceType, 1);
    EXPECT_EQ(cfg.ProductModel, 4);
}

TEST_F(SettingsFile, FailedWriteLeavesTheOldFileIntact) {
    write("Interface =  1 \r\n");
    // A file-size limit makes the write of the new text fail part-way, as a full disk would.
    rlimit saved{};
    ::getrlimit(RLIMIT_FSIZE, &saved);
    const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit tiny = saved;
    tiny.rlim_cur = 20;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &tiny), 0);
    const bool ok = SavePortConfig(PortConfig{2, 888, 0, 24715}, file_);
    ::setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, oldHandler);
    EXPECT_FALSE(ok);
    EXPECT_EQ(read(), "Interface =  1 \r\n");
    int entries = 0;
    for ([[maybe_unused]] auto& e : fs::directory_iterator(dir_)) ++entries;
    EXPECT_EQ(entries, 1) << "the temporary file is removed";
}

TEST_F(SettingsFile, WriteOverADirectoryFailsAndLeavesNoTemporary) {
    fs::create_directories(file_);
    EXPECT_FALSE(SavePortConfig(PortConfig{}, file_));
    EXPECT_TRUE(fs::is_directory(file_));
    int entries = 0;
    for ([[maybe_unused]] auto& e : fs::directory_iterator(dir_)) ++entries;
    EXPECT_EQ(entries, 1);
}

}  // namespace
}  // namespace gyro
