// Creation of the 52-byte parameter block and access to the record inside the host's handle.
#include "protocol/parameter_block.h"

#include "protocol/filter_state.h"
#include "protocol/memory_blocks.h"

namespace zedova {

bool ensureParameterBlock() {
    if (readHost(hostField::paramHandle))
        return true;
    const FarPtr block = allocBlock(sizeof(ModuleParameterBlock));
    if (!block)
        return false;
    // The spare bytes are zeroed so nothing stale reaches the host's keeping.
    ModuleParameterBlock fresh{};
    fresh.cell.record = win16::advanceFar(block, offsetof(ModuleParameterBlock, record));
    fresh.record = PARAMETER_DEFAULTS;
    win16::writeFar(block, fresh);
    writeHost(hostField::paramHandle, block);
    return true;
}

FarPtr parameterRecordAddress() {
    const FarPtr cell = readHost(hostField::paramHandle);
    return win16::readFar<ParameterHandleCell>(cell).record;
}

ParameterRecord readParameterRecord() {
    return win16::readFar<ParameterRecord>(parameterRecordAddress());
}

void writeParameterRecord(const ParameterRecord& record) {
    win16::writeFar(parameterRecordAddress(), record);
}

} // namespace zedova
