// The extension module `zedova._zedova`: numpy arrays in and out of the module's runs, the GIL
// released while the module runs. The package's __init__.py gives the public functions.
#include "array_runs.h"

#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include <algorithm>
#include <climits>
#include <cstring>
#include <optional>
#include <string>

namespace py = pybind11;

namespace zedova_python {

namespace {

void raise(const RunError& error) {
    if (error.kind == Failure::value) {
        throw py::value_error(error.message);
    }
    throw std::runtime_error(error.message);
}

// Samples of type T in native byte order (numpy's equivalence, not the dtype object's identity).
template <typename T>
bool holds(const py::array& array) {
    return py::isinstance<py::array_t<T>>(array);
}

void requireContiguous(const py::array& array, const char* what) {
    if (!(array.flags() & py::array::c_style)) {
        throw py::type_error(std::string(what) + " must be C-contiguous");
    }
}

// A uint8 H x W mask array, or none.
ArrayMask maskOf(const std::optional<py::array>& mask) {
    ArrayMask view;
    if (!mask) {
        return view;
    }
    if (!holds<uint8_t>(*mask) || mask->ndim() != 2) {
        throw py::type_error("mask must be a uint8 array of H x W");
    }
    requireContiguous(*mask, "mask");
    view.bytes = static_cast<const uint8_t*>(mask->data());
    view.height = int32_t(std::min<py::ssize_t>(mask->shape(0), INT32_MAX));
    view.width = int32_t(std::min<py::ssize_t>(mask->shape(1), INT32_MAX));
    return view;
}

py::array filter(const py::array& image, bool cmyk, const FilterValues& values,
                 const std::optional<py::array>& mask, bool maskAlpha,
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
    if (RunError error =
            checkImageShape(image.shape(0), image.shape(1), image.shape(2), wide ? 2 : 1)) {
        raise(error);
    }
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
    ArrayMask maskView = maskOf(mask);
    maskView.alpha = maskAlpha;
    RunError error;
    {
        py::gil_scoped_release released;
        error = filterArray(modulePath, values, source, dest, maskView);
    }
    if (error) {
        raise(error);
    }
    return result;
}

// The map as the module gives it: int32 H x W x 2, y then x [16.16].
py::array coordinateMap(const std::string& width, const std::string& height,
                        const FilterValues& values, const std::optional<py::array>& mask,
                        const std::string& modulePath) {
    const ArrayMask maskView = maskOf(mask);
    std::vector<canvas::MapEntry> map;
    int32_t mapWidth = 0, mapHeight = 0;
    RunError error;
    {
        py::gil_scoped_release released;
        error = mapArray(modulePath, width, height, values, maskView, mapWidth, mapHeight, map);
    }
    if (error) {
        raise(error);
    }
    py::array_t<int32_t> result({py::ssize_t(mapHeight), py::ssize_t(mapWidth), py::ssize_t(2)});
    static_assert(sizeof(canvas::MapEntry) == 2 * sizeof(int32_t));
    std::memcpy(result.mutable_data(), map.data(), map.size() * sizeof(canvas::MapEntry));
    return result;
}

py::dict listing(const std::string& modulePath) {
    canvas::ModuleListing listed;
    RunError error;
    {
        py::gil_scoped_release released;
        error = listModule(modulePath, listed);
    }
    if (error) {
        raise(error);
    }
    py::list exports;
    for (const canvas::ListedExport& entry : listed.exports) {
        exports.append(py::make_tuple(entry.ordinal, entry.name));
    }
    py::dict result;
    result["module"] = listed.module;
    result["description"] = listed.description;
    result["category"] = listed.category;
    result["name"] = listed.name;
    result["exports"] = py::tuple(exports);
    return result;
}

} // namespace

} // namespace zedova_python

PYBIND11_MODULE(_zedova, m) {
    using namespace zedova_python;
    m.doc() = "The filter module's runs on arrays; use the functions of the zedova package.";
    m.def(
        "filter",
        [](const py::array& image, bool cmyk, const std::string& mode, const std::string& amount,
           const std::string& ridges, const std::string& interpolation,
           const std::optional<std::string>& rect, const std::optional<py::array>& mask,
           bool maskAlpha, const std::optional<std::string>& threads,
           const std::string& modulePath) {
            const FilterValues values{mode, amount, ridges, interpolation, rect, threads};
            return filter(image, cmyk, values, mask, maskAlpha, modulePath);
        },
        py::arg("image"), py::arg("cmyk"), py::arg("mode"), py::arg("amount"), py::arg("ridges"),
        py::arg("interpolation"), py::arg("rect"), py::arg("mask"), py::arg("mask_alpha"),
        py::arg("threads"), py::arg("module"),
        "Filters a C-contiguous uint8/uint16 H x W x C array; values as the command line's.");
    m.def(
        "coordinate_map",
        [](const std::string& width, const std::string& height, const std::string& mode,
           const std::string& amount, const std::string& ridges,
           const std::optional<py::array>& mask, const std::string& modulePath) {
            const FilterValues values{mode, amount, ridges, "", std::nullopt, std::nullopt};
            return coordinateMap(width, height, values, mask, modulePath);
        },
        py::arg("width"), py::arg("height"), py::arg("mode"), py::arg("amount"), py::arg("ridges"),
        py::arg("mask"), py::arg("module"),
        "The module's map as int32 H x W x 2, y then x [16.16].");
    m.def("listing", &listing, py::arg("module"), "The module's listing as a dict.");
    m.def(
        "check_shape",
        [](const std::vector<py::ssize_t>& shape, int bytesPerSample,
           const std::optional<std::vector<py::ssize_t>>& maskShape) {
            // H x W or H x W x C; the dimensions and dtype are checked by the caller.
            const py::ssize_t planes = shape.size() == 3 ? shape[2] : 1;
            if (RunError error =
                    checkImageShape(shape.at(0), shape.at(1), planes, bytesPerSample)) {
                raise(error);
            }
            if (maskShape && maskShape->size() == 2) {
                if (RunError error = checkMaskShape((*maskShape)[0], (*maskShape)[1], shape[0],
                                                    shape[1], "image")) {
                    raise(error);
                }
            }
        },
        py::arg("shape"), py::arg("bytes_per_sample"), py::arg("mask_shape"),
        "Raises ValueError for an image (and mask) shape the filter refuses for its size, from "
        "the shape alone, before any copy.");
}
