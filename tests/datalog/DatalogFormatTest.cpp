#include <gtest/gtest.h>

#include "datalog/DatalogFormat.h"

namespace gyro::datalog {
namespace {

TEST(DatalogFormat, LocaleChoosesSeparatorAndExtension) {
    EXPECT_EQ(FormatFor('.').separator, ',');
    EXPECT_EQ(FormatFor('.').extension, ".csv");
    EXPECT_EQ(FormatFor(',').separator, '\t');
    EXPECT_EQ(FormatFor(',').extension, ".txt");
    EXPECT_EQ(FileName("DATALOG", 12, FormatFor(',')), "DATALOG_12.txt");
}

TEST(DatalogFormat, DatalogFolderIsTheSettingsFilesFolder) {
    EXPECT_EQ(DatalogFolder("/srv/bench/CommPort.cfg"), "/srv/bench");
    EXPECT_EQ(DatalogFolder("CommPort.cfg"), std::filesystem::current_path());
}

TEST(DatalogFormat, WholeCountsAsTheLoopsTakeThem) {
    EXPECT_EQ(WholeCount(2.5), 2u);
    EXPECT_EQ(WholeCount(10.6), 10u);
    EXPECT_EQ(WholeCount(0.9), 0u);
    EXPECT_EQ(WholeCount(2147483647), 2147483647u);
}

}  // namespace
}  // namespace gyro::datalog
