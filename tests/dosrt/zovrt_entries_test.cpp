// The NASM blit entries against the C++ entries of host/: what each hands
// the image, and the memory, VGA planes and registers the caller finds after.
#include <gtest/gtest.h>

#include <cstring>

#include "blit_entries.h"
#include "code_generator.h"
#include "cpu.h"
#include "dos.h"
#include "image_builder.h"
#include "machine.h"
#include "runtime_caller.h"
#include "test_machine.h"
#include "vga.h"

namespace {

using ZovrtEntries = RuntimeTest;

// b32 takes pitch, x and y as 32-bit values, b16 and normalized as 16-bit ones; blit and the
// expected values below follow that split.
enum class Entry { b32, b16, normalized };
const char* entry_name(Entry e) { return e == Entry::b32 ? "blit_32" : e == Entry::b16 ? "blit_16" : "blit_normalized"; }

enum class Side { host, runtime };

// One blit through the C++ entry on the machine's registers, or through the
// NASM entry from a copy of them; either way regs ends as the caller finds it.
void blit(Side side, Entry entry, uint16_t runtime, far_ptr destination, far_ptr image, uint32_t pitch, uint32_t x,
          uint32_t y, CpuState& regs) {
    if (side == Side::host) {
        cpu_registers() = regs;
        switch (entry) {
        case Entry::b32: blit_32(destination, image, pitch, x, y); break;
        case Entry::b16: blit_16(destination, image, uint16_t(pitch), uint16_t(x), uint16_t(y)); break;
        case Entry::normalized: blit_normalized(destination, image, uint16_t(pitch), uint16_t(x), uint16_t(y)); break;
        }
        regs = cpu_registers();
        return;
    }
    CallArguments arguments;
    // In the order of the C parameters, lowest address first. blit_32 gets ten words, so SP goes
    // from FF00h to FEECh for the call; the others get seven and go to FEF2h.
    arguments.far_pointer(destination).far_pointer(image);
    if (entry == Entry::b32) arguments.dword(pitch).dword(x).dword(y);
    else arguments.word(uint16_t(pitch)).word(uint16_t(x)).word(uint16_t(y));
    const RuntimeSlot slot = entry == Entry::b32 ? SLOT_BLIT_32 : entry == Entry::b16 ? SLOT_BLIT_16 : SLOT_BLIT_NORMALIZED;
    call_runtime(runtime, slot, arguments, regs);
}

// ---- What the image is handed.

constexpr int PROBE_VECTOR = 0x60;
// Filled by probe_handler and read by the test after blit returns; the test clears both first, so
// a probe that never ran shows as zeros.
CpuState seen;
far_ptr seen_at;
void probe_handler(CpuState& cpu) {
    seen = cpu;
    // The interrupt frame holds the address after the int instruction, not that of the int itself.
    seen_at = MK_FP(frame_cs(cpu), frame_ip(cpu));
}

// Four nops, then the probe: the image is entered at offset 4 of its block.
Bytes probe_block(const Bytes& first_instruction) {
    Bytes code = {0x90, 0x90, 0x90, 0x90};
    code.insert(code.end(), first_instruction.begin(), first_instruction.end());
    // CD and the vector form a two-byte int, which hands the registers to probe_handler. In the
    // planar probes only CX has changed by then, through the mov before it.
    code.insert(code.end(), {0xCD, PROBE_VECTOR});
    return finish_image(code, 1, 1);
}
const Bytes NON_PLANAR_PROBE = probe_block({});
const Bytes PLANAR_PROBE = probe_block({0x8B, 0xCF});         // mov cx,di: the signature
// It shares its first byte with the signature, so an entry that compares only the opcode would
// take it for planar. At x 37 that shows: the linear split gives A002:0005, the planar one
// A000:0025.
const Bytes ALMOST_PLANAR_PROBE = probe_block({0x8B, 0xCE});  // mov cx,si: not the signature

struct HandOverCase {
    Entry entry;
    const Bytes* image;
    far_ptr destination;
    uint32_t pitch, x, y;
    // blit_32 and blit_16 leave the destination's segment as it is. blit_normalized moves whole
    // paragraphs of the position into it, for a linear image: 199 * 320 + 319 = 63999 = F9FFh, so
    // DS is A000h + F9Fh = AF9Fh and DI is Fh.
    uint16_t ds;
    // Planar images count DI in pixels, four to each address, so 64 pixels make a paragraph: 239 *
    // 320 + 319 = 76799 = 1199 * 64 + 63 gives DS A000h + 4AFh and DI 3Fh. The 16-bit entries set
    // only DI and keep 0808h above it; blit_16 at y 205 turns 65600 into 0040h. blit_32 fills EDI,
    // modulo 2^32: pitch and y of 10000h with x 7 leave 7.
    uint32_t edi;  // as the image sees it, upper half included
    // The pitch: all of EBX for blit_32, only BX for the others, so 320 = 140h appears as
    // 04040140h under the caller's upper half.
    uint32_t ebx;
};

const far_ptr VGA = MK_FP(0xA000, 0x0000);
constexpr uint32_t CALLER_EDI = 0x08080808, CALLER_EBX = 0x04040404;  // caller_registers()

// clang-format off
const HandOverCase HAND_OVER_CASES[] = {
    // entry              image                 destination            pitch    x      y      DS      EDI          EBX
    {Entry::b32,        &NON_PLANAR_PROBE,    VGA,                     320,     0,     0,   0xA000, 0x00000000, 320},
    {Entry::b16,        &NON_PLANAR_PROBE,    VGA,                     320,     0,     0,   0xA000, 0x08080000, 0x04040140},
    {Entry::normalized, &NON_PLANAR_PROBE,    VGA,                     320,     0,     0,   0xA000, 0x08080000, 0x04040140},
    {Entry::b32,        &PLANAR_PROBE,        VGA,                     320,     0,     0,   0xA000, 0x00000000, 320},
    {Entry::normalized, &PLANAR_PROBE,        VGA,                     320,     0,     0,   0xA000, 0x08080000, 0x04040140},
    {Entry::b16,        &NON_PLANAR_PROBE,    VGA,                     320,     0,   205,   0xA000, 0x08080040, 0x04040140},
    {Entry::b32,        &NON_PLANAR_PROBE,    VGA,                     320,     0,   205,   0xA000, 65600,      320},
    {Entry::b16,        &NON_PLANAR_PROBE,    MK_FP(0xA000, 0xFFF0),   320,  0x20,     0,   0xA000, 0x08080010, 0x04040140},
    {Entry::b32,        &NON_PLANAR_PROBE,    MK_FP(0xA000, 0xFFF0),   320,  0x20,     0,   0xA000, 0x00010010, 320},
    {Entry::b32,        &NON_PLANAR_PROBE,    VGA,                 0x10000,     7, 0x10000, 0xA000, 7,          0x10000},
    {Entry::b32,        &NON_PLANAR_PROBE,    VGA,                 0x10001,     3,     2,   0xA000, 0x00020005, 0x10001},
    {Entry::normalized, &NON_PLANAR_PROBE,    VGA,                     320,   319,   199,   0xAF9F, 0x0808000F, 0x04040140},
    {Entry::normalized, &PLANAR_PROBE,        VGA,                     320,   319,   239,   0xA4AF, 0x0808003F, 0x04040140},
    {Entry::normalized, &PLANAR_PROBE,        VGA,                     320,     5,     0,   0xA000, 0x08080005, 0x04040140},
    {Entry::normalized, &NON_PLANAR_PROBE,    MK_FP(0xA000, 0x0010),   320,     0,     0,   0xA001, 0x08080000, 0x04040140},
    {Entry::normalized, &NON_PLANAR_PROBE,    VGA,                     320, 65535,     0,   0xAFFF, 0x0808000F, 0x04040140},
    {Entry::normalized, &ALMOST_PLANAR_PROBE, VGA,                     320,    37,     0,   0xA002, 0x08080005, 0x04040140},
    {Entry::normalized, &PLANAR_PROBE,        VGA,                     320,    37,     0,   0xA000, 0x08080025, 0x04040140},
    {Entry::normalized, &NON_PLANAR_PROBE,    MK_FP(0x1000, 0xFFFF), 0xFFFF, 0xFFFF, 0xFFFF, 0x0FFF, 0x0808000F, 0x0404FFFF},
};
// clang-format on

// The worked values, and everything else the image is handed (the other
// general registers, DS, ES, the place it is entered) as the C++ entry hands
// it. BP and SP are the entry's own frame and differ by nature.
TEST_F(ZovrtEntries, HandTheImageWhatTheHostEntriesHandIt) {
    // caller_registers puts 01010101h * (r + 1) in register r; this ties the two constants to that
    // rule, with EDI as register 7 and EBX as register 3.
    static_assert(CALLER_EDI == 0x01010101u * (EDI + 1) && CALLER_EBX == 0x01010101u * (EBX + 1));
    for (const HandOverCase& c : HAND_OVER_CASES) {
        SCOPED_TRACE(testing::Message() << entry_name(c.entry) << " pitch " << c.pitch << " x " << c.x << " y " << c.y
                                        << " destination " << std::hex << c.destination.segment << ":"
                                        << c.destination.offset);
        CpuState seen_by[2];
        far_ptr seen_at_by[2];
        for (Side side : {Side::host, Side::runtime}) {
            // Both sides start from a fresh machine and allocate in the same order, the runtime
            // included even where the host side does not use it. Thus the image lies at the same
            // address and registers that hold addresses can be compared.
            reset_test_machine();
            setvect(PROBE_VECTOR, native_handler_address(probe_handler));
            uint16_t runtime = load_runtime();
            far_ptr block = load_into_far_heap(*c.image);
            seen = {};
            seen_at = {};
            CpuState regs = caller_registers();
            blit(side, c.entry, runtime, c.destination, MK_FP(block.segment, 4), c.pitch, c.x, c.y, regs);
            seen_by[int(side)] = seen;
            seen_at_by[int(side)] = seen_at;
            // Entry at 4 plus two bytes of int is 6; the mov of the planar probes adds two more.
            EXPECT_EQ(seen_at, MK_FP(block.segment, 6 + (c.image == &NON_PLANAR_PROBE ? 0 : 2)));
        }
        const CpuState& host = seen_by[0];
        const CpuState& runtime = seen_by[1];
        EXPECT_EQ(runtime.sregs[DS], c.ds);
        EXPECT_EQ(runtime.regs[EDI], c.edi);
        EXPECT_EQ(runtime.regs[EBX], c.ebx);
        for (GeneralRegister r : {EAX, ECX, EDX, EBX, ESI, EDI}) EXPECT_EQ(runtime.regs[r], host.regs[r]) << "register " << int(r);
        EXPECT_EQ(runtime.sregs[DS], host.sregs[DS]);
        EXPECT_EQ(runtime.sregs[ES], host.sregs[ES]);
        EXPECT_EQ(seen_at_by[1], seen_at_by[0]);
    }
}

// ---- What the caller finds afterwards.

enum class Screen { linear, planar, ram };

// A 13 x 9 icon with transparent holes, in stores of every width.
constexpr uint16_t ICON_WIDTH = 13, ICON_HEIGHT = 9;
Bytes holed_icon() {
    Bytes pixels(ICON_WIDTH * ICON_HEIGHT);
    // Holes at indexes 3, 10, 17 and so on, six coloured pixels between them. A row of 13 is one
    // short of two periods, so the holes move one column to the right from row to row. The colours
    // lie between 1 and 117 and never hit the mask 0.
    for (size_t i = 0; i < pixels.size(); ++i) pixels[i] = i % 7 == 3 ? 0 : uint8_t(1 + i % 251);
    return pixels;
}
Bytes compiled(int16_t plane_mode, int16_t instruction_size) {
    Bytes pixels = holed_icon();
    Bytes image(MAX_IMAGE_SIZE);
    int64_t size = compile_icon(image.data(), pixels.data(), ICON_WIDTH, ICON_HEIGHT, 0, plane_mode, instruction_size);
    image.resize(size_t(size));
    return image;
}
const Bytes LINEAR_ICON = compiled(1, 32);
const Bytes LINEAR_ICON_WORDS = compiled(1, 16);
const Bytes PLANAR_ICON = compiled(4, 32);
const Bytes CLOBBERING = clobbering_image();

struct DrawCase {
    Entry entry;
    const Bytes* image;
    Screen screen;
    // Offset in a segment that draw chooses: the RAM surface or A000h. With 100h, pitch 17, x 3
    // and y 2 the icon starts at 256 + 34 + 3 = 293; a pitch of 17 keeps rows of 13 pixels apart.
    uint16_t destination_offset;
    uint32_t pitch, x, y;
};

// clang-format off
const DrawCase DRAW_CASES[] = {
    {Entry::b32,        &LINEAR_ICON,       Screen::linear, 0,     320,   0,   0},
    {Entry::b16,        &LINEAR_ICON,       Screen::linear, 0,     320, 300, 190},
    {Entry::normalized, &LINEAR_ICON,       Screen::linear, 0,     320, 319, 199},
    {Entry::b16,        &LINEAR_ICON_WORDS, Screen::linear, 0,     320,   0, 205},  // DI wraps to 64
    {Entry::b32,        &LINEAR_ICON_WORDS, Screen::linear, 0,     320,   0, 205},
    {Entry::b32,        &LINEAR_ICON,       Screen::ram,    0x100,  17,   3,   2},
    {Entry::b16,        &LINEAR_ICON,       Screen::ram,    0x100,  17,   3,   2},
    {Entry::normalized, &LINEAR_ICON_WORDS, Screen::ram,    0x10,   40,   5,   7},
    {Entry::b32,        &PLANAR_ICON,       Screen::planar, 0,     320,   7,   2},
    {Entry::b16,        &PLANAR_ICON,       Screen::planar, 0,     320,   3,   1},
    {Entry::normalized, &PLANAR_ICON,       Screen::planar, 0,     320,   5,   0},
    {Entry::normalized, &PLANAR_ICON,       Screen::planar, 0,     320, 311, 230},
    {Entry::b32,        &CLOBBERING,        Screen::linear, 0,     320, 100, 100},
    {Entry::b16,        &CLOBBERING,        Screen::linear, 0,     320, 100, 100},
    {Entry::normalized, &CLOBBERING,        Screen::linear, 0,     320, 100, 100},
};
// clang-format on

struct Outcome {
    CpuState regs;
    Bytes surface;             // the RAM surface
    Bytes planes;              // the four VGA planes, one after the other
    uint8_t sequencer[9];      // index, then the registers
};

void set_screen(Screen screen) {
    if (screen == Screen::ram) return;
    REGS r{};
    r.x.ax = 0x13;
    int86(0x10, &r, &r);
    if (screen == Screen::planar) {
        // Port 3C4h selects the register and 3C5h writes it, so the order matters. The index is 4
        // when the blit starts, and its value afterwards is part of the outcome compared.
        outp(0x3C4, 0x04);  // memory mode: chain-4 off, so each plane is addressed on its own
        outp(0x3C5, 0x06);
    }
}

Outcome draw(const DrawCase& c, Side side) {
    reset_test_machine();
    uint16_t runtime = load_runtime();
    far_ptr image = load_into_far_heap(*c.image);
    far_ptr surface = farmalloc(65536);
    // EEh is 238, above the highest icon colour of 117, so every icon pixel stored in the surface
    // shows, as do stores outside the icon.
    for (uint32_t i = 0; i < 65536; ++i) pokeb(surface.segment, uint16_t(i), 0xEE);
    set_screen(c.screen);
    far_ptr destination = MK_FP(c.screen == Screen::ram ? surface.segment : 0xA000, c.destination_offset);

    Outcome outcome;
    outcome.regs = caller_registers();
    blit(side, c.entry, runtime, destination, image, c.pitch, c.x, c.y, outcome.regs);
    outcome.surface.resize(65536);
    copy_from_guest(outcome.surface.data(), linear_address(surface), 65536);
    outcome.planes.assign(vga.plane_memory, vga.plane_memory + sizeof vga.plane_memory);
    outcome.sequencer[0] = vga.seq_index;
    std::memcpy(outcome.sequencer + 1, vga.seq, sizeof vga.seq);
    return outcome;
}

TEST_F(ZovrtEntries, LeaveMemoryPlanesAndRegistersAsTheHostEntriesDo) {
    for (const DrawCase& c : DRAW_CASES) {
        SCOPED_TRACE(testing::Message() << entry_name(c.entry) << " pitch " << c.pitch << " x " << c.x << " y " << c.y
                                        << " screen " << int(c.screen) << " image of " << c.image->size() << " bytes");
        const Outcome host = draw(c, Side::host);
        const Outcome runtime = draw(c, Side::runtime);
        for (int r = 0; r < 8; ++r) EXPECT_EQ(runtime.regs.regs[r], host.regs.regs[r]) << "register " << r;
        for (int s = 0; s < 6; ++s) EXPECT_EQ(runtime.regs.sregs[s], host.regs.sregs[s]) << "segment register " << s;
        // Equality with the host does not prove that the stack is balanced; this does, since the
        // ten or seven argument words must have been popped again.
        EXPECT_EQ(reg16(runtime.regs, ESP), CALLER_STACK_TOP);
        EXPECT_TRUE(runtime.surface == host.surface) << "the RAM surface differs";
        EXPECT_TRUE(runtime.planes == host.planes) << "the VGA planes differ";
        EXPECT_EQ(0, std::memcmp(runtime.sequencer, host.sequencer, sizeof host.sequencer)) << "the sequencer differs";
        if (c.image != &CLOBBERING) {
            // Two blank results would compare equal, so the host's surface or planes must differ
            // from their fill: EEh in the surface, 0 in the planes. CLOBBERING is not held to
            // this.
            EXPECT_TRUE(host.surface != Bytes(65536, 0xEE) || host.planes != Bytes(host.planes.size(), 0)) << "nothing drawn";
        }
    }
}

}  // namespace
