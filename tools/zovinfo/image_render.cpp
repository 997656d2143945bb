/*
 * Blits an image on the emulated PC over a video window filled with the blank index, then reads
 * the window back as one byte per pixel. render_image drives the run: it takes a row pitch from
 * pitch_for, resets the machine, loads the image, sets the mode and reads the default palette
 * before the blit. The blit and the read-back must use the same pitch, or rows would be read from
 * the wrong places. When the run is stopped, the hook's text reaches the result through
 * stop_message.
 */
#include "image_render.h"

#include "blit_entries.h"
#include "image_format.h"
#include "dos.h"
#include "machine.h"
#include "palette_formats.h"
#include "planar_mode.h"
#include "wrap_guard.h"

namespace {

constexpr uint16_t VIDEO_SEGMENT = 0xA000;
// Needs more than 16 bits, as does the counter of the fill loop: a 16-bit counter would wrap to 0
// and never reach this limit.
constexpr uint32_t WINDOW_BYTES = 0x10000;
constexpr uint16_t SCREEN_PITCH = 320;  // both modes' row pitch, as the viewer draws
constexpr int16_t PLANAR_320X240 = 1;
constexpr uint16_t MODE_13H = 0x13;
constexpr unsigned GRAPHICS_INDEX = 0x3CE, GRAPHICS_DATA = 0x3CF, READ_MAP_SELECT = 4;
constexpr unsigned SEQUENCER_INDEX = 0x3C4, SEQUENCER_DATA = 0x3C5, MAP_MASK = 2, ALL_PLANES = 0x0F;

std::string stop_message;
void keep_stop_message(int, const char* message) { stop_message = message; }

// The row pitch: the screen's where the image fits the 64 KB window with it,
// else the image's own width (for a planar image rounded up to the multiple of
// 4 that its row step needs), which packs its rows; 0 when neither fits.
uint32_t pitch_for(const ImageAnalysis& a) {
    uint32_t unit = a.planar ? 4 : 1;  // pixels per byte of the window
    auto fits = [&](uint32_t pitch) {
        // Counts up to the end of the last row's pixels, not of its pitch. A non-planar 100 x 300
        // image needs 299 * 320 + 100 = 95780 bytes at the screen's pitch, too many, but 30000 at
        // its own width.
        return pitch >= a.width && (uint64_t(a.height - 1) * pitch + a.width + unit - 1) / unit <= WINDOW_BYTES;
    };
    // A planar width of 10 gives a packed pitch of 12.
    uint32_t packed = (uint32_t(a.width) + unit - 1) / unit * unit;
    if (fits(SCREEN_PITCH)) return SCREEN_PITCH;
    if (fits(packed)) return packed;
    return 0;
}

std::array<Rgb8, 256> read_dac() {
    std::array<Rgb8, 256> palette{};
    far_ptr table = farmalloc(768);
    if (is_null(table)) return palette;
    REGS regs{};
    SREGS segments{};
    regs.x.ax = 0x1017;  // read a block of DAC registers
    regs.x.bx = 0;
    regs.x.cx = 256;
    regs.x.dx = table.offset;
    segments.es = table.segment;
    int86x(0x10, &regs, &regs, &segments);
    for (uint16_t i = 0; i < 256; ++i)
        palette[i] = {from_six_bits(peekb(table.segment, uint16_t(table.offset + i * 3))),
                      from_six_bits(peekb(table.segment, uint16_t(table.offset + i * 3 + 1))),
                      from_six_bits(peekb(table.segment, uint16_t(table.offset + i * 3 + 2)))};
    farfree(table);
    return palette;
}

void set_mode(bool planar) {
    if (planar) {
        (void)planar_set_mode(PLANAR_320X240, int16_t(SCREEN_PITCH));
        // The blank fill writes each address once, so every plane must be open to it, or the
        // closed ones would keep what they held.
        outp(SEQUENCER_INDEX, MAP_MASK);
        outp(SEQUENCER_DATA, ALL_PLANES);
    } else {
        REGS regs{};
        regs.x.ax = MODE_13H;
        int86(0x10, &regs, &regs);
    }
}

// In the planar mode four neighbouring pixels share an address: index 321 is plane 1 of byte 80.
// As the pitch is a multiple of 4 there, the plane follows from x alone.
uint8_t read_pixel(bool planar, uint32_t index) {
    if (!planar) return peekb(VIDEO_SEGMENT, uint16_t(index));
    outp(GRAPHICS_INDEX, READ_MAP_SELECT);
    outp(GRAPHICS_DATA, int(index % 4));
    return peekb(VIDEO_SEGMENT, uint16_t(index / 4));
}

}  // namespace

RenderResult render_image(const uint8_t* image, size_t size, const ImageAnalysis& a, uint8_t blank) {
    RenderResult result;
    if (!a.is_image || size == 0 || size > MAX_IMAGE_SIZE) {
        result.error = "not an image";
        return result;
    }
    uint32_t pitch = pitch_for(a);
    if (a.width == 0 || a.height == 0 || pitch == 0) {
        result.error = "its " + std::to_string(a.width) + " x " + std::to_string(a.height) +
                       " pixels do not fit the 64 KB video window";
        return result;
    }
    MachineOptions options;
    options.headless = true;
    options.manual_clock = true;
    machine_reset(options);
    stop_message.clear();
    machine_set_stop_hook(keep_stop_message);

    far_ptr buffer = farmalloc(size);
    if (is_null(buffer)) {
        result.error = "no memory for the image on the emulated PC";
        return result;
    }
    for (size_t i = 0; i < size; ++i) pokeb(buffer.segment, uint16_t(buffer.offset + i), image[i]);
    set_mode(a.planar);
    // Read after the mode is set, since setting the mode is what loads these colours.
    result.default_palette = read_dac();
    for (uint32_t offset = 0; offset < WINDOW_BYTES; ++offset) pokeb(VIDEO_SEGMENT, uint16_t(offset), blank);

    install_wrap_guard();
    blit_normalized(MK_FP(VIDEO_SEGMENT, 0), buffer, uint16_t(pitch), 0, 0);
    remove_wrap_guard();
    if (machine_stop_requested()) {
        // The message goes into a single-line error, so its trailing newlines are dropped.
        result.error = "the run stopped: " + stop_message;
        while (!result.error.empty() && result.error.back() == '\n') result.error.pop_back();
        machine_set_stop_hook(nullptr);
        return result;
    }
    machine_set_stop_hook(nullptr);

    result.pixels.resize(size_t(a.width) * a.height);
    for (uint32_t y = 0; y < a.height; ++y)
        for (uint32_t x = 0; x < a.width; ++x)
            result.pixels[size_t(y) * a.width + x] = read_pixel(a.planar, y * pitch + x);
    result.ok = true;
    return result;
}
