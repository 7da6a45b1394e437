// The module's side of the shared records (abi/host_records.h): their names in the module's
// namespace, the parameters' defaults, and reading and writing a record's fields one at a time
// through its far pointer.
#pragma once

#include "abi/host_records.h"
#include "engine/ripple_profile.h"
#include "protocol/host_protocol.h"
#include "win16/kernel/memory.h"

#include <cstddef>
#include <cstdint>
#include <type_traits>

namespace zedova {

using hostabi::AboutBlock;
using hostabi::DisplayRequest;
using hostabi::FilterHostRecord;
using hostabi::HostWindowInfo;
using hostabi::ModuleParameterBlock;
using hostabi::ParameterHandleCell;
using hostabi::ParameterRecord;
using hostabi::PixelArea;
using hostabi::PixelMapDescriptor;
using hostabi::Rect16;
using hostabi::ResampleRequest;

constexpr ParameterRecord PARAMETER_DEFAULTS{10, 5, engine::MODE_POND};

// One field of a record in selector memory: its type and byte offset. Fields are read and
// written one at a time through the record's far pointer, never through a native copy.
template <class T, std::size_t Offset>
struct RecordField {
    // A far pointer kept unaligned reads and writes as a FarPtr: the same four bytes.
    using Type = std::conditional_t<std::is_same_v<T, hostabi::FarField>, FarPtr, T>;
    static constexpr std::size_t offset = Offset;
};

template <class Field>
typename Field::Type readField(FarPtr record, Field) {
    return win16::readFar<typename Field::Type>(win16::advanceFar(record, int32_t(Field::offset)));
}

template <class Field>
void writeField(FarPtr record, Field, const typename Field::Type& value) {
    win16::writeFar(win16::advanceFar(record, int32_t(Field::offset)), value);
}

#define ZEDOVA_RECORD_FIELD(Record, member)                                                        \
    inline constexpr RecordField<decltype(Record::member), offsetof(Record, member)> member {}

// The fields of a FilterHostRecord: readField(record, hostField::destRect).
namespace hostField {
ZEDOVA_RECORD_FIELD(FilterHostRecord, cancelQuery);
ZEDOVA_RECORD_FIELD(FilterHostRecord, progressReport);
ZEDOVA_RECORD_FIELD(FilterHostRecord, paramHandle);
ZEDOVA_RECORD_FIELD(FilterHostRecord, planeCount);
ZEDOVA_RECORD_FIELD(FilterHostRecord, selectionRect);
ZEDOVA_RECORD_FIELD(FilterHostRecord, memoryRequest);
ZEDOVA_RECORD_FIELD(FilterHostRecord, sourceRect);
ZEDOVA_RECORD_FIELD(FilterHostRecord, sourceFirstPlane);
ZEDOVA_RECORD_FIELD(FilterHostRecord, sourceLastPlane);
ZEDOVA_RECORD_FIELD(FilterHostRecord, destRect);
ZEDOVA_RECORD_FIELD(FilterHostRecord, destFirstPlane);
ZEDOVA_RECORD_FIELD(FilterHostRecord, destLastPlane);
ZEDOVA_RECORD_FIELD(FilterHostRecord, sourcePixels);
ZEDOVA_RECORD_FIELD(FilterHostRecord, sourceStride);
ZEDOVA_RECORD_FIELD(FilterHostRecord, destPixels);
ZEDOVA_RECORD_FIELD(FilterHostRecord, destStride);
ZEDOVA_RECORD_FIELD(FilterHostRecord, floatingSelection);
ZEDOVA_RECORD_FIELD(FilterHostRecord, maskAvailable);
ZEDOVA_RECORD_FIELD(FilterHostRecord, autoMaskFlag);
ZEDOVA_RECORD_FIELD(FilterHostRecord, maskRect);
ZEDOVA_RECORD_FIELD(FilterHostRecord, maskPixels);
ZEDOVA_RECORD_FIELD(FilterHostRecord, maskStride);
ZEDOVA_RECORD_FIELD(FilterHostRecord, serviceProc);
ZEDOVA_RECORD_FIELD(FilterHostRecord, colourMode);
ZEDOVA_RECORD_FIELD(FilterHostRecord, windowInfo);
} // namespace hostField

#undef ZEDOVA_RECORD_FIELD

} // namespace zedova
