// The device's fault rules, kept in its state: which fault fires when.
#pragma once

#include <initializer_list>
#include <string>
#include <vector>

#include "StateLayout.h"
#include "VexoSim.h"

namespace vexosim {

class FaultTable {
public:
    explicit FaultTable(FaultSlot (&table)[kFaultCapacity]) : slots(table) {}

    // Throws std::invalid_argument for Fault::None, times below -1, skip
    // below 0 or a keypad-answer kind in loader scope; std::length_error
    // when all kFaultCapacity slots are taken. The loader kinds are stored
    // with loader scope.
    void Add(const FaultRule& rule);
    void Clear();
    std::vector<FaultRule> Rules() const;

    // The first rule, in the order added, of one of the kinds, of the scope,
    // whose code matches (a rule of code 0 matches every code), which has
    // skipped its count and has firings left; that firing is used up, and
    // matching rules still skipping count one more command. Fault::None when
    // no rule fires. A commandCode of -1 matches rules of every code and
    // scope and ignores skip counts (faults that fire per open).
    Fault Take(std::initializer_list<Fault> kinds, FaultScope scope, int commandCode);

private:
    FaultSlot (&slots)[kFaultCapacity];
};

}  // namespace vexosim
