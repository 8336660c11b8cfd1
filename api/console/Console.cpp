#include "Console.h"

#include <cstdarg>
#include <cstdio>
#include <mutex>
#include <string>

namespace vexo {

namespace {

struct Sink {
    OutputSink function = nullptr;
    void* context = nullptr;
};

std::mutex& SinkLock() {
    static std::mutex lock;
    return lock;
}

Sink& TheSink() {
    static Sink sink;
    return sink;
}

Sink CurrentSink() {
    std::lock_guard<std::mutex> lock(SinkLock());
    return TheSink();
}

std::string Formatted(const char* format, std::va_list arguments) {
    std::va_list counting;
    va_copy(counting, arguments);
    const int length = std::vsnprintf(nullptr, 0, format, counting);
    va_end(counting);
    if (length <= 0) return {};
    std::string text(static_cast<std::size_t>(length) + 1, '\0');
    std::vsnprintf(text.data(), text.size(), format, arguments);
    text.pop_back();
    return text;
}

void Emit(const std::string& text, bool toSetSinkOnly = false) {
    const Sink sink = CurrentSink();
    if (sink.function != nullptr) {
        sink.function(sink.context, text.data(), text.size());
        return;
    }
    if (toSetSinkOnly) return;
    std::fwrite(text.data(), 1, text.size(), stdout);
    std::fflush(stdout);
}

}  // namespace

void SetOutputSink(OutputSink sink, void* context) {
    std::lock_guard<std::mutex> lock(SinkLock());
    TheSink() = Sink{sink, context};
}

void Print(const char* format, ...) {
    std::va_list arguments;
    va_start(arguments, format);
    const std::string text = Formatted(format, arguments);
    va_end(arguments);
    Emit(text);
}

void PrintArguments(const char* format, std::va_list arguments) { Emit(Formatted(format, arguments)); }

void PrintToSetSink(const char* format, std::va_list arguments) { Emit(Formatted(format, arguments), true); }

void PrintLine(const char* format, ...) {
    std::va_list arguments;
    va_start(arguments, format);
    const std::string text = Formatted(format, arguments) + '\n';
    va_end(arguments);
    Emit(text);
}

}  // namespace vexo
