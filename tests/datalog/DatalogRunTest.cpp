// The logging run on the simulated sensor: file names and counts, the optional columns,
// cancel and shutdown, and the failures a user can meet (a file that cannot be opened, a
// name that would leave the folder, a disk that fills up).

#include <gtest/gtest.h>

#include <functional>
#include <memory>

#include "LogRig.h"

namespace gyro::datalog {
namespace {

using testing::LogRig;
using testing::Split;

constexpr std::uint16_t kNewData = 0x8000;

std::uint16_t Word14(int value) {
    return static_cast<std::uint16_t>(value & 0x3FFF);
}

struct LayoutCase {
    const char* name;
    std::function<void(Settings&, LogRig&)> setUp;
    std::vector<std::string> files;
    std::size_t rowsPerFile;
    // Checks the lines of the first file.
    std::function<void(const std::vector<std::string>&)> check;
};

class LayoutTest : public ::testing::TestWithParam<LayoutCase> {};

TEST_P(LayoutTest, FilesHoldTheRowsAndColumnsAsked) {
    const LayoutCase& c = GetParam();
    LogRig rig;
    Settings s = rig.settings();
    c.setUp(s, rig);
    std::vector<std::uint64_t> started;
    Hooks hooks;
    hooks.fileStarted = [&](std::uint64_t n) { started.push_back(n); };
    const Result result = rig.run(s, hooks);

    EXPECT_EQ(result.outcome, Outcome::Completed);
    EXPECT_TRUE(rig.messages.messages.empty());
    ASSERT_EQ(result.files.size(), c.files.size());
    for (std::size_t f = 0; f < c.files.size(); ++f) {
        EXPECT_EQ(result.files[f], rig.dir / c.files[f]);
        EXPECT_EQ(started.at(f), f + 1);
        const std::vector<std::string> lines = rig.lines(c.files[f]);
        const std::size_t header = s.noHeader ? 0 : 7;
        ASSERT_EQ(lines.size(), header + c.rowsPerFile) << c.files[f];
        if (!s.noHeader) {
            EXPECT_EQ(lines[0], "File Name," + c.files[f]);
        }
        for (std::size_t i = 0; i < c.rowsPerFile; ++i) {
            const std::string& row = lines[header + i];
            EXPECT_EQ(row.substr(0, row.find(',')), std::to_string(i + 1));
            EXPECT_EQ(row.back(), ',');
        }
    }
    c.check(rig.lines(c.files[0]));
}

const LayoutCase kLayouts[] = {
    {"ThreeFilesOfTwo",
     [](Settings& s, LogRig&) {
         s.filesPerSession = 3;
         s.samplesPerFile = 2;
     },
     {"DATALOG_1.csv", "DATALOG_2.csv", "DATALOG_3.csv"},
     2,
     [](const std::vector<std::string>& l) {
         EXPECT_EQ(l[1], "Date,12/22/26");
         EXPECT_EQ(l[2], "Time,12:34:56");
         EXPECT_EQ(l[3], "Begin Seconds,45296.12");
         EXPECT_EQ(l[4], "End Seconds,45297.12");
         EXPECT_EQ(l[5], " ");
         EXPECT_EQ(l[6], "Sample #,GyroND,Gyro,");
         EXPECT_EQ(Split(l[7], ',').size(), 3u);
     }},
    {"NoHeader",
     [](Settings& s, LogRig&) {
         s.noHeader = true;
         s.samplesPerFile = 2;
     },
     {"DATALOG_1.csv"},
     2,
     [](const std::vector<std::string>& l) { EXPECT_EQ(l[0].rfind("1,", 0), 0u); }},
    {"NoFlagsEveryChannelAndTime",
     [](Settings& s, LogRig&) {
         s.noFlags = true;
         s.time = true;
         s.samplesPerFile = 3;
         for (int k = 1; k <= 5; ++k) s.channels[k] = true;
     },
     {"DATALOG_1.csv"},
     3,
     [](const std::vector<std::string>& l) {
         EXPECT_EQ(l[6], "Sample #,Time(sec),Power V,Gyro,AuX_ADC,Temperature,Angle,");
         EXPECT_EQ(Split(l[7], ',').size(), 7u);
         // The time column counts from the file's Begin, one clock tick per sample here.
         EXPECT_EQ(Split(l[7], ',')[1], "0.25");
         EXPECT_EQ(Split(l[8], ',')[1], "0.5");
     }},
    {"LsbValuesKeepTheirSign",
     [](Settings& s, LogRig& rig) {
         s.noScaling = true;
         s.samplesPerFile = 2;
         s.channels[4] = true;
         rig.holdOutputs();
         rig.poke(sim::addr::Gyro_Out, kNewData | Word14(-12));
         rig.poke(sim::addr::Temp_Out, kNewData | 0x0FF6);  // -10 in 12 bits
     },
     {"DATALOG_1.csv"},
     2,
     [](const std::vector<std::string>& l) {
         EXPECT_EQ(l[6], "Sample #,GyroND,Gyro,TempND,Temperature,");
         EXPECT_EQ(l[7], "1,1,-12,1,-10,");
         EXPECT_EQ(l[8], "2,0,-12,0,-10,");
     }},
    {"TwoAndAHalfSamplesTakeTwo",
     [](Settings& s, LogRig&) { s.samplesPerFile = 2.5; },
     {"DATALOG_1.csv"},
     2,
     [](const std::vector<std::string>&) {}},
    {"TenPointSixSamplesTakeTen",
     [](Settings& s, LogRig&) {
         s.samplesPerFile = 10.6;
         s.filesPerSession = 1.9;
     },
     {"DATALOG_1.csv"},
     10,
     [](const std::vector<std::string>&) {}},
};

INSTANTIATE_TEST_SUITE_P(Datalog, LayoutTest, ::testing::ValuesIn(kLayouts),
                         [](const ::testing::TestParamInfo<LayoutCase>& p) {
                             return std::string(p.param.name);
                         });

// One small file, byte for byte.
TEST(DatalogFile, MatchesTheGoldenBytes) {
    LogRig rig;
    rig.holdOutputs();
    rig.poke(sim::addr::Gyro_Out, kNewData | Word14(-12));
    rig.poke(sim::addr::ANGL_OUT, kNewData | 0x0100);
    Settings s = rig.settings();
    s.samplesPerFile = 2;
    s.time = true;
    s.channels[5] = true;
    s.baseName = "golden";
    ASSERT_EQ(rig.run(s).outcome, Outcome::Completed);
    EXPECT_EQ(rig.bytes("golden_1.csv"),
              "File Name,golden_1.csv\r\n"
              "Date,12/22/26\r\n"
              "Time,12:34:56\r\n"
              "Begin Seconds,45296.12\r\n"
              "End Seconds,45297.12\r\n"
              " \r\n"
              "Sample #,Time(sec),GyroND,Gyro,AngleND,Angle,\r\n"
              "1,0.25,1,-0.87912,1,9.37728,\r\n"
              "2,0.5,0,-0.87912,0,9.37728,\r\n");
}

TEST(DatalogFile, DecimalCommaLocaleWritesTabsTxtAndCommas) {
    LogRig rig;
    rig.holdOutputs();
    rig.poke(sim::addr::Gyro_Out, kNewData | Word14(-12));
    Settings s = rig.settings();
    s.samplesPerFile = 1;
    s.decimalPoint = ',';
    ASSERT_EQ(rig.run(s).outcome, Outcome::Completed);
    const auto lines = rig.lines("DATALOG_1.txt");
    ASSERT_EQ(lines.size(), 8u);
    EXPECT_EQ(lines[0], "File Name\tDATALOG_1.txt");
    EXPECT_EQ(lines[3], "Begin Seconds\t45296,12");
    EXPECT_EQ(lines[6], "Sample #\tGyroND\tGyro\t");
    EXPECT_EQ(lines[7], "1\t1\t-0,87912\t");
}

TEST(DatalogRun, ResetAngleZeroesTheAngleAtEachFile) {
    LogRig rig;
    rig.holdOutputs();
    rig.poke(sim::addr::ANGL_OUT, 0x1234);
    Settings s = rig.settings();
    s.channels = {false, false, false, false, false, true};
    s.noFlags = true;
    s.noScaling = true;
    s.noHeader = true;
    s.samplesPerFile = 1;
    s.resetAngle = true;
    ASSERT_EQ(rig.run(s).outcome, Outcome::Completed);
    EXPECT_EQ(rig.lines("DATALOG_1.csv"), std::vector<std::string>{"1,0,"});
}

// Cancelling during sample 3 of 1000 of the second file: that file is still written in
// full length, and no third file is opened.
TEST(DatalogRun, CancelCompletesTheFileInProgressAndEndsTheSession) {
    LogRig rig;
    Settings s = rig.settings();
    s.filesPerSession = 5;
    bool cancel = false;
    std::uint64_t file = 0;
    Hooks hooks;
    hooks.fileStarted = [&](std::uint64_t n) { file = n; };
    std::unique_ptr<Logger> logger;
    hooks.processEvents = [&] {
        if (file == 2 && logger->progress().sample == 3) cancel = true;
    };
    hooks.cancelRequested = [&] { return cancel; };
    logger = std::make_unique<Logger>(rig.stack->regs(), rig.stack->delay, rig.messages, s, hooks,
                                      rig.fixedClocks());
    const Result result = logger->run();

    EXPECT_EQ(result.outcome, Outcome::Cancelled);
    EXPECT_EQ(result.files.size(), 2u);
    EXPECT_EQ(result.samples, 1003u);
    EXPECT_EQ(rig.lines("DATALOG_1.csv").size(), 1007u);
    const auto second = rig.lines("DATALOG_2.csv");
    ASSERT_EQ(second.size(), 1007u);
    EXPECT_EQ(second[0], "File Name,DATALOG_2.csv");
    EXPECT_EQ(second[9].rfind("3,", 0), 0u);
    EXPECT_EQ(std::count(second.begin(), second.end(), ""), 997);
    EXPECT_EQ(second.back(), "");
    EXPECT_FALSE(rig.exists("DATALOG_3.csv"));
}

// A read that fails (the adapter board pulled out after sample 3 of file 2) ends the run
// there when the caller asks: the failed sample leaves no row, the file is completed as on
// a cancel, and no further file is begun. Unasked, the run logs on (the window's way).
TEST(DatalogRun, FailedReadLeavesNoRowAndEndsTheRunWhenAsked) {
    for (const bool asked : {true, false}) {
        SCOPED_TRACE(asked ? "caller asks after each read" : "caller does not ask");
        LogRig rig(2);
        ASSERT_TRUE(rig.stack->usbState.UsbReady);
        Settings s = rig.settings();
        s.filesPerSession = 3;
        s.samplesPerFile = 10;
        std::uint64_t file = 0;
        std::unique_ptr<Logger> logger;
        Hooks hooks;
        hooks.fileStarted = [&](std::uint64_t n) { file = n; };
        hooks.processEvents = [&] {
            if (file == 2 && logger->progress().sample == 3) rig.stack->simAdapter()->unplug(0);
        };
        if (asked) hooks.readFailed = [&] { return rig.stack->regs().lastFailed(); };
        logger = std::make_unique<Logger>(rig.stack->regs(), rig.stack->delay, rig.messages, s,
                                          hooks, rig.fixedClocks());
        const Result result = logger->run();

        const auto second = rig.lines("DATALOG_2.csv");
        ASSERT_EQ(second.size(), 17u);  // 6 header lines, the titles, 10 sample lines
        EXPECT_EQ(second[9].rfind("3,", 0), 0u);
        if (asked) {
            EXPECT_EQ(result.outcome, Outcome::ReadFailed);
            EXPECT_EQ(result.samples, 13u);
            EXPECT_EQ(result.files.size(), 2u);
            EXPECT_EQ(std::count(second.begin(), second.end(), ""), 7);
            EXPECT_FALSE(rig.exists("DATALOG_3.csv"));
        } else {
            EXPECT_EQ(result.outcome, Outcome::Completed);
            EXPECT_EQ(result.samples, 30u);
            EXPECT_EQ(second[10].rfind("4,", 0), 0u);
            EXPECT_TRUE(rig.exists("DATALOG_3.csv"));
        }
        ASSERT_FALSE(rig.messages.messages.empty());
        EXPECT_EQ(rig.messages.messages.front().text, "Error Writing SPI");
    }
}

// Shutdown during a run: the open file is completed and closed at once, and the run takes
// no further sample.
TEST(DatalogRun, FinishNowCompletesTheOpenFileAtOnce) {
    LogRig rig;
    Settings s = rig.settings();
    s.filesPerSession = 3;
    std::unique_ptr<Logger> logger;
    std::size_t linesAtFinish = 0;
    Hooks hooks;
    hooks.processEvents = [&] {
        if (logger->progress().sample == 5) {
            logger->finishNow();
            linesAtFinish = rig.lines("DATALOG_1.csv").size();
        }
    };
    logger = std::make_unique<Logger>(rig.stack->regs(), rig.stack->delay, rig.messages, s, hooks,
                                      rig.fixedClocks());
    const Result result = logger->run();
    EXPECT_EQ(linesAtFinish, 1007u);
    EXPECT_EQ(result.outcome, Outcome::Cancelled);
    EXPECT_EQ(result.samples, 5u);
    EXPECT_FALSE(rig.exists("DATALOG_2.csv"));
    EXPECT_FALSE(logger->running());
}

TEST(DatalogRun, UnopenableFileShowsTheAccessMessageAndKeepsEarlierFiles) {
    LogRig rig;
    std::filesystem::create_directory(rig.dir / "DATALOG_2.csv");
    Settings s = rig.settings();
    s.filesPerSession = 3;
    s.samplesPerFile = 4;
    const Result result = rig.run(s);

    EXPECT_EQ(result.outcome, Outcome::OpenFailed);
    EXPECT_EQ(result.files, std::vector<std::filesystem::path>{rig.dir / "DATALOG_1.csv"});
    EXPECT_EQ(rig.lines("DATALOG_1.csv").size(), 11u);
    EXPECT_FALSE(rig.exists("DATALOG_3.csv"));
    ASSERT_EQ(rig.messages.messages.size(), 1u);
    const Message& m = rig.messages.messages[0];
    EXPECT_EQ(m.text,
              "\r\nFILE ACCESS ERROR\r\n\r\nFile name = DATALOG_2.csv\r\n\r\nThis file may "
              "already be open by another application.\r\n\r\nClose the file or choose a "
              "different file name.");
    EXPECT_EQ(m.icon, MessageIcon::Exclamation);
    EXPECT_FALSE(m.title.has_value());
}

TEST(DatalogRun, NamesThatLeaveTheFolderAreRefusedBeforeAnythingIsWritten) {
    for (const std::string& name :
         std::vector<std::string>{"../escape", "sub/name", ".", "..", "", std::string("a\0b", 3)}) {
        LogRig rig;
        Settings s = rig.settings();
        s.baseName = name;
        EXPECT_EQ(rig.run(s).outcome, Outcome::Refused) << name;
        ASSERT_EQ(rig.messages.messages.size(), 1u) << name;
        EXPECT_EQ(rig.messages.messages[0].icon, MessageIcon::Exclamation);
        if (name == "../escape") {
            EXPECT_NE(rig.messages.messages[0].text.find("\"../escape\""), std::string::npos);
        }
        // Only the settings file and the simulated board's state are there.
        for (const std::string& entry : rig.folderEntries())
            EXPECT_TRUE(entry == "CommPort.cfg" || entry.find("sim") != std::string::npos) << entry;
        EXPECT_FALSE(std::filesystem::exists(rig.dir.path().parent_path() / "escape_1.csv"));
    }
}

TEST(DatalogRun, NoChannelShowsTheDataSelectionMessage) {
    LogRig rig;
    Settings s = rig.settings();
    s.channels = {};
    s.time = true;
    EXPECT_EQ(rig.run(s).outcome, Outcome::Refused);
    ASSERT_EQ(rig.messages.messages.size(), 1u);
    EXPECT_EQ(rig.messages.messages[0].text, "Please check at least one DATA SELECTION box.");
    EXPECT_EQ(rig.messages.messages[0].title, std::string());
    EXPECT_FALSE(rig.exists("DATALOG_1.csv"));
}

// Real files, except that writes to one chosen file fail once it holds `limit` bytes, as
// on a full disk.
class FillingDisk : public FileSystem {
  public:
    FillingDisk(std::string victim, std::size_t limit)
        : victim_(std::move(victim)), limit_(limit) {}
    std::unique_ptr<File> create(const std::filesystem::path& path, std::string& error) override {
        auto file = real_.create(path, error);
        if (!file || path.filename() != victim_) return file;
        return std::make_unique<Full>(std::move(file), limit_);
    }
    std::unique_ptr<File> createScratch(const std::filesystem::path& folder,
                                        const std::string& prefix, std::filesystem::path& created,
                                        std::string& error) override {
        auto file = real_.createScratch(folder, prefix, created, error);
        if (!file || victim_ != kScratch) return file;
        return std::make_unique<Full>(std::move(file), limit_);
    }
    static constexpr const char* kScratch = "<scratch>";
    void remove(const std::filesystem::path& path) override { real_.remove(path); }

  private:
    class Full : public File {
      public:
        Full(std::unique_ptr<File> inner, std::size_t room)
            : inner_(std::move(inner)), room_(room) {}
        bool write(std::string_view data) override {
            if (data.size() > room_) {
                inner_->write(data.substr(0, room_));
                room_ = 0;
                error_ = "No space left on device";
                return false;
            }
            room_ -= data.size();
            return inner_->write(data);
        }
        long long read(char* b, std::size_t n) override { return inner_->read(b, n); }
        bool rewind() override { return inner_->rewind(); }
        bool close() override { return inner_->close(); }
        const std::string& error() const override {
            return error_.empty() ? inner_->error() : error_;
        }

      private:
        std::unique_ptr<File> inner_;
        std::size_t room_;
        std::string error_;
    };
    SystemFiles real_;
    std::string victim_;
    std::size_t limit_;
};

TEST(DatalogRun, FullDiskNamesTheFileAndTheReasonAndKeepsTheRows) {
    LogRig rig;
    Settings s = rig.settings();
    s.filesPerSession = 3;
    s.samplesPerFile = 50;
    FillingDisk disk("DATALOG_2.csv", 200);
    const Result result = rig.run(s, {}, &disk);
    EXPECT_EQ(result.outcome, Outcome::WriteFailed);
    EXPECT_EQ(result.files.size(), 1u);
    EXPECT_EQ(rig.lines("DATALOG_1.csv").size(), 57u);
    EXPECT_FALSE(rig.exists("DATALOG_3.csv"));
    ASSERT_EQ(rig.messages.messages.size(), 1u);
    const std::string& text = rig.messages.messages[0].text;
    EXPECT_NE(text.find("File name = DATALOG_2.csv"), std::string::npos) << text;
    EXPECT_NE(text.find("No space left on device"), std::string::npos) << text;
    // The rows of the failed file are kept in the file the message names.
    const auto kept = text.find("kept in ");
    ASSERT_NE(kept, std::string::npos) << text;
    const std::string path = text.substr(kept + 8, text.find(".\r\n", kept) - kept - 8);
    std::ifstream in(path, std::ios::binary);
    const std::string rows(std::istreambuf_iterator<char>(in), {});
    EXPECT_EQ(std::count(rows.begin(), rows.end(), '\n'), 50);
    EXPECT_EQ(rows.rfind("50,", rows.size() - 12) != std::string::npos, true);
}

// A run whose rows outgrow the memory bound: the files read as if kept in memory, and no
// scratch file is left behind.
TEST(DatalogRun, LongFilesGoThroughTheScratchFileUnchanged) {
    LogRig rig;
    rig.holdOutputs();
    Settings s = rig.settings();
    s.filesPerSession = 2;
    s.samplesPerFile = 300;
    s.noFlags = true;
    auto runWith = [&](std::size_t bound) {
        Logger logger(rig.stack->regs(), rig.stack->delay, rig.messages, s, {}, rig.fixedClocks());
        logger.setMemoryBound(bound);
        EXPECT_EQ(logger.run().outcome, Outcome::Completed);
        return rig.bytes("DATALOG_1.csv") + rig.bytes("DATALOG_2.csv");
    };
    const std::string inMemory = runWith(kMemoryBound);
    rig.ticks = rig.days = 0;
    const std::string spilled = runWith(256);
    EXPECT_EQ(spilled, inMemory);
    EXPECT_GT(spilled.size(), 2 * 300 * 4u);
    for (const std::string& entry : rig.folderEntries())
        EXPECT_EQ(entry.find(".rows-"), std::string::npos) << entry;
}

TEST(DatalogRun, FailingScratchFileEndsTheRunWithTheReason) {
    LogRig rig;
    Settings s = rig.settings();
    s.filesPerSession = 2;
    s.samplesPerFile = 300;
    FillingDisk disk(FillingDisk::kScratch, 1000);
    Logger logger(rig.stack->regs(), rig.stack->delay, rig.messages, s, {}, rig.fixedClocks(),
                  &disk);
    logger.setMemoryBound(512);
    const Result result = logger.run();
    EXPECT_EQ(result.outcome, Outcome::WriteFailed);
    EXPECT_TRUE(result.files.empty());
    EXPECT_FALSE(rig.exists("DATALOG_2.csv"));
    ASSERT_EQ(rig.messages.messages.size(), 1u);
    const std::string& text = rig.messages.messages[0].text;
    EXPECT_NE(text.find("File name = DATALOG_1.csv"), std::string::npos) << text;
    EXPECT_NE(text.find("No space left on device"), std::string::npos) << text;
    // What reached the scratch file is kept there, and the message says so.
    EXPECT_NE(text.find("The first samples taken for this file are kept in "), std::string::npos)
        << text;
}

// Rows beyond the memory bound go to a scratch file; the file reads the same, and the
// scratch file is gone afterwards.
TEST(DatalogRun, RowsBeyondTheMemoryBoundComeBackInOrder) {
    SystemFiles files;
    gyro::testing::TempDir dir;
    RowStore store(files, dir.path(), ".x.rows-", 100);
    for (int i = 1; i <= 40; ++i) ASSERT_TRUE(store.add(std::to_string(i) + ",row,"));
    EXPECT_TRUE(store.spilled());
    std::string error;
    {
        auto out = files.create(dir / "out", error);
        ASSERT_TRUE(out);
        ASSERT_TRUE(store.copyTo(*out));
        ASSERT_TRUE(WriteEmptyLines(*out, 70000));
        ASSERT_TRUE(out->close());
    }
    store.clear();
    std::ifstream in(dir / "out", std::ios::binary);
    const std::string text(std::istreambuf_iterator<char>(in), {});
    std::string expected;
    for (int i = 1; i <= 40; ++i) expected += std::to_string(i) + ",row,\r\n";
    for (int i = 0; i < 70000; ++i) expected += "\r\n";
    EXPECT_EQ(text, expected);
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 1);
}

}  // namespace
}  // namespace gyro::datalog
