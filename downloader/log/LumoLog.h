// A small file log: CLumoLog puts a policy that switches logging on and off
// (GeneralLogControl) in front of an implementation that writes to a file
// (FileLogImpl). No step of the downloader writes to it: progress and results
// are printed to standard output. Kept because the program's interface
// defines it.
#pragma once

#include <cstdint>
#include <ctime>
#include <string>

namespace LumoTools {

// "AT:" hour ":" minute ":" second "," year "/" month "/" day "-------->", all
// decimal without leading zeros, month from 1, year in four digits.
std::string FormatTimeStamp(const std::tm& local);

class GeneralLogControl {
public:
    virtual ~GeneralLogControl();
    virtual void Disable();
    virtual void Enable();
    // level is not looked at.
    virtual bool IsEnabled(std::int32_t level) const;

private:
    bool enabled = false;
};

class FileLogImpl {
public:
    // An empty name gives "log.txt"; a name is used unchanged, so a relative
    // one lies in the working directory. Opens nothing.
    explicit FileLogImpl(const std::string& fileName);

    // Puts "AT:h:m:s,yyyy/m/d-------->" (local time, decimal, no leading
    // zeros) in front of message; leaves it unchanged when the local time is
    // not available.
    virtual void AddTimeStamp(std::string& message) const;
    virtual ~FileLogImpl();
    // Appends message as it stands, creating the file when missing. Returns
    // true, also when the file cannot be opened (the text is then lost).
    virtual bool Write(const std::string& message);
    // Empties the file, creating it when missing; reports nothing.
    virtual void Clear();

    const std::string& FileName() const { return log_file_name; }

private:
    std::string log_file_name;
};

// Nothing is held open between calls: every Write and Clear opens and closes
// the file, so other programs may read and write it meanwhile. No locking.
template <class Impl, class Control>
class CLumoLog {
public:
    explicit CLumoLog(const std::string& fileName) : impl(fileName) { control.Enable(); }
    virtual ~CLumoLog() = default;

    CLumoLog(const CLumoLog&) = delete;
    CLumoLog& operator=(const CLumoLog&) = delete;

    Control& GetControl() { return control; }
    Impl& GetImpl() { return impl; }

private:
    Control control;
    Impl impl;
};

using FileLog = CLumoLog<FileLogImpl, GeneralLogControl>;

}  // namespace LumoTools
