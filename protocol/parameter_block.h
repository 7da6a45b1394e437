// The ParameterRecord in the host's keeping: created once with the defaults, then reached
// through both pointers of paramHandle afresh at every use.
#pragma once

#include "protocol/host_records.h"

namespace zedova {

// Creates the parameter block when all 32 bits of the current record's paramHandle are zero.
// False when the block cannot be allocated; paramHandle then stays zero.
bool ensureParameterBlock();

// Far address of the ParameterRecord: paramHandle, then the cell it points to.
FarPtr parameterRecordAddress();

ParameterRecord readParameterRecord();
void writeParameterRecord(const ParameterRecord& record);

} // namespace zedova
