// The frames the window presents: rendered from the VGA only when the
// adapter has changed, uploaded and shown only when the picture has, and
// screenshots of the screen as it is now.
#include <cstdio>
#include <cstring>

#include "display_state.h"
#include "screenshot.h"

using namespace display_parts;

namespace {

// Black bars beside or above and below the picture; the picture itself is
// drawn over whole, so clearing only the bars spares a software renderer
// a pass over the window.
void clear_bars(const SDL_Rect& picture, int width, int height) {
    SDL_Rect bars[2];
    if (picture.x > 0) {
        bars[0] = {0, 0, picture.x, height};
        bars[1] = {picture.x + picture.w, 0, width - picture.x - picture.w, height};
    } else if (picture.y > 0) {
        bars[0] = {0, 0, width, picture.y};
        bars[1] = {0, picture.y + picture.h, width, height - picture.y - picture.h};
    } else {
        return;
    }
    SDL_SetRenderDrawColor(display.renderer, 0, 0, 0, 255);
    SDL_RenderFillRects(display.renderer, bars, 2);
}

bool frame_is_shown() {
    const Frame& frame = display.frame;
    return !display.stale && frame.width == display.shown_width && frame.height == display.shown_height &&
           frame.pixels == display.shown_pixels && frame.palette == display.shown_palette;
}

bool upload_frame() {
    const Frame& frame = display.frame;
    if (frame.width <= 0 || frame.height <= 0 || frame.pixels.size() != size_t(frame.width) * size_t(frame.height))
        return false;
    if (frame.width != display.texture_width || frame.height != display.texture_height) {
        if (display.texture) SDL_DestroyTexture(display.texture);
        display.texture = SDL_CreateTexture(display.renderer, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STREAMING,
                                            frame.width, frame.height);
        display.texture_width = display.texture ? frame.width : 0;
        display.texture_height = display.texture ? frame.height : 0;
        if (!display.texture) return false;
    }
    uint32_t argb[256];
    for (int i = 0; i < 256; ++i) {
        const uint8_t* rgb = &frame.palette[size_t(i) * 3];
        argb[i] = 0xFF000000u | uint32_t(rgb[0]) << 16 | uint32_t(rgb[1]) << 8 | rgb[2];
    }
    void* texels = nullptr;
    int pitch = 0;
    if (SDL_LockTexture(display.texture, nullptr, &texels, &pitch) != 0) return false;
    for (int y = 0; y < frame.height; ++y) {
        const uint8_t* source = frame.pixels.data() + size_t(y) * size_t(frame.width);
        auto* row = reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(texels) + size_t(y) * size_t(pitch));
        for (int x = 0; x < frame.width; ++x) row[x] = argb[source[x]];
    }
    SDL_UnlockTexture(display.texture);
    return true;
}

// Whether the adapter still holds what the last render saw: the planes and
// every register file, the DAC and the latched start address. (Latches,
// indexes and the retrace count leave the picture as it is.) Comparing is a
// tenth of the cost of rendering, and a program that redraws the same
// picture again and again is the common case in a benchmark loop.
bool vga_unchanged_since_render() {
    const VgaState* last = display.rendered_vga.get();
    return last && std::memcmp(last->plane_memory, vga.plane_memory, sizeof vga.plane_memory) == 0 &&
           std::memcmp(last->seq, vga.seq, sizeof vga.seq) == 0 &&
           std::memcmp(last->crtc, vga.crtc, sizeof vga.crtc) == 0 &&
           std::memcmp(last->gc, vga.gc, sizeof vga.gc) == 0 &&
           std::memcmp(last->attr, vga.attr, sizeof vga.attr) == 0 &&
           std::memcmp(last->dac, vga.dac, sizeof vga.dac) == 0 && last->misc_output == vga.misc_output &&
           last->dac_mask == vga.dac_mask && last->display_start_latched == vga.display_start_latched;
}

void render_frame() {
    if (!display.rendered_vga) display.rendered_vga = std::make_unique<VgaState>();
    std::memcpy(static_cast<void*>(display.rendered_vga.get()), &vga, sizeof vga);
    vga_render(display.frame);
    ++display.stats.renders;
}

}  // namespace

namespace display_parts {

void present_frame() {
    if (!display.stale && vga_unchanged_since_render()) return;
    render_frame();
    if (frame_is_shown()) return;
    if (!upload_frame()) return;
    int width = INITIAL_WIDTH, height = INITIAL_HEIGHT;
    SDL_GetRendererOutputSize(display.renderer, &width, &height);
    PictureRect picture = display_picture_rect(width, height);
    SDL_Rect rect{picture.x, picture.y, picture.width, picture.height};
    clear_bars(rect, width, height);
    SDL_RenderCopy(display.renderer, display.texture, nullptr, &rect);
    SDL_RenderPresent(display.renderer);
    display.shown_pixels = display.frame.pixels;
    display.shown_palette = display.frame.palette;
    display.shown_width = display.frame.width;
    display.shown_height = display.frame.height;
    display.stale = false;
    ++display.stats.presents;
}

void take_screenshot() {
    Frame frame;  // apart from the window's own, which shows what was last presented
    vga_render(frame);
    ScreenshotResult result = screenshot_save(frame);
    if (result.ok) std::fprintf(stderr, "screenshot %s\n", result.name.c_str());
    else std::fprintf(stderr, "%s\n", result.error.c_str());
}

}  // namespace display_parts

PictureRect display_picture_rect(int width, int height) {
    PictureRect rect{0, 0, width, height};
    if (width * 3 > height * 4) rect.width = height * 4 / 3;
    else rect.height = width * 3 / 4;
    rect.x = (width - rect.width) / 2;
    rect.y = (height - rect.height) / 2;
    return rect;
}

