// Builds, frees and resolves the ripple tables of the three modes through allocBlock.
#include "protocol/ripple_tables.h"

#include "engine/ripple_profile.h"
#include "protocol/filter_state.h"
#include "protocol/mapping_ahead.h"
#include "protocol/memory_blocks.h"
#include "win16/kernel/memory.h"

#include <cassert>
#include <span>

namespace zedova {

namespace {

// Every table block holds one entry more than it uses; the spare is never touched.
constexpr int32_t ROTATION_BLOCK_BYTES = (engine::ROTATION_ENTRIES + 1) * 4; // 16392

// Native view of `entries` entries of T at the start of a table block.
template <class T>
std::span<T> tableEntries(FarPtr table, int32_t entries) {
    if (table.isNull() || entries <= 0)
        return {};
    std::byte* bytes = win16::resolveFar(table, uint32_t(entries) * sizeof(T));
    assert(reinterpret_cast<uintptr_t>(bytes) % alignof(T) == 0 && "blocks start aligned");
    return {reinterpret_cast<T*>(bytes), size_t(entries)};
}

// Bytes of a distance-indexed table: (profileRadius + 2) entries, the radius widened first.
int32_t profileBlockBytes(int32_t entrySize) {
    return (filterState.profileRadius + 2) * entrySize;
}

engine::RippleProfile currentProfile() {
    return {filterState.amount, filterState.ridges, filterState.profileExtent,
            filterState.profileRadius};
}

void failBuild() {
    filterState.resultCode = RESULT_NO_MEMORY;
}

void freeAndForget(FarPtr& table) {
    if (!table.isNull())
        freeBlock(table);
    table = {};
}

void buildAroundCentre(const engine::RippleProfile& profile) {
    filterState.rippleTable = allocBlock(ROTATION_BLOCK_BYTES);
    if (filterState.rippleTable.isNull())
        return failBuild();
    filterState.cosineTable = allocBlock(ROTATION_BLOCK_BYTES);
    if (filterState.cosineTable.isNull()) {
        freeAndForget(filterState.rippleTable);
        return failBuild();
    }
    filterState.angleIndexTable = allocBlock(profileBlockBytes(2));
    if (filterState.angleIndexTable.isNull()) {
        freeAndForget(filterState.rippleTable);
        freeAndForget(filterState.cosineTable);
        return failBuild();
    }
    const int32_t entries = engine::profileEntries(profile);
    engine::fillAngleIndexTable(profile,
                                tableEntries<int16_t>(filterState.angleIndexTable, entries));
    engine::fillRotationTables(
        engine::angleStep(engine::twistScale(profile.amount)),
        tableEntries<int32_t>(filterState.rippleTable, engine::ROTATION_ENTRIES),
        tableEntries<int32_t>(filterState.cosineTable, engine::ROTATION_ENTRIES));
}

// Modes 1 and 2: one Fixed per distance index.
template <void (*Fill)(const engine::RippleProfile&, std::span<int32_t>)>
void buildProfileTable(const engine::RippleProfile& profile) {
    filterState.rippleTable = allocBlock(profileBlockBytes(4));
    if (filterState.rippleTable.isNull())
        return failBuild();
    Fill(profile, tableEntries<int32_t>(filterState.rippleTable, engine::profileEntries(profile)));
}

} // namespace

void buildRippleTables() {
    const engine::RippleProfile profile = currentProfile();
    switch (filterState.mode) {
    case engine::MODE_AROUND:
        buildAroundCentre(profile);
        break;
    case engine::MODE_OUT:
        buildProfileTable<engine::fillScaleTable>(profile);
        break;
    case engine::MODE_POND:
        buildProfileTable<engine::fillDisplacementTable>(profile);
        break;
    default: // a damaged record's mode: no table, and the mapping leaves every pixel
        break;
    }
}

void freeRippleTables() {
    stopMappingAhead(); // its threads read the tables
    freeAndForget(filterState.cosineTable);
    freeAndForget(filterState.rippleTable);
    freeAndForget(filterState.angleIndexTable);
}

engine::RippleTables resolveRippleTables(int16_t mode) {
    engine::RippleTables tables{mode, {}, {}, {}};
    if (mode != filterState.mode) // the tables in hand are another mode's, of other sizes
        return tables;
    const int32_t entries = filterState.profileRadius < 0 ? 0 : filterState.profileRadius + 1;
    switch (mode) {
    case engine::MODE_AROUND:
        tables.ripple =
            tableEntries<const int32_t>(filterState.rippleTable, engine::ROTATION_ENTRIES);
        tables.cosine =
            tableEntries<const int32_t>(filterState.cosineTable, engine::ROTATION_ENTRIES);
        tables.angleIndex = tableEntries<const int16_t>(filterState.angleIndexTable, entries);
        break;
    case engine::MODE_OUT:
    case engine::MODE_POND:
        tables.ripple = tableEntries<const int32_t>(filterState.rippleTable, entries);
        break;
    default:
        break;
    }
    return tables;
}

} // namespace zedova
