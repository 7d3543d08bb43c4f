#include <gtest/gtest.h>

#include "core/NumberText.h"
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

// The remembered texts are those of the general number form, also when many values share
// a slot and after a slot is reused.
TEST(DatalogFormat, RememberedValueTextsMatchTheGeneralNumberForm) {
    for (const char point : {'.', ','}) {
        ValueTexts texts(point);
        for (int pass = 0; pass < 2; ++pass) {
            for (int lsb = -8192; lsb < 8192; lsb += 3) {
                for (const float v : {static_cast<float>(lsb) * 0.07326f,
                                      static_cast<float>(lsb) * 0.1454139f + 25.0f,
                                      1e-9f * static_cast<float>(lsb)}) {
                    std::string out = "x";
                    texts.append(out, v);
                    ASSERT_EQ(out, "x" + GeneralNumber(v, point)) << v;
                }
            }
        }
    }
}

}  // namespace
}  // namespace gyro::datalog
