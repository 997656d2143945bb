// The fast form of image code against the interpreter alone: every sample and
// a few thousand random images, drawn through the blit entries at random
// places (DI near FFFFh included, with and without the wrap guard), into the
// VGA window in both plane modes, into RAM, next to and over the image's own
// code, under VGA states the fast form must leave to the interpreter, with
// interrupts due and budgets that run out. Each scenario runs three times on
// a fresh machine: interpreter alone, the fast form's portable store list,
// and its native code; memory, planes, latches, VGA registers, processor
// registers and flags, port writes and stops must agree byte for byte.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "blit_entries.h"
#include "code_generator.h"
#include "cpu.h"
#include "dos.h"
#include "far_heap.h"
#include "image_builder.h"
#include "machine.h"
#include "memory.h"
#include "pic.h"
#include "planar_mode.h"
#include "ports.h"
#include "test_machine.h"
#include "vga.h"
#include "wrap_guard.h"

namespace {

enum class Destination { vga, ram, next_to_image, over_image };
enum class Entry { blit_16, blit_32, blit_normalized };
enum class Form { interpreter, portable, native };

struct Scenario {
    Bytes image;
    bool planar_mode = false;  // the screen: planar 320x240, else mode 13h
    Destination destination = Destination::vga;
    Entry entry = Entry::blit_16;
    uint32_t pitch = 320, x = 0, y = 0;
    int blits = 1;
    bool guard = true;
    bool irq_due = false;
    uint64_t budget = 0;
    int vga_disturbance = 0;  // 0: none; else one register state the fast form leaves alone
    bool image_in_video_memory = false;  // the code itself lies in the VGA window (fetches load the latches)
    uint32_t seed = 0;        // fills, register upper halves, flags
};

struct Snapshot {
    std::vector<uint8_t> memory, planes;
    uint8_t latches[4], seq[8], crtc[32], gc[16], attr[32];
    uint8_t seq_index, gc_index, crtc_index;
    CpuState cpu;
    std::vector<PortTransfer> ports;
    std::string stops;
};

std::string stops;
void record_stop(int status, const char* message) { stops += std::to_string(status) + ":" + message; }

// A VGA state under which plain stores are not plain, or not one plane.
void disturb_vga(int which) {
    switch (which) {
    case 1: outpw(0x3CE, 0x7F08); break;   // Bit Mask 7Fh
    case 2: outpw(0x3CE, 0x0105); break;   // write mode 1 (latches)
    case 3: outpw(0x3CE, 0x0F01); break;   // set/reset on every plane
    case 4: outpw(0x3CE, 0x1003); break;   // logical function OR
    case 5: outpw(0x3C4, 0x0502); break;   // Map Mask of two planes
    case 6: outpw(0x3CE, 0x0C06); break;   // memory map at B8000: the window reaches nothing
    default: break;
    }
}

// Fills bytes from a seed, eight at a time.
void fill(uint8_t* bytes, size_t count, uint64_t& state) {
    for (size_t i = 0; i < count; i += 8) {
        state += 0x9E3779B97F4A7C15u;
        uint64_t z = (state ^ (state >> 30)) * 0xBF58476D1CE4E5B9u;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBu;
        z ^= z >> 31;
        std::memcpy(bytes + i, &z, std::min<size_t>(8, count - i));
    }
}

void run(const Scenario& s, Form form, Snapshot& shot) {
    reset_test_machine();
    stops.clear();
    machine_set_stop_hook(record_stop);
    cpu_set_fast_images(form != Form::interpreter);
    cpu_set_fast_image_native(form == Form::native);
    if (s.guard) install_wrap_guard();
    if (s.planar_mode) {
        (void)planar_set_mode(1, 320);
    } else {
        REGS regs{};
        regs.x.ax = 0x13;
        int86(0x10, &regs, &regs);
    }
    std::mt19937 random(s.seed);
    uint64_t fill_state = s.seed;
    fill(vga.plane_memory, sizeof vga.plane_memory, fill_state);
    disturb_vga(s.vga_disturbance);

    far_ptr image = load_into_far_heap(s.image);
    if (s.image_in_video_memory) {
        image = MK_FP(0xA000, 0xC000);
        copy_to_guest(linear_address(image), s.image.data(), s.image.size());
    }
    far_ptr destination = MK_FP(0xA000, 0);
    if (s.destination == Destination::ram) destination = farmalloc(65536);
    if (s.destination == Destination::next_to_image)
        destination = MK_FP(uint16_t(image.segment + (s.image.size() + 15) / 16), 0);
    if (s.destination == Destination::over_image) destination = image;
    if (s.destination != Destination::vga) {
        // The destination segment, all but the image's own bytes.
        const uint32_t base = linear_address(destination), code = linear_address(image);
        const uint32_t code_end = code + uint32_t(s.image.size());
        const uint32_t end = std::min<uint32_t>(base + 65536, VGA_WINDOW_START);
        if (code_end <= base || code >= end) {
            fill(memory_bytes + base, end - base, fill_state);
        } else {
            if (code > base) fill(memory_bytes + base, code - base, fill_state);
            if (code_end < end) fill(memory_bytes + code_end, end - code_end, fill_state);
        }
    }

    CpuState& cpu = cpu_registers();
    for (uint32_t& r : cpu.regs) r = random();
    cpu.regs[ESP] = 0;
    cpu.sregs[SS] = 0;
    cpu.eflags = (random() & (FLAG_CF | FLAG_PF | FLAG_AF | FLAG_ZF | FLAG_SF | FLAG_OF | FLAG_DF)) | 0x0002 |
                 (s.irq_due ? uint32_t(FLAG_IF) : 0u);
    if (s.irq_due) pic_raise_irq(0);
    if (s.budget) cpu_set_call_budget(s.budget);
    ports_start_log();
    for (int i = 0; i < s.blits && stops.empty(); ++i) {
        switch (s.entry) {
        case Entry::blit_16: blit_16(destination, image, uint16_t(s.pitch), uint16_t(s.x), uint16_t(s.y + i)); break;
        case Entry::blit_32: blit_32(destination, image, s.pitch, s.x, s.y + uint32_t(i)); break;
        case Entry::blit_normalized:
            blit_normalized(destination, image, uint16_t(s.pitch), uint16_t(s.x), uint16_t(s.y + i));
            break;
        }
    }
    ports_stop_log();
    cpu_set_call_budget(0);
    cpu_set_fast_images(true);
    cpu_set_fast_image_native(true);

    shot.memory.assign(memory_bytes, memory_bytes + MEMORY_SIZE);
    shot.planes.assign(vga.plane_memory, vga.plane_memory + sizeof vga.plane_memory);
    std::memcpy(shot.latches, vga.latches, 4);
    std::memcpy(shot.seq, vga.seq, sizeof shot.seq);
    std::memcpy(shot.crtc, vga.crtc, sizeof shot.crtc);
    std::memcpy(shot.gc, vga.gc, sizeof shot.gc);
    std::memcpy(shot.attr, vga.attr, sizeof shot.attr);
    shot.seq_index = vga.seq_index;
    shot.gc_index = vga.gc_index;
    shot.crtc_index = vga.crtc_index;
    shot.cpu = cpu;
    shot.ports = ports_log();
    shot.stops = stops;
    machine_set_stop_hook(nullptr);
}

size_t first_difference(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b) {
    if (std::memcmp(a.data(), b.data(), a.size()) == 0) return a.size();
    for (size_t i = 0; i < a.size(); ++i)
        if (a[i] != b[i]) return i;
    return a.size();
}

// Scenarios in which the fast form ran some of the stores itself.
int reached_fast_form = 0;

// Compares the fast form's runs with the interpreter's; the message names the scenario.
void expect_equivalent(const Scenario& s, const std::string& name) {
    SCOPED_TRACE(name);
    // Kept from scenario to scenario: their buffers are reused.
    static Snapshot expected, got;
    run(s, Form::interpreter, expected);
    for (Form form : {Form::portable, Form::native}) {
        if (form == Form::native && !cpu_fast_image_native_available()) continue;
        SCOPED_TRACE(form == Form::native ? "native" : "portable");
        const uint64_t stretches = cpu_fast_image_stretches_run();
        run(s, form, got);
        if (form == Form::portable && cpu_fast_image_stretches_run() != stretches) ++reached_fast_form;
        size_t at = first_difference(expected.memory, got.memory);
        EXPECT_EQ(at, expected.memory.size()) << "memory differs at linear " << std::hex << at;
        at = first_difference(expected.planes, got.planes);
        EXPECT_EQ(at, expected.planes.size()) << "plane memory differs at " << std::hex << at;
        EXPECT_EQ(std::memcmp(expected.latches, got.latches, 4), 0) << "latches";
        EXPECT_EQ(std::memcmp(expected.seq, got.seq, sizeof got.seq), 0) << "sequencer";
        EXPECT_EQ(std::memcmp(expected.crtc, got.crtc, sizeof got.crtc), 0) << "CRT controller";
        EXPECT_EQ(std::memcmp(expected.gc, got.gc, sizeof got.gc), 0) << "graphics controller";
        EXPECT_EQ(std::memcmp(expected.attr, got.attr, sizeof got.attr), 0) << "attribute controller";
        EXPECT_EQ(expected.seq_index, got.seq_index);
        EXPECT_EQ(expected.gc_index, got.gc_index);
        EXPECT_EQ(expected.crtc_index, got.crtc_index);
        for (int r = 0; r < 8; ++r) EXPECT_EQ(expected.cpu.regs[r], got.cpu.regs[r]) << "register " << r;
        for (int r = 0; r < 6; ++r) EXPECT_EQ(expected.cpu.sregs[r], got.cpu.sregs[r]) << "segment register " << r;
        EXPECT_EQ(expected.cpu.eip, got.cpu.eip);
        EXPECT_EQ(expected.cpu.eflags, got.cpu.eflags) << "flags";
        EXPECT_EQ(expected.cpu.interrupt_shadow, got.cpu.interrupt_shadow);
        ASSERT_EQ(expected.ports.size(), got.ports.size()) << "port transfers";
        for (size_t i = 0; i < got.ports.size(); ++i) {
            EXPECT_EQ(expected.ports[i].port, got.ports[i].port) << "transfer " << i;
            EXPECT_EQ(expected.ports[i].value, got.ports[i].value) << "transfer " << i;
            EXPECT_EQ(expected.ports[i].is_write, got.ports[i].is_write) << "transfer " << i;
        }
        EXPECT_EQ(expected.stops, got.stops);
        if (testing::Test::HasFailure()) return;
    }
}

Bytes compile(Bytes pixels, int width, int height, uint8_t mask, bool planar, int instruction_size) {
    Bytes out(MAX_IMAGE_SIZE);
    int64_t size = compile_icon(out.data(), pixels.data(), width, height, mask, planar ? 4 : 1, int16_t(instruction_size));
    if (size > int64_t(MAX_IMAGE_SIZE)) return {};  // ZOV refuses it
    out.resize(size_t(size));
    return out;
}

// A random place and way of drawing, for an image of the given kind.
Scenario random_scenario(std::mt19937& random, Bytes image, bool planar_image) {
    Scenario s;
    s.image = std::move(image);
    s.seed = random();
    s.planar_mode = planar_image ? random() % 8 != 0 : random() % 8 == 0;
    const uint32_t kind = random() % 10;
    s.destination = kind < 6 ? Destination::vga
                    : kind < 8 ? Destination::ram
                    : kind < 9 ? Destination::next_to_image
                               : Destination::over_image;
    s.entry = planar_image && random() % 2 ? Entry::blit_normalized : Entry(random() % 3);
    switch (random() % 4) {
    case 0: s.pitch = 320; break;
    case 1: s.pitch = 1 + random() % 400; break;
    case 2: s.pitch = random() % 0x10000; break;  // row steps that wrap
    default: s.pitch = 80 * (1 + random() % 4); break;
    }
    const uint32_t width = read_trailer(s.image.data(), s.image.size()).width;
    const uint32_t height = read_trailer(s.image.data(), s.image.size()).height;
    if (random() % 5 == 0 && !planar_image) {
        // The last row's end 1 to 3 bytes past FFFFh: its last word or doubleword may straddle.
        s.entry = Entry::blit_16;
        s.pitch = 1 + random() % 400;
        s.y = 0;
        s.x = (0x10000 + 1 + random() % 3 - width - (height - 1) * s.pitch) & 0xFFFF;
    } else if (random() % 3 == 0) {
        // The last rows near the end of the segment: stores wrap or straddle FFFFh.
        s.pitch = 320;
        s.y = 190 + random() % 20;
        s.x = random() % 320;
    } else if (random() % 4 == 0) {
        s.x = 0xFF00 + random() % 0x100;
        s.y = 0;
    } else {
        s.x = random() % 320;
        s.y = random() % 200;
    }
    if (s.entry == Entry::blit_32 && random() % 4 == 0) s.x += 0x10000 * (1 + random() % 3);
    s.blits = 1 + int(random() % 3);
    s.guard = random() % 5 != 0;
    s.irq_due = random() % 10 == 0;
    if (random() % 10 == 0) s.budget = 1 + random() % 400;
    // Code that overwrites itself may run on into whatever it wrote: bound it.
    if (!s.budget && (s.destination == Destination::over_image || s.destination == Destination::next_to_image))
        s.budget = 20000;
    if (random() % 6 == 0) s.vga_disturbance = 1 + int(random() % 6);
    return s;
}

std::string describe(const Scenario& s, int number) {
    return "scenario " + std::to_string(number) + ": " + std::to_string(s.image.size()) + "-byte image, " +
           (s.planar_mode ? "planar mode" : "mode 13h") + ", destination " + std::to_string(int(s.destination)) +
           ", entry " + std::to_string(int(s.entry)) + ", pitch " + std::to_string(s.pitch) + ", x " +
           std::to_string(s.x) + ", y " + std::to_string(s.y) + ", blits " + std::to_string(s.blits) +
           (s.guard ? ", guard" : "") + (s.irq_due ? ", irq" : "") + ", budget " + std::to_string(s.budget) +
           ", vga " + std::to_string(s.vga_disturbance) + ", seed " + std::to_string(s.seed);
}

// Under the sanitizers every run costs ten times as much: fewer scenarios there.
#if defined(__SANITIZE_ADDRESS__)
constexpr int SCENARIOS_PER_PART = 250;
constexpr int PLACES_PER_SAMPLE_FORM = 3;
#else
constexpr int SCENARIOS_PER_PART = 1000;
constexpr int PLACES_PER_SAMPLE_FORM = 8;
#endif

// Four parts of random scenarios, each from its own seed, so that they run side by side.
struct RandomImages : testing::TestWithParam<int> {};

TEST_P(RandomImages, AtRandomPlaces) {
    std::mt19937 random(20261220u + uint32_t(GetParam()));
    reached_fast_form = 0;
    for (int n = 0; n < SCENARIOS_PER_PART; ++n) {
        const bool planar = random() % 3 == 0;
        const int width = planar ? 4 * int(1 + random() % 20) : int(1 + random() % 80);
        const int height = int(1 + random() % 40);
        const uint32_t transparency = random() % 5;  // quarters of transparent pixels
        const uint8_t mask = uint8_t(random() % 3 == 0 ? random() : 0);
        Bytes pixels(size_t(width) * height);
        for (auto& p : pixels) p = random() % 4 < transparency ? mask : uint8_t(random());
        const int sizes[] = {8, 16, 32};
        Bytes image = compile(pixels, width, height, mask, planar, sizes[random() % 3]);
        Scenario s = random_scenario(random, std::move(image), planar);
        expect_equivalent(s, describe(s, n));
        if (HasFailure()) return;
    }
    // Most scenarios are drawable in the fast form; the rest prove the hand-over.
    EXPECT_GT(reached_fast_form, SCENARIOS_PER_PART / 2);
}

INSTANTIATE_TEST_SUITE_P(ImageEquivalence, RandomImages, testing::Range(0, 4));

// Code in video memory is fetched through the VGA, whose reads load the
// latches: the interpreter alone runs it.
TEST(ImageEquivalence, ImageInVideoMemory) {
    std::mt19937 random(5);
    for (int n = 0; n < 40; ++n) {
        const int width = int(1 + random() % 40), height = int(1 + random() % 20);
        Bytes pixels(size_t(width) * height);
        for (auto& p : pixels) p = uint8_t(random());
        Scenario s = random_scenario(random, compile(pixels, width, height, 0, false, 32), false);
        s.planar_mode = false;
        s.vga_disturbance = 0;
        s.image_in_video_memory = true;
        s.destination = Destination::ram;
        expect_equivalent(s, describe(s, n));
        if (HasFailure()) return;
    }
}

// The samples, compiled as ZOV compiles them, in every store width and both plane modes.
struct Samples : testing::TestWithParam<const char*> {};

TEST_P(Samples, InEveryForm) {
    const std::string name = GetParam();
    std::mt19937 random(7);
    std::ifstream file(std::string(ZOV_SOURCE_DIR) + "/samples/" + name, std::ios::binary);
    Bytes pixels((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    ASSERT_FALSE(pixels.empty()) << name;
    const int width = name == "SHIP.ICN" ? 48 : name == "PANEL.ICN" ? 200 : int(std::sqrt(double(pixels.size())));
    const int height = int(pixels.size()) / width;
    int number = 0;
    for (bool planar : {false, true})
        for (int size : {8, 16, 32})
            for (int place = 0; place < PLACES_PER_SAMPLE_FORM; ++place) {
                Bytes image = compile(pixels, width, height, 0, planar, size);
                if (image.empty()) continue;
                Scenario s = random_scenario(random, std::move(image), planar);
                expect_equivalent(s, name + " " + describe(s, number++));
                if (HasFailure()) return;
            }
}

INSTANTIATE_TEST_SUITE_P(ImageEquivalence, Samples, testing::Values("BALL.ICN", "PANEL.ICN", "RING.ICN", "SHIP.ICN"));

// Code that is image-shaped only in part, or not at all: the fast form must
// hand over at the right instruction with the registers the interpreter has.
TEST(ImageEquivalence, CodeThatIsNotAllImage) {
    const Bytes cases[] = {
        {0xC6, 0x45, 0xF0, 0x11, 0x03, 0xFB, 0xC6, 0x45, 0x10, 0x22, 0xCB},        // negative displacement
        {0xC6, 0x45, 0x00, 0x11, 0xC6, 0x06, 0x00, 0x01, 0x33, 0x03, 0xFB, 0xCB},  // a direct store between
        {0x66, 0xC7, 0x45, 0x00, 0x01, 0x02, 0x03, 0x04, 0xF4, 0xCB},              // HLT
        {0x03, 0xFB, 0x03, 0xFB, 0x03, 0xFB, 0xCB},                                // row steps only
        {0x8B, 0xC7, 0x26, 0xC6, 0x45, 0x00, 0x55, 0xEB, 0xFE},                    // override, then a loop
        {0xBA, 0x20, 0x00, 0xB0, 0x20, 0xEE, 0xC6, 0x45, 0x00, 0x66, 0xCB},        // OUT to the interrupt controller
    };
    std::mt19937 random(11);
    int number = 0;
    for (const Bytes& code : cases)
        for (int place = 0; place < 20; ++place) {
            Scenario s = random_scenario(random, finish_image(code, 1, 1), false);
            s.budget = s.budget ? s.budget : 1000;
            expect_equivalent(s, describe(s, number++));
            if (HasFailure()) return;
        }
}

}  // namespace
