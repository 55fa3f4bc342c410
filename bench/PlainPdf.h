#pragma once
// The floor of the report benches: the cells of a prepared report, their texts already
// made, drawn straight with cairo and Pango (same font settings as the drawing layer),
// without the band engine, its expressions and formats.
#include <cairo-pdf.h>
#include <pango/pangocairo.h>

#include <string>

#include "reports/engine/Report.h"

inline void DrawPlainPdf(const std::string& path, const report::Report& prepared) {
    cairo_surface_t* surface = cairo_pdf_surface_create(path.c_str(), 595.276, 841.89);
    cairo_t* cr = cairo_create(surface);
    cairo_scale(cr, 72 / 25.4, 72 / 25.4);
    PangoLayout* layout = pango_cairo_create_layout(cr);
    PangoContext* context = pango_layout_get_context(layout);
    pango_cairo_context_set_resolution(context, 25.4);
    pango_context_set_round_glyph_positions(context, FALSE);
    cairo_font_options_t* options = cairo_font_options_create();
    cairo_font_options_set_hint_metrics(options, CAIRO_HINT_METRICS_OFF);
    cairo_font_options_set_hint_style(options, CAIRO_HINT_STYLE_NONE);
    pango_cairo_context_set_font_options(context, options);
    cairo_font_options_destroy(options);
    pango_layout_context_changed(layout);
    PangoFontDescription* font = pango_font_description_from_string("Arial 8");
    pango_layout_set_font_description(layout, font);
    for (const report::PreparedPage& page : prepared.Pages()) {
        for (const report::PreparedItem& item : page.items) {
            if (item.text.empty()) continue;
            pango_layout_set_text(layout, item.text.data(), static_cast<int>(item.text.size()));
            cairo_save(cr);
            cairo_rectangle(cr, item.rect.left, item.rect.top, item.rect.width, item.rect.height);
            cairo_clip(cr);
            cairo_move_to(cr, item.rect.left + 0.5, item.rect.top + 0.5);
            pango_cairo_show_layout(cr, layout);
            cairo_restore(cr);
        }
        cairo_show_page(cr);
    }
    pango_font_description_free(font);
    g_object_unref(layout);
    cairo_destroy(cr);
    cairo_surface_destroy(surface);
}

