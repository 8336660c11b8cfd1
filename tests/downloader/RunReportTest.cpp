// The record of a keypad's run, in process: the SHA-256 of its firmware file
// (the known answers of FIPS 180-4's examples), its JSON line, and appends of
// runs at once that never interleave.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>
#include <thread>
#include <vector>

#include "report/ReportFile.h"
#include "report/RunRecord.h"
#include "report/Sha256.h"
#include "support/TestFiles.h"

namespace {

using namespace vexo::downloader;

TEST(RunReport, Sha256KnownAnswers) {
    // The lengths sit at the edges of the 64-byte block: 56 bytes plus a marker byte and an 8-byte
    // length make 65, one too many. One million bytes are exactly 15625 blocks, so there, as with
    // 64 bytes, the padding fills a block of its own.
    const struct {
        std::string bytes;
        std::string digest;
    } cases[] = {
        {"", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
        {"abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
        // Two blocks: the padding does not fit after 56 bytes.
        {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
         "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
        {std::string(1000000, 'a'), "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"},
        // Exactly one block of data.
        {std::string(64, 'a'), "ffe054fe7ae0cb6dc65c3af9b61d5209f439851db43d0ba5997337df154668eb"},
    };
    for (const auto& c : cases) EXPECT_EQ(Sha256Hex(c.bytes), c.digest) << c.bytes.size() << " bytes";
}

TEST(RunReport, RecordIsOneLineOfJsonWithEveryMember) {
    RunRecord record;
    // The milliseconds end in 39.123 seconds; adding 12.345 gives the 51.468 expected as the end.
    record.began = std::chrono::system_clock::time_point(std::chrono::milliseconds(1798147539123));
    record.ended = record.began + std::chrono::milliseconds(12345);
    // The keypad has a reading before the run and none after it; the empty optional must appear as
    // null, not be left out.
    record.keypad = {"1-1.4", KeypadReading{"SN-4711", "1.0"}, std::nullopt};
    record.firmwareFile = "fw.txt";
    record.firmwareSha256 = std::string(64, 'a');
    record.exitCode = 0;
    // The quotes and the line break have to be escaped, or this cause would split the record into
    // two lines.
    record.causes = {"step: cause \"quoted\"\nsecond line"};
    const std::string line = FormatRunRecord(record);
    ASSERT_TRUE(line.ends_with("\n"));
    EXPECT_EQ(line.find('\n'), line.size() - 1) << "one line";
    const nlohmann::json parsed = nlohmann::json::parse(line);
    // Parsed values are compared, so spacing and the order of members do not matter. The raw
    // string is interrupted to paste in the version macro, and its \n is an escape for the JSON
    // parser, not for C++.
    EXPECT_EQ(parsed, nlohmann::json::parse(R"({
        "format": 1, "program": "ZintalDownloaderUtility", "program_version": ")" VEXO_PROGRAM_VERSION R"(",
        "mode": "update", "began": "2026-12-24T21:25:39.123Z", "ended": "2026-12-24T21:25:51.468Z",
        "port": "1-1.4", "before": {"serial_number": "SN-4711", "firmware_version": "1.0"}, "after": null,
        "firmware_file": "fw.txt", "firmware_sha256": "aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa",
        "result": "failed", "exit_code": 0, "causes": ["step: cause \"quoted\"\nsecond line"], "log": null})"));
}

// Each writer opens the file for itself, as each run's process does; every
// line is longer than what the system writes at once into a pipe.
TEST(RunReport, AppendsAtOnceNeverInterleaveNorTruncate) {
    vexotest::TempFolder folder;
    const std::string path = folder.File("report.jsonl");
    {
        std::string error;
        // Written and closed before the writers start; if a later open truncated the file, this
        // line would be gone.
        ASSERT_TRUE(ReportFile::Open(path, error)->Append("first\n", error)) << error;
    }
    constexpr int kWriters = 8;
    constexpr int kLines = 50;
    std::vector<std::thread> writers;
    for (int writer = 0; writer < kWriters; ++writer) {
        // The number is captured by value because the loop changes it. The references stay valid,
        // since all threads are joined before the test ends.
        writers.emplace_back([&, writer] {
            std::string error;
            const std::unique_ptr<ReportFile> report = ReportFile::Open(path, error);
            ASSERT_NE(report, nullptr) << error;
            // Each writer has its own letter, so writer 3 writes only "d" and a mixed line can be
            // recognised.
            const std::string line(100000, static_cast<char>('a' + writer));
            for (int i = 0; i < kLines; ++i) EXPECT_TRUE(report->Append(line + "\n", error)) << error;
        });
    }
    for (std::thread& writer : writers) writer.join();
    const std::string text = vexotest::ReadWholeFile(path);
    ASSERT_TRUE(text.starts_with("first\n"));
    std::size_t lines = 0;
    // Starts behind the 6 bytes of "first\n".
    for (std::size_t at = 6; at < text.size(); ++lines) {
        const std::size_t end = text.find('\n', at);
        ASSERT_NE(end, std::string::npos);
        const std::string line = text.substr(at, end - at);
        // The first character tells which writer the line belongs to; the order of the lines is
        // left open.
        EXPECT_EQ(line, std::string(100000, line[0])) << "line " << lines << " is mixed";
        at = end + 1;
    }
    // 8 writers with 50 lines each must give 400, so no append was lost.
    EXPECT_EQ(lines, static_cast<std::size_t>(kWriters * kLines));
}

TEST(RunReport, AFileThatCannotBeOpenedSaysWhy) {
    vexotest::TempFolder folder;
    std::string error;
    // A missing folder is not created: the result is null and the reason is left in error.
    EXPECT_EQ(ReportFile::Open(folder.File("missing/report.jsonl"), error), nullptr);
    EXPECT_NE(error, "");
}

}  // namespace
