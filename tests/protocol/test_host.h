// A small host for tests: loads the module as the real host does, keeps a FilterHostRecord in
// selector memory, answers the module's callbacks and services as scripted and records them.
#pragma once

#include "protocol/host_protocol.h"
#include "protocol/host_records.h"
#include "win16/kernel/far_ptr.h"
#include "win16/kernel/handles.h"

#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <optional>
#include <utility>
#include <vector>

namespace zedova::testing {

using win16::FarPtr;

// One call of the host's service procedure, as the module made it.
struct ServiceCall {
    int16_t service = 0;
    FarPtr block;
    int32_t cell = 0; // query and option: the cell before the host answered
    alignas(4) std::optional<ResampleRequest> resample;
    std::optional<DisplayRequest> display;
};

class TestHost {
  public:
    // Loads the module and builds a zeroed FilterHostRecord (with the callbacks, the service
    // procedure and a HostWindowInfo filled in) and an AboutBlock.
    TestHost();
    ~TestHost();
    TestHost(const TestHost&) = delete;
    TestHost& operator=(const TestHost&) = delete;

    // ENTRYPOINT1 with the record (or the AboutBlock for About). Checks nothing: the returned
    // value is the result; resultCell() holds what the module stored.
    int16_t call(int16_t selector);
    int16_t callWith(int16_t selector, FarPtr block, FarPtr result);
    int16_t storedResult() const;

    template <class Field>
    typename Field::Type get(Field field) const {
        return readField(record, field);
    }
    template <class Field>
    void set(Field field, const typename Field::Type& value) {
        writeField(record, field, value);
    }

    // The ParameterRecord through both pointers of paramHandle.
    ParameterRecord parameters() const;
    void setParameters(const ParameterRecord& values);

    // An image of `planes` interleaved planes over `selection`: source, destination and mask
    // buffers in selector memory, their strides in the record. deliver() points the pixel
    // fields at the areas the record asks for, as the host does before each Continue.
    void setImage(Rect16 selection, int16_t planes);
    void deliver();

    win16::HINSTANCE instance{};
    EntryPointProc* entryPoint = nullptr;
    FarPtr record;     // FilterHostRecord, recordBytes long
    FarPtr windowInfo; // HostWindowInfo
    FarPtr aboutBlock; // AboutBlock pointing at windowInfo
    FarPtr resultCell; // int16
    FarPtr dataCell;   // int32, unused by the module
    static constexpr uint32_t recordBytes = 256;
    static constexpr uint16_t mainWindow = 0x0042;

    // Scripted answers. The cancel query answers cancelAnswers in turn, then cancelAnswer;
    // the query answers 1 for services 16 and 19 unless queryAnswers says otherwise.
    std::deque<int16_t> cancelAnswers;
    int16_t cancelAnswer = 0;
    std::map<int32_t, int32_t> queryAnswers;
    int32_t optionAnswer = 2;
    int16_t serviceAnswer = 0;
    std::function<void(const ResampleRequest&)> onResample;
    std::function<void(const DisplayRequest&)> onDisplay;

    // What the module called.
    int cancelCalls = 0;
    std::vector<std::pair<int32_t, int32_t>> progressCalls;
    std::vector<ServiceCall> serviceCalls;

    // The image of setImage.
    Rect16 selection;
    int16_t planes = 0;
    FarPtr source, dest, mask;

  private:
    int16_t answerService(int16_t service, FarPtr block);
    std::vector<FarPtr> procs_;
    std::vector<FarPtr> blocks_;
    FarPtr allocate(uint32_t bytes);
};

// Unlocks and frees the global block `pointer` lies in (the host's side of a freed block).
void freeGlobal(FarPtr pointer);

} // namespace zedova::testing
