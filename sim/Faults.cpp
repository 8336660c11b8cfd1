#include "Faults.h"

#include <algorithm>
#include <stdexcept>

namespace vexosim {
namespace {

constexpr Fault kAllFaults[] = {Fault::NoAnswer,   Fault::BadChecksum,     Fault::AckInstead, Fault::NakInstead,
                                Fault::UnknownType, Fault::LongVersion,    Fault::UnplugOnCommand,
                                Fault::FailWrite,   Fault::FailOpen,       Fault::NoStrings};

}  // namespace

std::string FaultName(Fault fault) {
    switch (fault) {
        case Fault::None: return "none";
        case Fault::NoAnswer: return "no-answer";
        case Fault::BadChecksum: return "bad-checksum";
        case Fault::AckInstead: return "ack-instead";
        case Fault::NakInstead: return "nak-instead";
        case Fault::UnknownType: return "unknown-type";
        case Fault::LongVersion: return "long-version";
        case Fault::UnplugOnCommand: return "unplug-on-command";
        case Fault::FailWrite: return "fail-write";
        case Fault::FailOpen: return "fail-open";
        case Fault::NoStrings: return "no-strings";
    }
    return "fault-" + std::to_string(static_cast<int>(fault));
}

bool ParseFault(const std::string& name, Fault& fault) {
    for (Fault f : kAllFaults) {
        if (FaultName(f) == name) {
            fault = f;
            return true;
        }
    }
    return false;
}

void FaultTable::Add(const FaultRule& rule) {
    if (rule.fault == Fault::None || FaultName(rule.fault).starts_with("fault-"))
        throw std::invalid_argument("fault rule without a fault kind");
    if (rule.times < -1) throw std::invalid_argument("fault rule with times below -1");
    for (FaultSlot& slot : slots) {
        if (static_cast<Fault>(slot.fault) == Fault::None) {
            slot = FaultSlot{static_cast<std::uint8_t>(rule.fault), {}, rule.command_code, rule.times};
            return;
        }
    }
    throw std::length_error("fault table full (" + std::to_string(kFaultCapacity) + " rules); clear the faults first");
}

void FaultTable::Clear() {
    for (FaultSlot& slot : slots) slot = FaultSlot{};
}

std::vector<FaultRule> FaultTable::Rules() const {
    std::vector<FaultRule> rules;
    for (const FaultSlot& slot : slots) {
        if (static_cast<Fault>(slot.fault) != Fault::None)
            rules.push_back({static_cast<Fault>(slot.fault), slot.command_code, slot.times});
    }
    return rules;
}

Fault FaultTable::Take(std::initializer_list<Fault> kinds, int commandCode) {
    for (FaultSlot& slot : slots) {
        const Fault fault = static_cast<Fault>(slot.fault);
        if (fault == Fault::None || slot.times == 0) continue;
        if (std::find(kinds.begin(), kinds.end(), fault) == kinds.end()) continue;
        if (commandCode >= 0 && slot.command_code != 0 && slot.command_code != commandCode) continue;
        if (slot.times > 0) --slot.times;
        return fault;
    }
    return Fault::None;
}

}  // namespace vexosim
