// The record of every keypad's run (--report FILE) and the logs and records
// that could not be written, with the program run as a process over virtual
// keypads on the ports "1-1.N" in the order of their state files.
#include <nlohmann/json.hpp>

#include "ExpectedOutput.h"
#include "ProgramFixture.h"
#include "report/Sha256.h"
#include "support/TestFiles.h"

namespace {

using namespace zintaltest;
using nlohmann::json;

// Paths of two TI-TXT images, set by the build. They report versions 1.0 and 2.0, so an update is
// visible in the version alone.
const std::string kOld = VEXOSIM_FIRMWARE_V1;
const std::string kNew = VEXOSIM_FIRMWARE_V2;

// Only the serial number differs from KnownSettings, so a record that took its reading from the
// wrong keypad is noticed.
vexosim::Settings OtherSettings() {
    vexosim::Settings settings = KnownSettings();
    settings.serial_number = "SN-0815";
    return settings;
}

// Compared as a whole object, so a missing or additional member fails just as a wrong value does.
json Reading(const std::string& serial, const std::string& firmware) {
    return {{"serial_number", serial}, {"firmware_version", firmware}};
}

// Runs the program over virtual keypads and reads back what it recorded. The causes of a run are
// compared with lastCauses, which belongs to the latest run only.
class Report : public Program {
protected:
    // The keypad lives in its state file under the test's folder, so a test may drop the returned
    // handle and still run the program on it. Keep the handle only to add a fault or to ask for
    // the state later.
    vexosim::Device Running(const std::string& name, const vexosim::Settings& settings) {
        vexosim::Device device =
            vexosim::Device::CreateWithFirmware((directory / name).string(), vexosim::ReadTiTxtFile(kOld));
        device.StoreSettings(settings);
        return device;
    }

    // The update of the keypads of states, waits ended by watching them.
    ProcessResult RunUpdate(const std::vector<std::string>& extra, const std::vector<std::string>& states) {
        // The fixed options come first and extra is appended, so a test adds only what it is
        // about, such as --all or --report.
        std::vector<std::string> arguments = {"-p", "ZINTAL", "-f", kNew, "-e", "0", "-w"};
        arguments.insert(arguments.end(), extra.begin(), extra.end());
        return RunDownloader(arguments, states);
    }

    // The records of the report file, each a whole line that parses.
    std::vector<json> Records(const std::string& name = "report.jsonl") {
        const std::string text = vexotest::ReadWholeFile((directory / name).string());
        std::vector<json> records;
        for (std::size_t at = 0; at < text.size();) {
            const std::size_t end = text.find('\n', at);
            // EXPECT is needed because ASSERT can only be used in a function that returns void.
            EXPECT_NE(end, std::string::npos) << "a record without its line end";
            // Without the break the loop would never end: npos + 1 wraps to 0, and reading would
            // start again at the first record.
            if (end == std::string::npos) break;
            // Exceptions are switched off, so a broken line gives a discarded value and the next
            // check can show its text. It is still added, which keeps the number of records equal
            // to the number of lines.
            records.push_back(json::parse(text.substr(at, end - at), nullptr, false));
            EXPECT_FALSE(records.back().is_discarded()) << text.substr(at, end - at);
            at = end + 1;
        }
        return records;
    }

    // A record's members that do not depend on the run.
    void ExpectWellFormed(const json& record) {
        EXPECT_EQ(record["format"], 1);
        EXPECT_EQ(record["program"], "ZintalDownloaderUtility");
        EXPECT_TRUE(record["program_version"].is_string());
        for (const char* time : {"began", "ended"}) {
            // The type is tested first, because get would throw on a value that is not a string.
            EXPECT_TRUE(record[time].is_string() && record[time].get<std::string>().ends_with("Z")) << record;
        }
        // Comparing text is enough, since the times have a fixed width and run from the year down
        // to the milliseconds, all in UTC.
        EXPECT_LE(record["began"].get<std::string>(), record["ended"].get<std::string>());
        // Exit code 1 is the only success; any other code must be recorded as failed.
        EXPECT_EQ(record["result"], record["exit_code"] == 1 ? "succeeded" : "failed") << record;
    }

    // The record's causes as the run wrote them on standard error.
    static std::string CauseLinesOf(const json& record) {
        // Puts back the program name and line end that each cause has on standard error. Without
        // causes the result is empty, which then has to match an empty standard error.
        std::string lines;
        for (const json& cause : record["causes"])
            lines += "ZintalDownloaderUtility: " + cause.get<std::string>() + "\n";
        return lines;
    }

    void ExpectFirmwareFile(const json& record) {
        EXPECT_EQ(record["firmware_file"], kNew);
        // The digest is computed again from the whole file, so the record must describe the bytes
        // of the file that was named.
        EXPECT_EQ(record["firmware_sha256"], vexo::downloader::Sha256Hex(vexotest::ReadWholeFile(kNew)));
    }
};

TEST_F(Report, OneKeypadRecordsWhatItReadAndStandardOutputKeepsItsBytes) {
    // Two keypads in the same state, so the report option is the only difference between the runs
    // whose output is compared.
    vexosim::Device reported = Running("reported", KnownSettings());
    vexosim::Device plain = Running("plain", KnownSettings());
    const ProcessResult withReport = RunUpdate({"--report", "report.jsonl"}, {"reported"});
    // Copied at once, because the next run replaces lastCauses.
    const std::string reportedCauses = lastCauses;
    const ProcessResult without = RunUpdate({}, {"plain"});
    // The runs happen one after the other, so the local times in their output may differ and are
    // masked before the comparison.
    EXPECT_EQ(MaskLocalTime(withReport.out), MaskLocalTime(without.out));
    EXPECT_EQ(withReport.exitCode, 1);
    EXPECT_EQ(reported.firmware_version(), "2.0");

    // A second run appends; the first record stays as it was.
    const ProcessResult shown = RunDownloader({"-p", "ZINTAL", "-v", "--report", "report.jsonl"}, {"reported"});
    EXPECT_EQ(shown.exitCode, 1);
    const std::vector<json> records = Records();
    // Stops here if a record is missing, since the indexing below would otherwise read past the
    // end.
    ASSERT_EQ(records.size(), 2u);
    const json& update = records[0];
    ExpectWellFormed(update);
    ExpectFirmwareFile(update);
    EXPECT_EQ(update["mode"], "update");
    EXPECT_EQ(update["port"], "1-1.1");
    EXPECT_EQ(update["before"], Reading("SN-4711", "1.0"));
    // The serial number must survive the update while the version goes from 1.0 to 2.0.
    EXPECT_EQ(update["after"], Reading("SN-4711", "2.0"));
    EXPECT_EQ(update["exit_code"], 1);
    EXPECT_EQ(CauseLinesOf(update), reportedCauses);
    EXPECT_EQ(update["log"], nullptr) << "standard output is a pipe";
    const json& version = records[1];
    ExpectWellFormed(version);
    EXPECT_EQ(version["mode"], "version");
    // The second run reads what the first one left behind, hence 2.0 before and nothing after: a
    // version run changes no firmware.
    EXPECT_EQ(version["before"], Reading("SN-4711", "2.0"));
    EXPECT_EQ(version["after"], nullptr);
    EXPECT_EQ(version["firmware_file"], nullptr);
}

TEST_F(Report, AllRecordsEachKeypadWithWhatItEndedWith) {
    Running("keypad1", KnownSettings());
    vexosim::Device unplugged = Running("keypad2", OtherSettings());
    // A keypad without an application starts in its loader, so no reading can be taken before its
    // update.
    vexosim::Device::CreateBlank((directory / "keypad3").string());
    // The fault applies only in the loader, that is, after the settings have been read. This
    // keypad therefore has a reading before its update and none after.
    unplugged.AddFault({vexosim::Fault::UnplugOnCommand, 0x1B, 1, 800, vexosim::FaultScope::Loader});
    const ProcessResult result = RunUpdate({"--all", "--report", "report.jsonl"}, {"keypad1", "keypad2", "keypad3"});
    // One failed keypad makes the whole run return 0, although two were updated.
    EXPECT_EQ(result.exitCode, 0);
    EXPECT_NE(result.out.find("2 of 3 keypads succeeded, 1 failed\r\n"), std::string::npos) << result.out;

    // Sorted by port, so the checks do not depend on the order in which the runs append their
    // records.
    std::map<std::string, json> byPort;
    for (const json& record : Records()) {
        ExpectWellFormed(record);
        ExpectFirmwareFile(record);
        byPort[record["port"]] = record;
        // Its log holds its run.
        ASSERT_TRUE(record["log"].is_string()) << record;
        EXPECT_TRUE(vexotest::ReadWholeFile(record["log"]).starts_with(kBanner)) << record;
    }
    ASSERT_EQ(byPort.size(), 3u);
    EXPECT_EQ(byPort["1-1.1"]["before"], Reading("SN-4711", "1.0"));
    EXPECT_EQ(byPort["1-1.1"]["after"], Reading("SN-4711", "2.0"));
    EXPECT_EQ(byPort["1-1.2"]["before"], Reading("SN-0815", "1.0"));
    EXPECT_EQ(byPort["1-1.2"]["after"], nullptr) << "it ended unplugged";
    EXPECT_EQ(byPort["1-1.2"]["exit_code"], 0);
    EXPECT_NE(CauseLinesOf(byPort["1-1.2"]), "");
    EXPECT_EQ(byPort["1-1.3"]["before"], nullptr) << "found in its loader";
    // Only the version is compared, because the test stored no settings in this keypad.
    EXPECT_EQ(byPort["1-1.3"]["after"]["firmware_version"], "2.0");
}

// Whatever the mode, a report that cannot be opened stops the run before any
// keypad is touched.
TEST_F(Report, AFileThatCannotBeOpenedStopsTheRunFirst) {
    Running("keypad1", KnownSettings());
    // A folder exists but cannot be opened for writing, which gives a second reason beside the
    // missing path.
    fs::create_directory(directory / "folder");
    const struct {
        std::string report;
        std::string why;
    } files[] = {{"missing/report.jsonl", "No such file or directory"}, {"folder", "Is a directory"}};
    for (const auto& file : files) {
        // The first element spells out its type because the loop deduces the list's type from it;
        // the others are bare braces. Two files in three modes make six runs.
        for (const std::vector<std::string>& mode : {std::vector<std::string>{}, {"--all"}, {"-v"}}) {
            std::vector<std::string> arguments = {"-p", "ZINTAL", "-f", kNew, "--report", file.report};
            // A version run names no firmware file, so its arguments replace the list instead of
            // extending it.
            if (mode == std::vector<std::string>{"-v"})
                arguments = {"-p", "ZINTAL", "-v", "--report", file.report};
            else
                arguments.insert(arguments.end(), mode.begin(), mode.end());
            // The whole state file is compared, so any change a run makes to the keypad shows up,
            // not just a change of mode.
            const std::string before = vexotest::ReadWholeFile((directory / "keypad1").string());
            const ProcessResult result = RunDownloader(arguments, {"keypad1"});
            EXPECT_EQ(result.out, kBanner + "The report file " + file.report +
                                      " cannot be opened for appending: " + file.why + "; no keypad was touched\r\n");
            EXPECT_EQ(result.exitCode, 0);
            EXPECT_EQ(vexotest::ReadWholeFile((directory / "keypad1").string()), before) << file.report;
        }
    }
}

// A run whose standard output could not be written (a full folder under
// its log) fails and says so, also when the keypad was updated.
TEST_F(Report, ATranscriptThatCouldNotBeWrittenFailsTheRun) {
    Running("keypad1", KnownSettings());
    // The shell takes the program's path as $0 and the options as "$@", and exec puts the program
    // in its place, so the exit code is the program's own. Every write to /dev/full fails as on a
    // full disk.
    const ProcessResult result = Run("/bin/sh",
                                     {"-c", "exec \"$0\" \"$@\" >/dev/full", ZINTAL_PROGRAM, "-p", "ZINTAL", "-f", kNew,
                                      "-e", "0", "-w", "--report", "report.jsonl"},
                                     {"keypad1"});
    EXPECT_EQ(result.exitCode, 0);
    EXPECT_TRUE(lastCauses.ends_with(
        "ZintalDownloaderUtility: writing the run's transcript to standard output: a write failed, so its log "
        "is not whole (is its folder full or read-only?)\n"))
        << lastCauses;
    const std::vector<json> records = Records();
    ASSERT_EQ(records.size(), 1u);
    // The record also holds the failure of the transcript, so it can only be written once that
    // failure is known.
    EXPECT_EQ(CauseLinesOf(records[0]), lastCauses);
    EXPECT_EQ(records[0]["result"], "failed");
    EXPECT_EQ(records[0]["after"], Reading("SN-4711", "2.0")) << "what the keypad ended with";
}

// A record that could not be written (a file size limit of 0 stands for the
// full disk under the report) fails the run that it records and says why.
TEST_F(Report, ARecordThatCouldNotBeWrittenFailsTheRun) {
    vexosim::Device keypad = Running("keypad1", KnownSettings());
    // A write beyond the limit raises SIGXFSZ, which would end the process. The empty trap ignores
    // the signal, exec keeps it ignored, and the write fails with "File too large" instead.
    // Standard output is a pipe and has no such limit.
    const ProcessResult result = Run("/bin/sh",
                                     {"-c", "ulimit -f 0; trap '' XFSZ; exec \"$0\" \"$@\"", ZINTAL_PROGRAM, "-p",
                                      "ZINTAL", "-f", kNew, "-e", "0", "-w", "--report", "report.jsonl"},
                                     {"keypad1"});
    EXPECT_EQ(result.exitCode, 0);
    EXPECT_TRUE(lastCauses.ends_with(
        "ZintalDownloaderUtility: writing the run's record to the report file report.jsonl: File too large\n"))
        << lastCauses;
    EXPECT_EQ(keypad.firmware_version(), "2.0") << "the update itself went through";
    // Not even part of a line may be left in the file.
    EXPECT_EQ(vexotest::ReadWholeFile((directory / "report.jsonl").string()), "");
}

// --all in a folder where no log can grow (a file size limit of 0 stands for
// the full disk): every run fails, and the summary says why.
TEST_F(Report, AllSaysWhichLogsCouldNotBeWritten) {
    Running("keypad1", KnownSettings());
    Running("keypad2", OtherSettings());
    const ProcessResult result = Run("/bin/sh",
                                     {"-c", "ulimit -f 0; trap '' XFSZ; exec \"$0\" \"$@\"", ZINTAL_PROGRAM, "-p",
                                      "ZINTAL", "-f", kNew, "-e", "0", "-w", "--all"},
                                     {"keypad1", "keypad2"});
    EXPECT_EQ(result.exitCode, 0);
    // Each keypad's failed log must be named on standard error, while standard output still lists
    // the keypad.
    for (const std::string port : {"1-1.1", "1-1.2"}) {
        EXPECT_NE(result.out.find("Keypad at " + port), std::string::npos) << result.out;
        EXPECT_NE(lastCauses.find("ZintalDownloaderUtility: writing the log of the keypad at " + port +
                                  ": nothing could be written to ZintalDownloaderUtility-" + port),
                  std::string::npos)
            << lastCauses;
    }
    // The exact number of lines keeps further messages out of standard output; the last two are
    // the summary checked below.
    EXPECT_EQ(std::count(result.out.begin(), result.out.end(), '\n'), 6) << result.out;
    EXPECT_NE(result.out.find(": failed (nothing could be written to its log), log ZintalDownloaderUtility-"),
              std::string::npos)
        << result.out;
    // No report was asked for, so both of the counted items are logs, one for each keypad.
    EXPECT_TRUE(
        result.out.ends_with("0 of 2 keypads succeeded, 2 failed\r\n"
                             "2 logs or records could not be written, so those runs failed (standard error "
                             "says which)\r\n"))
        << result.out;
}

}  // namespace
