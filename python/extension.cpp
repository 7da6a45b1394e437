// The extension module `zedova._zedova`: numpy arrays in and out of the module's runs, the GIL
// released while the module runs, the core's errors raised as Python's. The package's
// __init__.py gives the public functions.
#include "array_runs.h"

#include "core/parameter_ranges.h"
#include "win16/platform.h"

#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include <algorithm>
#include <chrono>
#include <climits>
#include <cstring>
#include <memory>
#include <optional>
#include <string>

namespace py = pybind11;

namespace zedova_python {

namespace {

// The core's kinds as Python's exceptions, the message naming the argument ("amount must be
// ..."): bad values ValueError, files and devices OSError (with errno where there is one),
// memory MemoryError, a cancel KeyboardInterrupt, a fault of the module's RuntimeError.
[[noreturn]] void raise(const core::Error& error) {
    const std::string message = core::describe(error);
    switch (error.kind) {
    case core::ErrorKind::usage:
    case core::ErrorKind::value:
    case core::ErrorKind::tooLarge:
        throw py::value_error(message);
    case core::ErrorKind::io:
    case core::ErrorKind::damaged: {
        // OSError(errno, text) is raised as its subclass: FileNotFoundError for ENOENT.
        py::object raised =
            error.errnum != 0
                ? py::reinterpret_borrow<py::object>(PyExc_OSError)(error.errnum, message)
                : py::reinterpret_borrow<py::object>(PyExc_OSError)(message);
        PyErr_SetObject(reinterpret_cast<PyObject*>(Py_TYPE(raised.ptr())), raised.ptr());
        throw py::error_already_set();
    }
    case core::ErrorKind::outOfMemory:
        PyErr_SetString(PyExc_MemoryError, message.c_str());
        throw py::error_already_set();
    case core::ErrorKind::cancelled:
        PyErr_SetString(PyExc_KeyboardInterrupt, message.c_str());
        throw py::error_already_set();
    case core::ErrorKind::fault:
        break;
    }
    throw std::runtime_error(message);
}

template <typename T>
T valueOrRaise(core::Expected<T> result) {
    if (!result) {
        raise(result.error());
    }
    return std::move(result.value());
}

void valueOrRaise(const core::Expected<void>& result) {
    if (!result) {
        raise(result.error());
    }
}

// The cancel query of a run with the GIL released: Python's signal handlers are run (the
// interpreter runs them only when it has the GIL), and when one raises (KeyboardInterrupt for
// Ctrl-C) the run is cancelled and the exception kept for the caller. The GIL is taken at most
// every INTERVAL, the first time INTERVAL into the run: a run beside a busy Python thread
// waits up to a switch interval (5 ms) each time it takes it, so a short run never does and a
// long one loses at most a twentieth of its time.
class SignalCheck {
  public:
    bool cancelled() {
        if (raised) {
            return true;
        }
        const auto now = std::chrono::steady_clock::now();
        if (now < next) {
            return false;
        }
        next = now + INTERVAL;
        py::gil_scoped_acquire held;
        if (PyErr_CheckSignals() != 0) {
            raised = std::make_unique<py::error_already_set>(); // takes the exception
        }
        return raised != nullptr;
    }
    // With the GIL held again: the handler's exception, raised over whatever the run gave.
    void raiseIfAny() {
        if (raised) {
            raised->restore();
            raised.reset();
            throw py::error_already_set();
        }
    }
    std::function<bool()> query() {
        return [this] { return cancelled(); };
    }

  private:
    static constexpr std::chrono::milliseconds INTERVAL{100};
    std::chrono::steady_clock::time_point next = std::chrono::steady_clock::now() + INTERVAL;
    std::unique_ptr<py::error_already_set> raised;
};

// A whole number of Python's (an int or anything with __index__, not a bool) in `range`.
int64_t wholeNumber(const py::handle& value, const core::IntegerRange& range) {
    const std::string shown = py::repr(value);
    if (PyBool_Check(value.ptr()) || !PyIndex_Check(value.ptr())) {
        raise(core::makeError(core::ErrorKind::value,
                              core::wholeNumberText(range.low, range.high, shown), range.field));
    }
    const py::int_ number = py::reinterpret_steal<py::int_>(PyNumber_Index(value.ptr()));
    int overflow = 0;
    const long long whole = PyLong_AsLongLongAndOverflow(number.ptr(), &overflow);
    if (overflow != 0) {
        raise(core::makeError(core::ErrorKind::value,
                              core::wholeNumberText(range.low, range.high, shown), range.field));
    }
    return valueOrRaise(core::checkedNumber(range, whole));
}

int32_t named(const py::handle& value, std::span<const core::NamedValue> names, const char* field) {
    const std::string text =
        py::isinstance<py::str>(value) ? std::string(py::str(value)) : std::string(py::repr(value));
    return valueOrRaise(core::namedValue(names, field, text));
}

// (top, left, bottom, right): a sequence of four whole numbers, not a string.
std::array<int64_t, 4> rectOf(const py::handle& rect) {
    const std::string shown = py::repr(rect);
    if (py::isinstance<py::str>(rect) || py::isinstance<py::bytes>(rect) ||
        !PySequence_Check(rect.ptr()) || PySequence_Size(rect.ptr()) != 4) {
        PyErr_Clear();
        raise(core::rectFormError(shown));
    }
    std::array<int64_t, 4> sides{};
    const py::sequence sequence = py::reinterpret_borrow<py::sequence>(rect);
    for (size_t i = 0; i < 4; ++i) {
        const py::object side = sequence[i];
        int overflow = 0;
        long long value = 0;
        if (!PyBool_Check(side.ptr()) && PyIndex_Check(side.ptr())) {
            const py::int_ number = py::reinterpret_steal<py::int_>(PyNumber_Index(side.ptr()));
            value = PyLong_AsLongLongAndOverflow(number.ptr(), &overflow);
        } else {
            overflow = 1;
        }
        if (overflow != 0) {
            raise(core::rectFormError(shown));
        }
        sides[i] = value;
    }
    return sides;
}

// The request's values as Python gave them.
core::RunRequest requestOf(const py::handle& mode, const py::handle& amount,
                           const py::handle& ridges) {
    core::RunRequest request;
    request.mode = named(mode, core::MODE_NAMES, core::MODE_RANGE.field);
    request.amount = wholeNumber(amount, core::AMOUNT_RANGE);
    request.ridges = wholeNumber(ridges, core::RIDGES_RANGE);
    return request;
}

// Samples of type T in native byte order (numpy's equivalence, not the dtype object's identity).
template <typename T>
bool holds(const py::array& array) {
    return py::isinstance<py::array_t<T>>(array);
}

void requireContiguous(const py::array& array, const char* what) {
    // The views filled below get sizes but no strides, so a transposed array or a slice with a
    // step is refused: its samples do not lie one after another.
    if (!(array.flags() & py::array::c_style)) {
        throw py::type_error(std::string(what) + " must be C-contiguous");
    }
}

// A uint8 H x W mask array as the request's pixels.
void maskOf(const std::optional<py::array>& mask, core::RunRequest& request) {
    if (!mask) {
        return;
    }
    if (!holds<uint8_t>(*mask) || mask->ndim() != 2) {
        throw py::type_error("mask must be a uint8 array of H x W");
    }
    requireContiguous(*mask, "mask");
    request.maskSource = core::MaskSource::pixels;
    request.maskPixels = static_cast<const uint8_t*>(mask->data());
    request.maskHeight = int64_t(mask->shape(0));
    request.maskWidth = int64_t(mask->shape(1));
}

py::array filter(const py::array& image, bool cmyk, const core::RunRequest& request,
                 const std::string& modulePath) {
    const bool wide = holds<uint16_t>(image);
    if (!wide && !holds<uint8_t>(image)) {
        throw py::type_error("image must be uint8 or uint16, not " +
                             std::string(py::str(image.dtype())));
    }
    if (image.ndim() != 3) {
        throw py::type_error("image must be H x W x C");
    }
    requireContiguous(image, "image");
    // Before the result is made: a shape past the limits must not cost its memory first.
    valueOrRaise(
        core::checkRunGeometry(image.shape(1), image.shape(0), image.shape(2), wide ? 2 : 1));
    py::array result(image.dtype(), {image.shape(0), image.shape(1), image.shape(2)});
    ArrayImage source;
    source.height = int32_t(std::min<py::ssize_t>(image.shape(0), INT32_MAX));
    source.width = int32_t(std::min<py::ssize_t>(image.shape(1), INT32_MAX));
    source.planes = int16_t(std::min<py::ssize_t>(image.shape(2), INT16_MAX));
    source.bytesPerSample = wide ? 2 : 1;
    source.cmyk = cmyk;
    // The module only reads the source; the view type is shared with the destination.
    source.pixels = static_cast<uint8_t*>(const_cast<void*>(image.data()));
    ArrayImage dest = source;
    dest.pixels = static_cast<uint8_t*>(result.mutable_data());
    core::Expected<void> ran;
    SignalCheck signals;
    {
        py::gil_scoped_release released;
        ran = filterArray(modulePath, request, source, dest, signals.query());
    }
    signals.raiseIfAny();
    if (!ran) {
        raise(ran.error());
    }
    return result;
}

// The map as H x W x 2, x then y: int32 [16.16] when `raw`, else float32 pixels, written into
// the array by the run itself.
py::array coordinateMap(int64_t width, int64_t height, const core::RunRequest& request, bool raw,
                        const std::string& modulePath) {
    const std::vector<py::ssize_t> shape{py::ssize_t(height), py::ssize_t(width), 2};
    py::array result =
        raw ? py::array(py::array_t<int32_t>(shape)) : py::array(py::array_t<float>(shape));
    static_assert(sizeof(float) == sizeof(int32_t));
    const MapOutput out{result.mutable_data(), !raw};
    std::optional<core::Expected<void>> mapped;
    SignalCheck signals;
    {
        py::gil_scoped_release released;
        mapped.emplace(mapArray(modulePath, request, width, height, signals.query(), out));
    }
    signals.raiseIfAny();
    valueOrRaise(*mapped);
    return result;
}

py::dict listing(const std::string& modulePath) {
    std::optional<core::Expected<core::ModuleListing>> listed;
    {
        py::gil_scoped_release released;
        listed.emplace(listModule(modulePath));
    }
    const core::ModuleListing found = valueOrRaise(std::move(*listed));
    py::list exports;
    for (const core::ListedExport& entry : found.exports) {
        exports.append(py::make_tuple(entry.ordinal, entry.name));
    }
    py::dict result;
    result["module"] = found.module;
    result["description"] = found.description;
    result["category"] = found.category;
    result["name"] = found.name;
    result["exports"] = py::tuple(exports);
    return result;
}

py::tuple namesOf(std::span<const core::NamedValue> names) {
    py::list list;
    for (const core::NamedValue& entry : names) {
        list.append(entry.name);
    }
    return py::tuple(list);
}

py::tuple rangeOf(const core::IntegerRange& range) {
    return py::make_tuple(range.low, range.high);
}

} // namespace

} // namespace zedova_python

PYBIND11_MODULE(_zedova, m) {
    using namespace zedova_python;
    m.doc() = "The filter module's runs on arrays; use the functions of the zedova package.";
    // The extension's own platform, made at import and kept for the process: a run on a daemon
    // thread may still be going as the interpreter ends. Were another host's module loaded in
    // the process, the install is refused and that host's platform serves, its claim keeping
    // runs one at a time.
    static win16::Platform* const platform = new win16::Platform;
    win16::installPlatform(platform);
    // The values' names, ranges and defaults, as the host core has them.
    m.attr("MODES") = namesOf(core::MODE_NAMES);
    m.attr("INTERPOLATIONS") = namesOf(core::INTERPOLATION_NAMES);
    py::dict ranges;
    for (const core::IntegerRange* range :
         {&core::AMOUNT_RANGE, &core::RIDGES_RANGE, &core::THREADS_RANGE, &core::MAP_WIDTH_RANGE,
          &core::MAP_HEIGHT_RANGE, &core::RECT_SIDE_RANGE}) {
        ranges[range->field] = rangeOf(*range);
    }
    m.attr("RANGES") = ranges;
    py::dict defaults;
    defaults["mode"] = core::nameOf(core::MODE_NAMES, int32_t(core::MODE_RANGE.fallback));
    defaults["amount"] = core::AMOUNT_RANGE.fallback;
    defaults["ridges"] = core::RIDGES_RANGE.fallback;
    defaults["interpolation"] =
        core::nameOf(core::INTERPOLATION_NAMES, core::DEFAULT_INTERPOLATION);
    m.attr("DEFAULTS") = defaults;
    m.def(
        "filter",
        [](const py::array& image, bool cmyk, const py::object& mode, const py::object& amount,
           const py::object& ridges, const py::object& interpolation, const py::object& rect,
           const std::optional<py::array>& mask, bool maskAlpha, const py::object& threads,
           const std::string& modulePath) {
            core::RunRequest request = requestOf(mode, amount, ridges);
            request.interpolation =
                named(interpolation, core::INTERPOLATION_NAMES, "interpolation");
            if (!rect.is_none()) {
                request.rect = rectOf(rect);
            }
            if (!threads.is_none()) {
                request.threads = wholeNumber(threads, core::THREADS_RANGE);
            }
            maskOf(mask, request);
            if (maskAlpha) {
                request.maskSource = core::MaskSource::alpha;
            }
            return filter(image, cmyk, request, modulePath);
        },
        py::arg("image"), py::arg("cmyk"), py::arg("mode"), py::arg("amount"), py::arg("ridges"),
        py::arg("interpolation"), py::arg("rect"), py::arg("mask"), py::arg("mask_alpha"),
        py::arg("threads"), py::arg("module"),
        "Filters a C-contiguous uint8/uint16 H x W x C array.");
    m.def(
        "coordinate_map",
        [](const py::object& width, const py::object& height, const py::object& mode,
           const py::object& amount, const py::object& ridges, const std::optional<py::array>& mask,
           bool raw, const std::string& modulePath) {
            const int64_t columns = wholeNumber(width, core::MAP_WIDTH_RANGE);
            const int64_t rows = wholeNumber(height, core::MAP_HEIGHT_RANGE);
            core::RunRequest request = requestOf(mode, amount, ridges);
            maskOf(mask, request);
            return coordinateMap(columns, rows, request, raw, modulePath);
        },
        py::arg("width"), py::arg("height"), py::arg("mode"), py::arg("amount"), py::arg("ridges"),
        py::arg("mask"), py::arg("raw"), py::arg("module"),
        "The module's map as H x W x 2, x then y: int32 [16.16] when raw, else float32 pixels.");
    m.def("listing", &listing, py::arg("module"), "The module's listing as a dict.");
    m.def(
        "check_shape",
        [](const std::vector<py::ssize_t>& shape, int bytesPerSample,
           const std::optional<std::vector<py::ssize_t>>& maskShape) {
            // H x W or H x W x C; the dimensions and dtype are checked by the caller.
            const py::ssize_t planes = shape.size() == 3 ? shape[2] : 1;
            valueOrRaise(core::checkRunGeometry(shape.at(1), shape.at(0), planes, bytesPerSample));
            if (maskShape && maskShape->size() == 2) {
                valueOrRaise(core::checkMaskSize((*maskShape)[1], (*maskShape)[0], shape[1],
                                                 shape[0], "image"));
            }
        },
        py::arg("shape"), py::arg("bytes_per_sample"), py::arg("mask_shape"),
        "Raises ValueError for an image (and mask) shape the filter refuses for its size, from "
        "the shape alone, before any copy.");
    m.def(
        "check_map_shape",
        [](const py::object& width, const py::object& height,
           const std::optional<std::vector<py::ssize_t>>& maskShape) {
            const int64_t columns = wholeNumber(width, core::MAP_WIDTH_RANGE);
            const int64_t rows = wholeNumber(height, core::MAP_HEIGHT_RANGE);
            if (maskShape && maskShape->size() == 2) {
                valueOrRaise(
                    core::checkMaskSize((*maskShape)[1], (*maskShape)[0], columns, rows, "map"));
            }
        },
        py::arg("width"), py::arg("height"), py::arg("mask_shape"),
        "Raises ValueError for a map's size, or a mask's shape against it, before any copy.");
}
