// Rasterising through librsvg (a GObject with a GError convention) onto a cairo image surface.
#include "map_picture/png_raster.h"

#include <cairo.h>
#include <librsvg/rsvg.h>

#include <memory>

namespace {

cairo_status_t append_png(void* closure, const unsigned char* data, unsigned int length) {
    static_cast<std::string*>(closure)->append(reinterpret_cast<const char*>(data), length);
    return CAIRO_STATUS_SUCCESS;
}

struct HandleUnref {
    void operator()(RsvgHandle* h) const { g_object_unref(h); }
};
struct SurfaceDestroy {
    void operator()(cairo_surface_t* s) const { cairo_surface_destroy(s); }
};
struct ContextDestroy {
    void operator()(cairo_t* c) const { cairo_destroy(c); }
};

std::string take_error(GError* error, const char* what) {
    std::string text = std::string(what) + (error ? std::string(": ") + error->message : "");
    if (error) g_error_free(error);
    return text;
}

} // namespace

#if defined(__SANITIZE_ADDRESS__)
// fontconfig, which librsvg finds its fonts through, keeps its configuration for the life of the
// process and drops part of it unfreed at exit; the sanitized build's leak check would report that
// at every end of a run that drew text.
extern "C" const char* __lsan_default_suppressions() {
    return "leak:libfontconfig.so\n";
}
extern "C" const char* __lsan_default_options() {
    return "print_suppressions=0";
}
#endif

PngResult png_from_svg(const std::string& svg, int width_px, int height_px) {
    PngResult result;
    GError* error = nullptr;
    std::unique_ptr<RsvgHandle, HandleUnref> handle(rsvg_handle_new_from_data(
        reinterpret_cast<const guint8*>(svg.data()), gsize(svg.size()), &error));
    if (!handle) {
        result.error = take_error(error, "the picture could not be read");
        return result;
    }
    std::unique_ptr<cairo_surface_t, SurfaceDestroy> surface(
        cairo_image_surface_create(CAIRO_FORMAT_RGB24, width_px, height_px));
    if (cairo_surface_status(surface.get()) != CAIRO_STATUS_SUCCESS) {
        result.error = std::string("no image of that size: ") +
                       cairo_status_to_string(cairo_surface_status(surface.get()));
        return result;
    }
    std::unique_ptr<cairo_t, ContextDestroy> context(cairo_create(surface.get()));
    const RsvgRectangle viewport{0, 0, double(width_px), double(height_px)};
    if (!rsvg_handle_render_document(handle.get(), context.get(), &viewport, &error)) {
        result.error = take_error(error, "the picture could not be drawn");
        return result;
    }
    cairo_surface_flush(surface.get());
    const cairo_status_t written =
        cairo_surface_write_to_png_stream(surface.get(), append_png, &result.png);
    if (written != CAIRO_STATUS_SUCCESS) {
        result.png.clear();
        result.error = std::string("the PNG could not be made: ") + cairo_status_to_string(written);
    }
    return result;
}
