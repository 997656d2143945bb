// zovbench: how fast a compiled sprite draws on the emulated PC, against a
// native C++ masked blit of the same icon, in one run.
//
// Images (compiled by the real code generator with -I32): op16, op64, op200
// (200 x 156), tr16, tr64 (half of the pixels transparent, from a fixed seed)
// into mode 13h through blit_16, at ZOVTEST's places; pop64 and ptr64
// compiled with -P4 into the planar 320x240 mode through blit_normalized, at
// the same places; op64ram is op64 drawn into a 64000-byte RAM buffer.
//
// Methods:
//   masked   native masked blit into a 64000-byte buffer (planar: four plane arrays)
//   replay   native replay of the image's own stores, at the same places
//   interp   the emulated PC with the fast form of image code off
//   decoded  the emulated PC as programs run it
//
// The methods run in short interleaved slices, so that their ratios share the
// machine's noise. Then ZOVTEST and ZOVSHOW run headless with the real clock
// and their own reports are set beside the decoded figure.
//
// Output: a table, then one line per measurement:
//   RESULT <image> <method> <blits_per_second> <ratio_to_masked>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "blit_entries.h"
#include "clock.h"
#include "code_generator.h"
#include "cpu.h"
#include "dos.h"
#include "image_format.h"
#include "keyboard_controller.h"
#include "machine.h"
#include "planar_mode.h"
#include "wrap_guard.h"
#include "zovshow.h"
#include "zovtest.h"

namespace {

using Bytes = std::vector<uint8_t>;
using steady = std::chrono::steady_clock;

constexpr int PITCH = 320;
constexpr int SCREEN_BYTES = 64000;
constexpr int PLANE_BYTES = 65536;
constexpr int PLANE_PITCH = PITCH / 4;
constexpr int16_t PLANAR_320X240 = 1;
constexpr uint8_t MASK = 0;
constexpr int PLACE_COUNT = 4096;
constexpr int ROUNDS = 15;
constexpr double SLICE_SECONDS = 0.012;

enum Method { MASKED, REPLAY, INTERP, DECODED, METHOD_COUNT };
const char* const METHOD_NAMES[METHOD_COUNT] = {"masked", "replay", "interp", "decoded"};

// One store of the image, relative to the place it is drawn at: for a
// non-planar image `offset` counts bytes from DI, for a planar one bytes
// within the plane from DI / 4, and `plane` is the image's plane (0-3).
struct Store {
    uint32_t offset;
    uint32_t value;
    uint8_t size;
    uint8_t plane;
};

struct BenchImage {
    const char* name;
    int width, height;
    bool planar, transparent, into_ram;
    Bytes pixels;            // the icon, row-major
    Bytes code;              // the compiled image
    std::vector<Store> stores;
    uint64_t instructions = 0;  // guest instructions per blit
    far_ptr loaded{};
    double seconds[METHOD_COUNT] = {};
    uint64_t blits[METHOD_COUNT] = {};
};

Bytes make_pixels(int width, int height, bool transparent, unsigned seed) {
    Bytes pixels(size_t(width) * height);
    std::mt19937 random(seed);
    for (size_t i = 0; i < pixels.size(); ++i) {
        uint8_t value = uint8_t(1 + random() % 255);
        pixels[i] = transparent && (random() & 1) ? MASK : value;
    }
    return pixels;
}

Bytes compile(Bytes pixels, int width, int height, bool planar) {
    Bytes out(MAX_IMAGE_SIZE);
    int64_t size = compile_icon(out.data(), pixels.data(), width, height, MASK, planar ? 4 : 1, 32);
    out.resize(size_t(size));
    return out;
}

uint32_t little(const uint8_t* p, int n) {
    uint32_t v = 0;
    for (int i = n - 1; i >= 0; --i) v = (v << 8) | p[i];
    return v;
}

// Reads the image's stores back out of its code, as the processor would
// execute them, and counts its instructions.
void parse_stores(BenchImage& image) {
    const Bytes& c = image.code;
    size_t at = 0;
    int plane = 0, row = 0;
    uint32_t row_pitch = image.planar ? PLANE_PITCH : PITCH;
    uint64_t instructions = 0;
    if (image.planar) {
        at = PLANAR_PROLOGUE.size() + PLANE0_HEADER.size();
        instructions = 10 + 3;
    }
    for (;;) {
        uint8_t b = c[at];
        if (b == FAR_RETURN) break;
        if (image.planar && std::equal(PLANE_HEADER.begin(), PLANE_HEADER.end(), c.begin() + long(at))) {
            ++plane;
            row = 0;
            at += PLANE_HEADER.size();
            instructions += plane == 3 ? 8 : 7;  // inc si runs once, when the bit wraps to plane 0
            continue;
        }
        ++instructions;
        if (b == ROW_STEP[0]) {
            ++row;
            at += 2;
            continue;
        }
        uint32_t length = store_length(&c[at]);
        bool dword = b == OPERAND_SIZE_PREFIX;
        const uint8_t* modrm = &c[at + (dword ? 2 : 1)];
        uint32_t disp = *modrm == MODRM_DI_DISP8 ? modrm[1] : little(modrm + 1, 2);
        const uint8_t* imm = modrm + (*modrm == MODRM_DI_DISP8 ? 2 : 3);
        uint8_t size = dword ? 4 : b == STORE_WORD_OPCODE ? 2 : 1;
        image.stores.push_back({row * row_pitch + disp, little(imm, size), size, uint8_t(plane)});
        at += length;
    }
    image.instructions = instructions + 1;  // the far return
}

// ---- native methods --------------------------------------------------------

uint8_t screen_buffer[SCREEN_BYTES + 4096];
uint8_t plane_buffers[4][PLANE_BYTES + 256];

void masked_linear(const BenchImage& image, Place place) {
    uint8_t* row = screen_buffer + place.y * PITCH + place.x;
    const uint8_t* icon = image.pixels.data();
    for (int r = 0; r < image.height; ++r, row += PITCH, icon += image.width)
        for (int c = 0; c < image.width; ++c)
            if (icon[c] != MASK) row[c] = icon[c];
}

void masked_planar(const BenchImage& image, Place place) {
    const uint8_t* icon = image.pixels.data();
    uint32_t start = uint32_t(place.y) * PITCH + place.x;
    for (int r = 0; r < image.height; ++r, start += PITCH, icon += image.width)
        for (int c = 0; c < image.width; ++c)
            if (icon[c] != MASK) {
                uint32_t pixel = start + uint32_t(c);
                plane_buffers[pixel & 3][pixel >> 2] = icon[c];
            }
}

void replay_linear(const BenchImage& image, Place place) {
    uint8_t* base = screen_buffer + place.y * PITCH + place.x;
    for (const Store& s : image.stores) {
        switch (s.size) {
        case 4: std::memcpy(base + s.offset, &s.value, 4); break;
        case 2: std::memcpy(base + s.offset, &s.value, 2); break;
        default: base[s.offset] = uint8_t(s.value); break;
        }
    }
}

void replay_planar(const BenchImage& image, Place place) {
    uint32_t pixel = uint32_t(place.y) * PITCH + place.x;
    uint32_t first_plane = pixel & 3, base = pixel >> 2;
    for (const Store& s : image.stores) {
        uint32_t plane = s.plane + first_plane;
        uint8_t* at = &plane_buffers[plane & 3][base + (plane >> 2) + s.offset];
        switch (s.size) {
        case 4: std::memcpy(at, &s.value, 4); break;
        case 2: std::memcpy(at, &s.value, 2); break;
        default: *at = uint8_t(s.value); break;
        }
    }
}

// ---- the emulated PC -------------------------------------------------------

far_ptr ram_destination;
const far_ptr VIDEO = MK_FP(0xA000, 0);

void set_mode_for(const BenchImage& image) {
    if (image.planar) {
        (void)planar_set_mode(PLANAR_320X240, PITCH);
    } else {
        REGS regs{};
        regs.x.ax = 0x13;
        int86(0x10, &regs, &regs);
    }
}

bool as_zovshow = false;  // ZOVSHOW draws every image through blit_normalized

void emulated_blit(const BenchImage& image, Place place) {
    if (image.planar || as_zovshow) blit_normalized(VIDEO, image.loaded, PITCH, place.x, place.y);
    else blit_16(image.into_ram ? ram_destination : VIDEO, image.loaded, PITCH, place.x, place.y);
}

// One slice of a method: blits at the image's places until the slice's time is up.
void run_slice(BenchImage& image, const std::vector<Place>& at, Method method) {
    cpu_set_fast_images(method != INTERP);
    size_t next = size_t(image.blits[method]) % at.size();
    uint64_t count = 0;
    auto start = steady::now();
    auto end = start + std::chrono::duration<double>(SLICE_SECONDS);
    steady::time_point now;
    do {
        for (int i = 0; i < 32; ++i) {
            Place place = at[next];
            if (++next == at.size()) next = 0;
            switch (method) {
            case MASKED: image.planar ? masked_planar(image, place) : masked_linear(image, place); break;
            case REPLAY: image.planar ? replay_planar(image, place) : replay_linear(image, place); break;
            default: emulated_blit(image, place); break;
            }
        }
        count += 32;
        now = steady::now();
    } while (now < end);
    image.seconds[method] += std::chrono::duration<double>(now - start).count();
    image.blits[method] += count;
    cpu_set_fast_images(true);
}

double bps(const BenchImage& image, int method) {
    return image.seconds[method] > 0 ? double(image.blits[method]) / image.seconds[method] : 0;
}

// ---- the programs, headless with the real clock ----------------------------

// Runs a program's main routine with stdout in a file; returns what it printed.
std::string run_quietly(int (*main_routine)(int, char**), const std::string& program, const std::string& file) {
    std::string out_path = (std::filesystem::temp_directory_path() / "zovbench_out.txt").string();
    std::vector<char> name(file.begin(), file.end());
    name.push_back(0);
    std::vector<char> program_name(program.begin(), program.end());
    program_name.push_back(0);
    char* argv[] = {program_name.data(), name.data(), nullptr};
    std::fflush(stdout);
    int saved = dup(1);
    int quiet = open(out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    dup2(quiet, 1);
    run_program(main_routine, 2, argv);
    std::fflush(stdout);
    dup2(saved, 1);
    close(quiet);
    close(saved);
    std::ifstream in(out_path);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::string write_file(const BenchImage& image) {
    std::string path = (std::filesystem::temp_directory_path() / (std::string("zovbench_") + image.name + ".zov")).string();
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(image.code.data()), std::streamsize(image.code.size()));
    return path;
}

// Just over whole seconds of BIOS ticks, so that the programs' whole-second figures stay close.
constexpr double PROGRAM_SECONDS = 2.05;
// Each program runs this many times, with the decoded figure taken just before and after each run.
constexpr int PROGRAM_REPEATS = 3;
constexpr double DECODED_BESIDE_SECONDS = 0.3;
uint64_t key_at;

// The key that ends the run comes PROGRAM_SECONDS after the program's first
// reading of the time, which both programs take just before their loops.
NativeHandler bios_time = nullptr;
void time_snoop(CpuState& cpu) {
    if (key_at == 0) {
        key_at = clock_now() + uint64_t(PROGRAM_SECONDS * PIT_HZ);
        keyboard_script({{key_at, 0x01}, {key_at + 1000, 0x81}});
    }
    bios_time(cpu);
}

void prepare_program_run() {
    MachineOptions options;
    options.headless = true;
    machine_reset(options);
    key_at = 0;
    bios_time = native_handler_at(getvect(0x1A));
    setvect(0x1A, native_handler_address(time_snoop));
}

double zovtest_report(const BenchImage& image) {
    std::string file = write_file(image);
    prepare_program_run();
    std::string out = run_quietly(zovtest_main, "zovtest", file);
    return std::atof(out.c_str() + (out.rfind('\n', out.size() - 2) == std::string::npos ? 0 : out.rfind('\n', out.size() - 2) + 1));
}

double zovshow_report(const BenchImage& image, Place& place) {
    std::string file = write_file(image);
    prepare_program_run();
    run_quietly(zovshow_main, "zovshow", file);
    place = {uint16_t(last_run.x), uint16_t(last_run.y)};
    int32_t seconds = (last_run.end_ticks - last_run.start_ticks) * 10 / 182;
    return seconds ? double(last_run.blit_count / seconds) : 0;
}

// Decoded on a fresh machine at the given places, for about `seconds`: set
// right beside a program's run, so that both see the same load on the machine.
double decoded_at(BenchImage& image, const std::vector<Place>& at, double seconds) {
    MachineOptions options;
    options.headless = true;
    machine_reset(options);
    install_wrap_guard();
    set_mode_for(image);
    image.loaded = farmalloc(uint32_t(image.code.size()));
    copy_to_guest(linear_address(image.loaded), image.code.data(), image.code.size());
    uint64_t blits = 0;
    size_t next = 0;
    auto start = steady::now();
    auto end = start + std::chrono::duration_cast<steady::duration>(std::chrono::duration<double>(seconds));
    steady::time_point now;
    do {
        for (int i = 0; i < 64; ++i) {
            emulated_blit(image, at[next]);
            if (++next == at.size()) next = 0;
        }
        blits += 64;
        now = steady::now();
    } while (now < end);
    remove_wrap_guard();
    return double(blits) / std::chrono::duration<double>(now - start).count();
}

std::vector<Place> places_for(const BenchImage& image) {
    dos_srand(1);
    std::vector<Place> at(PLACE_COUNT);
    for (Place& p : at) p = random_place(uint16_t(image.height));
    return at;
}

}  // namespace

int main() {
    std::vector<BenchImage> images;
    auto add = [&](const char* name, int width, int height, bool planar, bool transparent, bool into_ram) {
        BenchImage& image = images.emplace_back();
        image.name = name;
        image.width = width;
        image.height = height;
        image.planar = planar;
        image.transparent = transparent;
        image.into_ram = into_ram;
    };
    add("op16", 16, 16, false, false, false);
    add("op64", 64, 64, false, false, false);
    add("op200", 200, 156, false, false, false);
    add("tr16", 16, 16, false, true, false);
    add("tr64", 64, 64, false, true, false);
    add("pop64", 64, 64, true, false, false);
    add("ptr64", 64, 64, true, true, false);
    add("op64ram", 64, 64, false, false, true);
    MachineOptions options;
    options.headless = true;
    machine_reset(options);
    install_wrap_guard();  // as ZOVTEST runs
    ram_destination = farmalloc(SCREEN_BYTES);
    std::vector<std::vector<Place>> image_places;
    for (size_t i = 0; i < images.size(); ++i) {
        BenchImage& image = images[i];
        image.pixels = make_pixels(image.width, image.height, image.transparent, 1 + unsigned(i % 7));
        image.code = compile(image.pixels, image.width, image.height, image.planar);
        parse_stores(image);
        image.loaded = farmalloc(uint32_t(image.code.size()));
        copy_to_guest(linear_address(image.loaded), image.code.data(), image.code.size());
        image_places.push_back(places_for(image));
    }

    for (int round = 0; round < ROUNDS; ++round) {
        for (size_t i = 0; i < images.size(); ++i) {
            set_mode_for(images[i]);
            for (int m = 0; m < METHOD_COUNT; ++m) {
                int method = (m + round) % METHOD_COUNT;  // no method always first after the mode set
                run_slice(images[i], image_places[i], Method(method));
            }
        }
    }
    remove_wrap_guard();

    std::printf("%-8s %12s %12s %12s %12s   %8s %8s %8s   %s\n", "image", "masked", "replay", "interp", "decoded",
                "replay/m", "interp/m", "decod/m", "decoded/replay");
    for (const BenchImage& image : images) {
        double m = bps(image, MASKED);
        std::printf("%-8s %12.0f %12.0f %12.0f %12.0f   %7.2fx %7.2fx %7.2fx   %.2f\n", image.name, m, bps(image, REPLAY),
                    bps(image, INTERP), bps(image, DECODED), bps(image, REPLAY) / m, bps(image, INTERP) / m,
                    bps(image, DECODED) / m, bps(image, DECODED) / bps(image, REPLAY));
    }
    for (const BenchImage& image : images)
        if (image.into_ram)
            std::printf("%s: interp %.0f M guest instructions/s, decoded %.0f M\n", image.name,
                        bps(image, INTERP) * double(image.instructions) / 1e6,
                        bps(image, DECODED) * double(image.instructions) / 1e6);
    for (const BenchImage& image : images)
        for (int m = 0; m < METHOD_COUNT; ++m)
            std::printf("RESULT %s %s %.0f %.3f\n", image.name, METHOD_NAMES[m], bps(image, m), bps(image, m) / bps(image, MASKED));

    // The programs' own reports for the same images, beside zovbench's decoded figure.
    std::printf("\nprograms, headless with the real clock (their own reports):\n");
    struct ProgramRun { const char* program; size_t image; };
    const ProgramRun runs[] = {{"zovtest", 1}, {"zovtest", 4}, {"zovshow", 1}, {"zovshow", 5}};
    for (const ProgramRun& run : runs) {
        BenchImage& image = images[run.image];
        const bool zovtest = std::strcmp(run.program, "zovtest") == 0;
        // ZOVTEST blits at its places through blit_16, as the decoded slices do;
        // ZOVSHOW draws at one place here (no key moves it), through blit_normalized.
        std::vector<Place> at = zovtest ? places_for(image) : std::vector<Place>{};
        as_zovshow = !zovtest;
        std::vector<double> reports, ratios;
        for (int repeat = 0; repeat < PROGRAM_REPEATS; ++repeat) {
            double before = at.empty() ? 0 : decoded_at(image, at, DECODED_BESIDE_SECONDS);
            Place place{};
            double reported = zovtest ? zovtest_report(image) : zovshow_report(image, place);
            if (at.empty()) at = {place};
            double after = decoded_at(image, at, DECODED_BESIDE_SECONDS);
            reports.push_back(reported);
            ratios.push_back(reported / (before ? (before + after) / 2 : after));
        }
        as_zovshow = false;
        std::sort(reports.begin(), reports.end());
        std::sort(ratios.begin(), ratios.end());
        const double reported = reports[PROGRAM_REPEATS / 2], ratio = ratios[PROGRAM_REPEATS / 2];
        std::printf("%-8s %-6s reports %10.0f, %+.0f %% against decoded at %s (medians of %d runs)\n", run.program,
                    image.name, reported, (ratio - 1) * 100, zovtest ? "ZOVTEST's places" : "ZOVSHOW's place",
                    PROGRAM_REPEATS);
        std::printf("RESULT %s %s %.0f %.3f\n", image.name, run.program, reported, reported / bps(image, MASKED));
    }
    return 0;
}
