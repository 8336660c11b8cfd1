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

    // Throws std::invalid_argument for Fault::None, std::length_error when
    // all kFaultCapacity slots are taken.
    void Add(const FaultRule& rule);
    void Clear();
    std::vector<FaultRule> Rules() const;

    // The first rule, in the order added, of one of the kinds whose code
    // matches (a rule of code 0 matches every code) and which has firings
    // left; that firing is used up. Fault::None when no rule fires. A
    // commandCode of -1 matches rules of every code (faults that fire per
    // open, not per command).
    Fault Take(std::initializer_list<Fault> kinds, int commandCode);

private:
    FaultSlot (&slots)[kFaultCapacity];
};

}  // namespace vexosim
