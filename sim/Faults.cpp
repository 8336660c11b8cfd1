/*
 * Maps fault kinds and scopes to and from their text names, and runs the rule table that decides
 * when a fault fires. Add checks a rule and puts it in the first free slot; Take scans the slots
 * in that order and changes their counters as rules skip or fire. The table is a reference to
 * slots owned elsewhere, so these counters live on in the owner's memory when a FaultTable goes
 * away.
 */
#include "Faults.h"

#include <algorithm>
#include <stdexcept>

namespace vexosim {
namespace {

// ParseFault searches this list, so a kind left out of it has a name but cannot be parsed.
// Fault::None is absent, which makes "none" an unknown name.
constexpr Fault kAllFaults[] = {
    Fault::NoAnswer,     Fault::BadChecksum, Fault::AckInstead,         Fault::NakInstead,
    Fault::UnknownType,  Fault::LongVersion, Fault::UnplugOnCommand,    Fault::FailWrite,
    Fault::FailOpen,     Fault::NoStrings,   Fault::CountWithoutId,     Fault::RejectPassword,
    Fault::OtherVersion, Fault::FailErase,   Fault::WriteNotSticking,   Fault::UnplugAfterRamLoader,
    Fault::FailCrc,      Fault::NoLocation,  Fault::UnplugAfterCommand, Fault::UnplugMidCommand};

// Kinds that only a loader can show.
bool IsLoaderKind(Fault fault) {
    switch (fault) {
    case Fault::RejectPassword:
    case Fault::OtherVersion:
    case Fault::FailErase:
    case Fault::WriteNotSticking:
    case Fault::UnplugAfterRamLoader:
    case Fault::FailCrc:
        return true;
    default:
        return false;
    }
}

// Kinds that spoil an answer frame of the keypad protocol.
bool IsKeypadAnswerKind(Fault fault) {
    // Add uses this to refuse such kinds in loader scope; run scope is still accepted for them.
    switch (fault) {
    case Fault::BadChecksum:
    case Fault::AckInstead:
    case Fault::NakInstead:
    case Fault::UnknownType:
    case Fault::LongVersion:
        return true;
    default:
        return false;
    }
}

}  // namespace

std::string FaultName(Fault fault) {
    switch (fault) {
    case Fault::None:
        return "none";
    case Fault::NoAnswer:
        return "no-answer";
    case Fault::BadChecksum:
        return "bad-checksum";
    case Fault::AckInstead:
        return "ack-instead";
    case Fault::NakInstead:
        return "nak-instead";
    case Fault::UnknownType:
        return "unknown-type";
    case Fault::LongVersion:
        return "long-version";
    case Fault::UnplugOnCommand:
        return "unplug-on-command";
    case Fault::FailWrite:
        return "fail-write";
    case Fault::FailOpen:
        return "fail-open";
    case Fault::NoStrings:
        return "no-strings";
    case Fault::CountWithoutId:
        return "count-without-id";
    case Fault::RejectPassword:
        return "reject-password";
    case Fault::OtherVersion:
        return "other-version";
    case Fault::FailErase:
        return "fail-erase";
    case Fault::WriteNotSticking:
        return "write-not-sticking";
    case Fault::UnplugAfterRamLoader:
        return "unplug-after-ram-loader";
    case Fault::FailCrc:
        return "fail-crc";
    case Fault::NoLocation:
        return "no-location";
    case Fault::UnplugAfterCommand:
        return "unplug-after-command";
    case Fault::UnplugMidCommand:
        return "unplug-mid-command";
    }
    // Reached for a value that matches no case. Add recognises unknown kinds by this "fault-"
    // prefix, so no real kind may have a name that begins with it.
    return "fault-" + std::to_string(static_cast<int>(fault));
}

// Needs an exact, case-sensitive match; on failure the caller's fault keeps its old value.
bool ParseFault(const std::string& name, Fault& fault) {
    for (Fault f : kAllFaults) {
        if (FaultName(f) == name) {
            fault = f;
            return true;
        }
    }
    return false;
}

const char* FaultScopeName(FaultScope scope) {
    switch (scope) {
    case FaultScope::Application:
        return "application";
    case FaultScope::Loader:
        return "loader";
    case FaultScope::Run:
        return "run";
    }
    return "unknown";
}

bool ParseFaultScope(const std::string& name, FaultScope& scope) {
    for (FaultScope s : {FaultScope::Application, FaultScope::Loader, FaultScope::Run}) {
        if (name == FaultScopeName(s)) {
            scope = s;
            return true;
        }
    }
    return false;
}

void FaultTable::Add(const FaultRule& rule) {
    if (rule.fault == Fault::None || FaultName(rule.fault).starts_with("fault-"))
        throw std::invalid_argument("fault rule without a fault kind");
    // A count of -1 never runs out, because Take lowers only counts above 0. A count of 0 is
    // accepted but never fires.
    if (rule.times < -1) throw std::invalid_argument("fault rule with times below -1");
    if (rule.skip < 0) throw std::invalid_argument("fault rule with a skip count below 0");
    if (rule.scope != FaultScope::Application && rule.scope != FaultScope::Loader && rule.scope != FaultScope::Run)
        throw std::invalid_argument("fault rule with an unknown scope");
    if (rule.scope == FaultScope::Loader && IsKeypadAnswerKind(rule.fault))
        throw std::invalid_argument("fault " + FaultName(rule.fault) +
                                    " spoils keypad answers; it has no loader scope");
    // A loader kind given with application or run scope is stored as loader scope without an
    // error, so Rules reports the changed scope.
    const FaultScope scope = IsLoaderKind(rule.fault) ? FaultScope::Loader : rule.scope;
    for (FaultSlot& slot : slots) {
        // A used-up rule keeps its kind with times at 0, so it still occupies its slot until
        // Clear.
        if (static_cast<Fault>(slot.fault) == Fault::None) {
            slot = FaultSlot{static_cast<std::uint8_t>(rule.fault),
                             static_cast<std::uint8_t>(scope),
                             {},
                             rule.command_code,
                             rule.times,
                             rule.skip};
            return;
        }
    }
    throw std::length_error("fault table full (" + std::to_string(kFaultCapacity) + " rules); clear the faults first");
}

void FaultTable::Clear() {
    for (FaultSlot& slot : slots) slot = FaultSlot{};
}

// Returns the counts as they stand now, not as added, and includes rules with no firings left.
std::vector<FaultRule> FaultTable::Rules() const {
    std::vector<FaultRule> rules;
    for (const FaultSlot& slot : slots) {
        if (static_cast<Fault>(slot.fault) != Fault::None)
            rules.push_back({static_cast<Fault>(slot.fault), slot.command_code, slot.times, slot.skip,
                             static_cast<FaultScope>(slot.scope)});
    }
    return rules;
}

Fault FaultTable::Take(std::initializer_list<Fault> kinds, FaultScope scope, int commandCode) {
    const bool perOpen = commandCode < 0;
    for (FaultSlot& slot : slots) {
        const Fault fault = static_cast<Fault>(slot.fault);
        if (fault == Fault::None || slot.times == 0) continue;
        // Tested before the skip count, so a call asking for other kinds does not use up this
        // rule's skips.
        if (std::find(kinds.begin(), kinds.end(), fault) == kinds.end()) continue;
        if (!perOpen) {
            const FaultScope ruleScope = static_cast<FaultScope>(slot.scope);
            if (ruleScope != scope && ruleScope != FaultScope::Run) continue;
            if (slot.command_code != 0 && slot.command_code != commandCode) continue;
            // With skip 2 and times 1, two matching commands lower skip to 0, the third fires and
            // lowers times to 0, and later ones pass the rule by. The scan goes on after a skip,
            // so a later rule can still fire for the same command.
            if (slot.skip > 0) {
                --slot.skip;
                continue;
            }
        }
        if (slot.times > 0) --slot.times;
        // Returning here leaves later slots untouched: their skip counts do not see this command.
        return fault;
    }
    return Fault::None;
}

}  // namespace vexosim
