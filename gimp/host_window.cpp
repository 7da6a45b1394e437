// The GIMP window a run's dialog belongs to, and the dialog's title.
#include "gimp/host_window.h"

namespace zedova_gimp {

// Ties a dialog to GIMP: the window it belongs to and the image its title names. The calling
// display's window is preferred, and the progress window is asked only when that yields no
// positive handle.
unsigned long hostWindowHandle() {
    const gint32 display = gimp_default_display();
    if (display > 0 && gimp_display_is_valid(display)) {
        if (const gint handle = gimp_display_get_window_handle(display); handle > 0) {
            return static_cast<unsigned long>(handle);
        }
    }
    const gint handle = gimp_progress_get_window_handle();
    return handle > 0 ? static_cast<unsigned long>(handle) : 0;
}

std::string dialogTitle(gint32 image) {
    std::string title = "Zedova";
    // The name is a newly allocated copy, hence the g_free.
    if (gchar* name = gimp_image_get_name(image)) {
        title += std::string(" - ") + name + "-" + std::to_string(image);
        g_free(name);
    }
    return title;
}

} // namespace zedova_gimp
