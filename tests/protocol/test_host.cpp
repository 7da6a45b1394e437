// The test host: module loading, the record in selector memory, scripted callbacks.
#include "tests/protocol/test_host.h"

#include "win16/kernel/far_procs.h"
#include "win16/kernel/memory.h"
#include "win16/kernel/modules.h"

#include <cstring>
#include <stdexcept>
#include <string>

namespace zedova::testing {

namespace {
// The constructor loads the module, builds the blocks it will be handed in global memory and
// stores three far procs in the record. While an entry point call runs, the module calls back
// through those procs into this same object, which answers from the scripted fields and logs what
// it was asked. An image has to be set before deliver(), which works from the selection, the
// planes and the strides in the record. The destructor releases the far procs, the blocks and
// finally the module.
constexpr const char* modulePath = ZEDOVA_BUILD_DIR "/ZIZODAD7.so";
}

// The block is found from the selector alone, so any offset into it will do. A selector
// GlobalHandle does not know is ignored. The single unlock pairs with the single lock taken in
// allocate().
void freeGlobal(FarPtr pointer) {
    const win16::HGLOBAL block = win16::GlobalHandle(pointer.selector());
    if (block == win16::HGLOBAL{})
        return;
    win16::GlobalUnlock(block);
    win16::GlobalFree(block);
}

FarPtr TestHost::allocate(uint32_t bytes) {
    // GHND zero-fills the block, so every record field a test leaves alone reads as 0. The lock is
    // held until freeGlobal().
    const FarPtr pointer = win16::GlobalLock(win16::GlobalAlloc(win16::GHND, bytes));
    if (!pointer)
        throw std::runtime_error("test host: out of memory");
    blocks_.push_back(pointer);
    return pointer;
}

TestHost::TestHost() {
    instance = win16::LoadLibrary(modulePath);
    if (win16::loadFailed(instance))
        throw std::runtime_error(win16::describeLoadError(instance, modulePath));
    entryPoint = reinterpret_cast<EntryPointProc*>(win16::GetProcAddress(instance, "ENTRYPOINT1"));
    if (entryPoint == nullptr)
        throw std::runtime_error("test host: no ENTRYPOINT1");

    record = allocate(recordBytes);
    windowInfo = allocate(sizeof(HostWindowInfo));
    aboutBlock = allocate(sizeof(AboutBlock));
    resultCell = allocate(sizeof(int16_t));
    dataCell = allocate(sizeof(int32_t));
    win16::writeFar(windowInfo, HostWindowInfo{mainWindow});
    win16::writeFar(aboutBlock, AboutBlock{windowInfo});

    // The procs capture this, so the host must stay at one address while the module can call them.
    // Scripts are read at call time: with cancelAnswers {0, 1} and cancelAnswer 0, successive
    // queries get 0, 1, 0, 0.
    const FarPtr cancel = win16::makeFarProc(std::function<CancelQueryProc>([this] {
        ++cancelCalls;
        if (cancelAnswers.empty())
            return cancelAnswer;
        const int16_t answer = cancelAnswers.front();
        cancelAnswers.pop_front();
        return answer;
    }));
    const FarPtr progress = win16::makeFarProc(std::function<ProgressReportProc>(
        [this](int32_t done, int32_t total) { progressCalls.emplace_back(done, total); }));
    const FarPtr service = win16::makeFarProc(std::function<HostServiceProc>(
        [this](int16_t number, FarPtr block) { return answerService(number, block); }));
    procs_ = {cancel, progress, service};
    set(hostField::cancelQuery, cancel);
    set(hostField::progressReport, progress);
    set(hostField::serviceProc, service);
    set(hostField::windowInfo, windowInfo);
}

TestHost::~TestHost() {
    // The parameter block is the host's once the module has made it.
    const FarPtr handle = get(hostField::paramHandle);
    // The handle has to be read before blocks_ is released, because the record itself is one of
    // those blocks. It is null when nothing has stored one.
    if (handle)
        freeGlobal(handle);
    for (FarPtr proc : procs_)
        win16::freeFarProc(proc);
    for (FarPtr block : blocks_)
        freeGlobal(block);
    win16::FreeLibrary(instance);
}

// The block's meaning depends on the service: query and option pass an int32 cell that is
// overwritten with the answer, while resample and display pass a cell holding a far pointer to the
// request.
int16_t TestHost::answerService(int16_t service, FarPtr block) {
    ServiceCall call;
    call.service = service;
    call.block = block;
    switch (service) {
    case SERVICE_QUERY: {
        call.cell = win16::readFar<int32_t>(block);
        const auto scripted = queryAnswers.find(call.cell);
        const bool offered = call.cell == SERVICE_RESAMPLE || call.cell == SERVICE_DISPLAY;
        // The cell was saved above because this write replaces it. A scripted entry wins even when
        // it is 0, so mapping SERVICE_RESAMPLE to 0 makes the host deny a service it would
        // otherwise offer.
        win16::writeFar(block,
                        scripted != queryAnswers.end() ? scripted->second : int32_t(offered));
        break;
    }
    case SERVICE_OPTION:
        call.cell = win16::readFar<int32_t>(block);
        win16::writeFar(block, optionAnswer);
        break;
    case SERVICE_RESAMPLE: {
        alignas(4) ResampleRequest request;
        std::memcpy(&request, win16::resolveFar(win16::readFar<FarPtr>(block), sizeof request),
                    sizeof request);
        call.resample = request;
        break;
    }
    case SERVICE_DISPLAY:
        call.display = win16::readFar<DisplayRequest>(win16::readFar<FarPtr>(block));
        break;
    default:
        break;
    }
    // Logged before the hooks run, so a hook finds its own call at the back of serviceCalls.
    serviceCalls.push_back(call);
    if (call.resample && onResample)
        onResample(*call.resample);
    if (call.display && onDisplay)
        onDisplay(*call.display);
    return serviceAnswer;
}

int16_t TestHost::call(int16_t selector) {
    // The result cell is not cleared between calls: when the module stores nothing, storedResult()
    // still gives the earlier value.
    return callWith(selector, selector == SELECTOR_ABOUT ? aboutBlock : record, resultCell);
}

int16_t TestHost::callWith(int16_t selector, FarPtr block, FarPtr result) {
    return entryPoint(selector, block, dataCell, result);
}

int16_t TestHost::storedResult() const {
    return win16::readFar<int16_t>(resultCell);
}

// Needs a paramHandle already stored in the record; neither pointer is checked for null here.
ParameterRecord TestHost::parameters() const {
    const FarPtr cell = get(hostField::paramHandle);
    return win16::readFar<ParameterRecord>(win16::readFar<FarPtr>(cell));
}

void TestHost::setParameters(const ParameterRecord& values) {
    const FarPtr cell = get(hostField::paramHandle);
    win16::writeFar(win16::readFar<FarPtr>(cell), values);
}

void TestHost::setImage(Rect16 area, int16_t planeCount) {
    selection = area;
    planes = planeCount;
    // Right and bottom are exclusive. A selection 100 wide and 50 high with 3 planes takes 15000
    // bytes each for source and destination, 5000 for the mask, and strides of 300 and 100.
    const int32_t width = area.right - area.left;
    const int32_t height = area.bottom - area.top;
    const uint32_t imageBytes = uint32_t(width * height * planeCount);
    source = allocate(imageBytes);
    dest = allocate(imageBytes);
    mask = allocate(uint32_t(width * height));
    set(hostField::planeCount, planeCount);
    set(hostField::selectionRect, area);
    set(hostField::sourceStride, width * planeCount);
    set(hostField::destStride, width * planeCount);
    set(hostField::maskStride, width);
}

void TestHost::deliver() {
    const int32_t stride = get(hostField::sourceStride);
    const int32_t maskStride = get(hostField::maskStride);
    // Offset of a rectangle's first pixel in a buffer over the whole selection.
    auto at = [&](FarPtr buffer, Rect16 area, int32_t rowBytes, int32_t pixelBytes) {
        // An all-zero rectangle means the module asked for nothing from this buffer, so it gets a
        // null pointer instead of the buffer's start.
        if (area == Rect16{})
            return FarPtr{};
        // With the selection at left 10, top 20, an area at left 14, top 22, a stride of 300 and 3
        // planes, the offset is 2 * 300 + 4 * 3 = 612. The area is not checked against the
        // selection.
        return win16::advanceFar(buffer, (area.top - selection.top) * rowBytes +
                                             (area.left - selection.left) * pixelBytes);
    };
    set(hostField::sourcePixels, at(source, get(hostField::sourceRect), stride, planes));
    set(hostField::destPixels, at(dest, get(hostField::destRect), stride, planes));
    set(hostField::maskPixels, at(mask, get(hostField::maskRect), maskStride, 1));
}

} // namespace zedova::testing
