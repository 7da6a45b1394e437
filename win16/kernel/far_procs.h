// Far procedures: native callables given 32-bit far addresses, so that records can hold them.
#pragma once

#include "win16/kernel/far_ptr.h"
#include "win16/kernel/memory.h"

#include <functional>
#include <memory>
#include <typeinfo>

namespace win16 {

namespace detail {
// `callable` is a std::function of `signature`.
FarPtr registerFarProc(std::shared_ptr<const void> callable, const std::type_info& signature);
// Shared so that a procedure freed while it runs stays alive until it returns.
std::shared_ptr<const void> lookupFarProc(FarPtr address, const std::type_info& signature);
// Drops the callers' type_infos remembered as matching: an unloaded library's go with it, and
// another's may come at the same address.
void forgetCallerSignatures();
} // namespace detail

// Registers `callable` and returns its far address (all far procedures share one code
// selector, which holds no data: resolving an address faults). The address stays valid until
// freeFarProc(); calling it with another signature is a protection fault. The signature is
// exact: callFarProc<int16_t>(address, int16_t(1)) does not reach an int16_t(int32_t) procedure.
// Null when 65535 procedures are live.
template <class R, class... A>
FarPtr makeFarProc(std::function<R(A...)> callable) {
    return detail::registerFarProc(
        std::make_shared<const std::function<R(A...)>>(std::move(callable)), typeid(R(A...)));
}

template <class R, class... A>
FarPtr makeFarProc(R (*callable)(A...)) {
    return makeFarProc(std::function<R(A...)>(callable));
}

// A lambda: its signature is that of its call operator.
template <class F>
FarPtr makeFarProc(F callable) {
    return makeFarProc(std::function(std::move(callable)));
}

// Unknown and null addresses are ignored. A module frees the far procedures it made before it
// is unloaded: their code goes with it.
void freeFarProc(FarPtr address);

// Calls the far procedure at `address`. A null, unknown or mistyped address raises
// ProtectionFault (bytes 0), as a jump into the void would.
template <class R, class... A>
R callFarProc(FarPtr address, A... arguments) {
    const std::shared_ptr<const void> entry = detail::lookupFarProc(address, typeid(R(A...)));
    return (*static_cast<const std::function<R(A...)>*>(entry.get()))(arguments...);
}

} // namespace win16
