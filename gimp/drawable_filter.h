// Filtering a GIMP drawable through the module: its pixels and the selection in, the result
// back through the shadow buffer as one undo step.
#pragma once

#include "gimp/filter_values.h"

#include <libgimp/gimp.h>

#include <string>

namespace zedova_gimp {

struct DrawableRun {
    gint32 image = -1;
    gint32 drawable = -1;
    FilterValues values;      // the dialog's starting values when interactive
    bool interactive = false; // the module's parameters dialog first, in the live window
};

struct DrawableOutcome {
    GimpPDBStatusType status = GIMP_PDB_SUCCESS;
    // For GIMP_PDB_CALLING_ERROR (a value out of its range, naming the procedure's argument)
    // and GIMP_PDB_EXECUTION_ERROR (the rest).
    std::string error;
    FilterValues values; // those the run used (the dialog's, when it was shown)
};

// Filters the part of the drawable inside the selection (all of it without one), the
// selection's mask weighting the effect. The drawable is left untouched unless the run
// completes: a cancelled dialog gives GIMP_PDB_CANCEL. The values are checked by the host core
// before any pixel is read.
DrawableOutcome filterDrawable(const DrawableRun& run);

} // namespace zedova_gimp
