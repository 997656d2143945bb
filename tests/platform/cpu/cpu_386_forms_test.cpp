// The 80386 forms the captured cases do not cover (66h operand size, 0Fh
// two-byte opcodes), as golden rows worked out from the 80386 manual's
// operation sections: registers and flags before, registers and flags after.
#include <gtest/gtest.h>

#include "cpu_test_support.h"

using namespace cpu_test;

namespace {

// Runs short 80386 instruction sequences on the emulated CPU and compares the registers, flags,
// memory and stack they leave with values worked out beforehand. The table rows go through one
// parameterized test, which loads a row's bytes, sets six registers and the flags, runs to a HLT
// and compares. Memory and stack operands, near jumps and the refused 67h prefix have tests of
// their own, since a row has no field for memory, SP or a jump target. The helpers take no machine
// object and work on shared state, so fresh_machine comes first, then the code is loaded and a
// state taken from state_at_code.
struct Registers {
    // Rows fill these by position and what a row leaves out is 0: {0, 2, 0, 1} means EBX=2 and
    // EDX=1. The div row uses this to make EDX:EAX 1:00000000h, which divided by 2 gives
    // 80000000h.
    uint32_t eax = 0, ebx = 0, ecx = 0, edx = 0, esi = 0, edi = 0;
};

// The low 16 bits of EFLAGS. No mask in the table reaches above them, so the upper half is not
// compared.
constexpr uint32_t ALL_FLAGS = 0xFFFF;
// FFFFh without 0810h is F7EFh. It stands alone for shifts by more than one bit, which leave both
// OF and AF undefined. With FLAG_OF put back it leaves out AF only, as xor, test and a shift by
// one bit need.
constexpr uint32_t NOT_OF_AF = ALL_FLAGS & ~uint32_t(FLAG_OF | FLAG_AF);
// A signed multiply sets both flags when the product does not fit the destination: 10000h * 10000h
// leaves EAX=0 and expects them set, while FFFFh * 2 in 16 bits is -1 * 2 = -2, which fits, so
// both must be cleared. The rcr row uses the mask too, because rotates change no other flag.
constexpr uint32_t CF_OF_ONLY = FLAG_CF | FLAG_OF;

// One instruction with the state before and after it. The registers an instruction leaves alone
// must be repeated in the second set, because all six are compared: the shifts by CL have their
// count in ECX on both sides.
struct FormCase {
    const char* name;
    const char* bytes;
    Registers in;
    uint32_t flags_in;
    Registers out;
    // A whole flags value including bit 1, which reads as 1 on the 80386. For FFFFFFFFh + 1 the
    // result 0 sets CF (1), PF (4), AF (10h) and ZF (40h), and with bit 1 that makes 57h.
    uint32_t flags_out;
    // With a mask of 0, as in the div and idiv rows, no flag is compared and flags_out has no
    // effect.
    uint32_t flags_mask;  // the flags the manual defines for the case
};

// clang-format off
const FormCase FORM_CASES[] = {
    // name                   bytes                    eax         ebx         ecx   edx         esi  edi  flags  -> eax         ebx         ecx   edx         esi    edi   flags  mask
    {"mov eax,imm32",         "66 B8 78 56 34 12",     {},                                             0x002, {0x12345678},                                          0x002, ALL_FLAGS},
    {"add eax,imm32 carry",   "66 05 01 00 00 00",     {0xFFFFFFFF},                                   0x002, {0},                                                   0x057, ALL_FLAGS},
    {"add eax,ebx overflow",  "66 01 D8",              {0x7FFFFFFF, 1},                                0x002, {0x80000000, 1},                                       0x896, ALL_FLAGS},
    {"sub eax,ebx borrow",    "66 29 D8",              {0, 1},                                         0x002, {0xFFFFFFFF, 1},                                       0x097, ALL_FLAGS},
    {"add eax,-1 (imm8)",     "66 83 C0 FF",           {1},                                            0x002, {0},                                                   0x057, ALL_FLAGS},
    {"and ebx,imm32",         "66 81 E3 00 FF 00 FF",  {0, 0x12345678},                                0x803, {0, 0x12005600},                                       0x006, ALL_FLAGS},
    {"xor eax,imm32",         "66 35 FF FF FF FF",     {0},                                            0x002, {0xFFFFFFFF},                                          0x086, NOT_OF_AF | FLAG_OF},
    {"test eax,imm32",        "66 A9 00 00 00 80",     {0x80000000},                                   0x002, {0x80000000},                                          0x086, NOT_OF_AF | FLAG_OF},
    {"inc eax keeps CF",      "66 40",                 {0xFFFFFFFF},                                   0x003, {0},                                                   0x057, ALL_FLAGS},
    {"dec eax",               "66 48",                 {0},                                            0x002, {0xFFFFFFFF},                                          0x096, ALL_FLAGS},
    {"neg eax",               "66 F7 D8",              {1},                                            0x002, {0xFFFFFFFF},                                          0x097, ALL_FLAGS},
    {"not eax",               "66 F7 D0",              {0x0F0F0F0F},                                   0x002, {0xF0F0F0F0},                                          0x002, ALL_FLAGS},
    {"xchg eax,ebx",          "66 93",                 {1, 2},                                         0x002, {2, 1},                                                0x002, ALL_FLAGS},
    {"movzx eax,bl",          "66 0F B6 C3",           {0xFFFFFFFF, 0x1280},                           0x002, {0x00000080, 0x1280},                                  0x002, ALL_FLAGS},
    {"movsx eax,bl",          "66 0F BE C3",           {0, 0x80},                                      0x002, {0xFFFFFF80, 0x80},                                    0x002, ALL_FLAGS},
    {"movsx ax,bl",           "0F BE C3",              {0x12345678, 0x80},                             0x002, {0x1234FF80, 0x80},                                    0x002, ALL_FLAGS},
    {"movzx eax,bx",          "66 0F B7 C3",           {0, 0x0001FFFF},                                0x002, {0x0000FFFF, 0x0001FFFF},                              0x002, ALL_FLAGS},
    {"movsx eax,bx",          "66 0F BF C3",           {0, 0x8000},                                    0x002, {0xFFFF8000, 0x8000},                                  0x002, ALL_FLAGS},
    {"shld eax,ebx,4",        "66 0F A4 D8 04",        {0x12345678, 0x9ABCDEF0},                       0x002, {0x23456789, 0x9ABCDEF0},                              0x003, NOT_OF_AF},
    {"shrd eax,ebx,4",        "66 0F AC D8 04",        {0x12345678, 0x9ABCDEF0},                       0x002, {0x01234567, 0x9ABCDEF0},                              0x003, NOT_OF_AF},
    {"shld eax,ebx,cl",       "66 0F A5 D8",           {0x12345678, 0x9ABCDEF0, 8},                    0x002, {0x3456789A, 0x9ABCDEF0, 8},                           0x006, NOT_OF_AF},
    {"shrd ax,bx,1",          "0F AC D8 01",           {0x0001, 0x0001},                               0x002, {0x8000, 0x0001},                                      0x887, NOT_OF_AF | FLAG_OF},
    {"imul eax,ebx",          "66 0F AF C3",           {0x10000, 0x10000},                             0x002, {0, 0x10000},                                          0x803, CF_OF_ONLY},
    {"imul ax,bx",            "0F AF C3",              {0xFFFF, 2},                                    0x803, {0xFFFE, 2},                                           0x002, CF_OF_ONLY},
    {"imul eax,ebx,imm32",    "66 69 C3 10 00 00 00",  {0, 0x10000000},                                0x002, {0, 0x10000000},                                       0x803, CF_OF_ONLY},
    {"imul eax,ebx,imm8",     "66 6B C3 FE",           {0, 3},                                         0x803, {0xFFFFFFFA, 3},                                       0x002, CF_OF_ONLY},
    {"mul ebx",               "66 F7 E3",              {0xFFFFFFFF, 2},                                0x002, {0xFFFFFFFE, 2, 0, 1},                                 0x803, CF_OF_ONLY},
    {"div ebx",               "66 F7 F3",              {0, 2, 0, 1},                                   0x002, {0x80000000, 2, 0, 0},                                 0x002, 0},
    {"idiv ebx",              "66 F7 FB",              {0xFFFFFFF9, 2, 0, 0xFFFFFFFF},                 0x002, {0xFFFFFFFD, 2, 0, 0xFFFFFFFF},                        0x002, 0},
    {"bt eax,ebx",            "66 0F A3 D8",           {0x80000000, 31},                               0x002, {0x80000000, 31},                                      0x003, FLAG_CF},
    {"bts eax,ebx (mod 32)",  "66 0F AB D8",           {0, 33},                                        0x003, {2, 33},                                               0x002, FLAG_CF},
    {"btr eax,ebx",           "66 0F B3 D8",           {0xFFFFFFFF, 0},                                0x002, {0xFFFFFFFE, 0},                                       0x003, FLAG_CF},
    {"btc eax,ebx",           "66 0F BB D8",           {0x10, 4},                                      0x002, {0, 4},                                                0x003, FLAG_CF},
    {"bt eax,imm8",           "66 0F BA E0 1F",        {0x80000000},                                   0x002, {0x80000000},                                          0x003, FLAG_CF},
    {"btc eax,imm8",          "66 0F BA F8 00",        {1},                                            0x002, {0},                                                   0x003, FLAG_CF},
    {"bsf eax,ebx",           "66 0F BC C3",           {0, 0x00010000},                                0x042, {16, 0x00010000},                                      0x002, FLAG_ZF},
    {"bsr eax,ebx",           "66 0F BD C3",           {0, 0x00010001},                                0x002, {16, 0x00010001},                                      0x002, FLAG_ZF},
    {"bsf of zero sets ZF",   "66 0F BC C3",           {7, 0},                                         0x002, {7, 0},                                                0x042, FLAG_ZF},
    {"sete al",               "0F 94 C0",              {0xFFFFFFFF},                                   0x042, {0xFFFFFF01},                                          0x042, ALL_FLAGS},
    {"setl al",               "0F 9C C0",              {0},                                            0x082, {1},                                                   0x082, ALL_FLAGS},
    {"setg al (false)",       "0F 9F C0",              {0xFF},                                         0x0C2, {0},                                                   0x0C2, ALL_FLAGS},
    {"cwde",                  "66 98",                 {0x12348000},                                   0x002, {0xFFFF8000},                                          0x002, ALL_FLAGS},
    {"cdq",                   "66 99",                 {0x80000000},                                   0x002, {0x80000000, 0, 0, 0xFFFFFFFF},                        0x002, ALL_FLAGS},
    {"shl eax,1",             "66 D1 E0",              {0x80000001},                                   0x002, {2},                                                   0x803, ALL_FLAGS & ~uint32_t(FLAG_AF)},
    {"sar eax,4",             "66 C1 F8 04",           {0x80000000},                                   0x002, {0xF8000000},                                          0x086, NOT_OF_AF},
    {"shr eax,cl (31)",       "66 D3 E8",              {0x80000000, 0, 31},                            0x002, {1, 0, 31},                                            0x002, NOT_OF_AF},
    {"rol eax,8",             "66 C1 C0 08",           {0x12345678},                                   0x002, {0x34567812},                                          0x002, FLAG_CF},
    {"rcr eax,1",             "66 D1 D8",              {0x00000002},                                   0x003, {0x80000001},                                          0x802, CF_OF_ONLY},
    {"lea eax,[bx+si+5]",     "66 8D 40 05",           {0xFFFFFFFF, 0x100, 0, 0, 0x20},                0x002, {0x125, 0x100, 0, 0, 0x20},                            0x002, ALL_FLAGS},
    {"mov ax keeps high",     "B8 34 12",              {0xAAAA0000},                                   0x002, {0xAAAA1234},                                          0x002, ALL_FLAGS},
};
// clang-format on

void PrintTo(const FormCase& c, std::ostream* os) { *os << c.name << " (" << c.bytes << ")"; }

// The fixture holds no state; it only ties the row type to the suite name.
class Form386 : public ::testing::TestWithParam<FormCase> {};

TEST_P(Form386, MatchesManual) {
    const FormCase& c = GetParam();
    fresh_machine();
    std::vector<uint8_t> code = hex_bytes(c.bytes);
    // The HLT ends the run, so a row's instruction has to fall through to the byte after it. A row
    // holding a taken jump would not work here.
    code.push_back(0xF4);
    load(CODE_SEGMENT, 0, code);
    CpuState cpu = state_at_code();
    // ESP, EBP and the segment registers stay as state_at_code set them. The lea row therefore
    // uses only BX and SI: 100h + 20h + 5 = 125h, and the zero upper half must replace the FFFFh
    // that EAX held there.
    cpu.regs[EAX] = c.in.eax;
    cpu.regs[EBX] = c.in.ebx;
    cpu.regs[ECX] = c.in.ecx;
    cpu.regs[EDX] = c.in.edx;
    cpu.regs[ESI] = c.in.esi;
    cpu.regs[EDI] = c.in.edi;
    cpu.eflags = c.flags_in;
    // Room for exactly the instruction under test and the HLT; anything that runs on longer uses
    // up the budget and fails the next check.
    RunOutcome outcome = cpu_run(cpu, 2);
    // Stops the case here on failure, since the registers of a run that ended elsewhere would only
    // add misleading mismatches.
    ASSERT_EQ(outcome.result, RunResult::halted) << c.name;
    // EIP stands just past the HLT, which also checks the decoded length: the six bytes of mov
    // eax,imm32 and the HLT must end at 7.
    EXPECT_EQ(cpu.eip, code.size()) << c.name;
    EXPECT_EQ(cpu.regs[EAX], c.out.eax) << c.name;
    EXPECT_EQ(cpu.regs[EBX], c.out.ebx) << c.name;
    EXPECT_EQ(cpu.regs[ECX], c.out.ecx) << c.name;
    EXPECT_EQ(cpu.regs[EDX], c.out.edx) << c.name;
    EXPECT_EQ(cpu.regs[ESI], c.out.esi) << c.name;
    EXPECT_EQ(cpu.regs[EDI], c.out.edi) << c.name;
    // Both sides are masked, so a row may write any value for a flag the manual leaves undefined.
    // The message prints the unmasked flags to help find the wrong bit.
    EXPECT_EQ(cpu.eflags & c.flags_mask, c.flags_out & c.flags_mask) << c.name << std::hex << " flags " << cpu.eflags;
}

// Cases are numbered by their place in the table, so a row inserted in the middle renumbers those
// after it. PrintTo puts the row's name and bytes into the failure output.
INSTANTIATE_TEST_SUITE_P(Golden, Form386, ::testing::ValuesIn(FORM_CASES));

// Forms with memory and stack operands: bytes written and SP moved.
TEST(Form386Memory, DoublewordStoresAndLoads) {
    fresh_machine();
    // mov dword [di+10h],0AABBCCDDh; mov [bx],eax; mov ecx,[bx]; mov dword [di+100h],11223344h;
    // hlt. Immediates are stored low byte first, and the two stores through DI cover the 8-bit and
    // the 16-bit displacement.
    load(CODE_SEGMENT, 0, hex_bytes("66 C7 45 10 DD CC BB AA  66 89 07  66 8B 0F  66 C7 85 00 01 44 33 22 11 F4"));
    CpuState cpu = state_at_code();
    cpu.regs[EDI] = 0x20;
    cpu.regs[EBX] = 0x40;
    cpu.regs[EAX] = 0x87654321;
    // Four moves and the HLT.
    RunOutcome outcome = cpu_run(cpu, 5);
    ASSERT_EQ(outcome.result, RunResult::halted);
    // DI=20h plus the displacement 10h gives 30h; the last store lands at 20h + 100h = 120h in the
    // same way.
    EXPECT_EQ(mem_read32(linear_address(DATA_SEGMENT, 0x30)), 0xAABBCCDDu);
    EXPECT_EQ(mem_read32(linear_address(DATA_SEGMENT, 0x40)), 0x87654321u);
    // ECX was loaded from the doubleword that EAX had just been stored to, so this checks the load
    // separately from the store.
    EXPECT_EQ(cpu.regs[ECX], 0x87654321u);
    EXPECT_EQ(mem_read32(linear_address(DATA_SEGMENT, 0x120)), 0x11223344u);
}

TEST(Form386Memory, DoublewordStackOperations) {
    fresh_machine();
    // push eax; push imm32; pushfd; pop ebx; pop ecx; pop edx; push fs; pop gs
    load(CODE_SEGMENT, 0, hex_bytes("66 50  66 68 78 56 34 12  66 9C  66 5B  66 59  66 5A  0F A0  0F A9 F4"));
    CpuState cpu = state_at_code();
    cpu.regs[EAX] = 0xCAFEBABE;
    // OF and CF with bit 1, a value that can be recognized when pushfd and pop ebx bring it back.
    cpu.eflags = 0x0803;
    cpu.sregs[FS] = 0x1234;
    // Eight stack instructions and the HLT.
    RunOutcome outcome = cpu_run(cpu, 9);
    ASSERT_EQ(outcome.result, RunResult::halted);
    // The pops take the values in reverse order: the flags first, then the immediate, then EAX.
    // The comparison covers all 32 bits, so the upper half of the pushed flags has to be 0.
    EXPECT_EQ(cpu.regs[EBX], 0x0803u);
    EXPECT_EQ(cpu.regs[ECX], 0x12345678u);
    EXPECT_EQ(cpu.regs[EDX], 0xCAFEBABEu);
    EXPECT_EQ(cpu.sregs[GS], 0x1234);
    // Three doublewords and one word go on and come off again. The segment pushes carry no 66h
    // prefix and move SP by 2, so a push and pop of different sizes would show here.
    EXPECT_EQ(cpu.regs[ESP], STACK_TOP);
    // Popping does not erase memory. EAX went to STACK_TOP - 4 and the immediate to STACK_TOP - 8,
    // and the later push of FS writes only the two bytes below STACK_TOP.
    EXPECT_EQ(mem_read32(linear_address(STACK_SEGMENT, STACK_TOP - 8)), 0x12345678u);
}

TEST(Form386Memory, PushadPopadMoveThirtyTwoBytes) {
    fresh_machine();
    load(CODE_SEGMENT, 0, hex_bytes("66 60  66 31 C0  66 61 F4"));  // pushad; xor eax,eax; popad
    CpuState cpu = state_at_code();
    // Each register gets a different value, 11111111h for number 0 up to 88888888h for number 7,
    // so two registers swapped by pushad or popad are noticed. ESP is left out because the pushes
    // need a valid stack.
    for (int r = 0; r < 8; ++r)
        if (r != ESP) cpu.regs[r] = 0x11111111u * uint32_t(r + 1);
    // Must be copied after the loop and before the run, as it is the reference for what popad
    // restores.
    CpuState before = cpu;
    RunOutcome outcome = cpu_run(cpu, 4);
    ASSERT_EQ(outcome.result, RunResult::halted);
    // This includes ESP: popad steps over the stored ESP and ends where pushad began, 32 bytes
    // higher.
    for (int r = 0; r < 8; ++r) EXPECT_EQ(cpu.regs[r], before.regs[r]) << r;
    // pushad stores EAX, ECX, EDX, EBX and then ESP, so ESP is the fifth doubleword, 20 bytes
    // below the old top.
    EXPECT_EQ(mem_read32(linear_address(STACK_SEGMENT, STACK_TOP - 20)), STACK_TOP);  // ESP as it was
}

TEST(Form386Flow, NearConditionalJumps) {
    struct Case {
        const char* bytes;
        uint32_t flags;
        uint16_t ip_after;
    };
    // A target is the instruction's length plus the displacement: 4 + 10h = 14h, 4 - 4 = 0 for jl,
    // and 7 + 20h = 27h for the rel32 form. jl is taken because SF is set and OF is clear.
    const Case cases[] = {
        {"0F 84 10 00", 0x042, 0x0014},      // je rel16, taken
        {"0F 84 10 00", 0x002, 0x0004},      // je rel16, not taken
        {"0F 8C FC FF", 0x082, 0x0000},      // jl rel16 back to itself
        {"66 0F 85 20 00 00 00", 0x002, 0x0027},  // jne rel32, taken
    };
    // A single step is enough and no HLT is needed, since the bytes at the target are never
    // executed.
    for (const Case& c : cases) {
        fresh_machine();
        load(CODE_SEGMENT, 0, hex_bytes(c.bytes));
        CpuState cpu = state_at_code();
        cpu.eflags = c.flags;
        (void)cpu_step(cpu);
        // The expected value is widened to the full EIP, so the backward jump must give 0 and
        // leave nothing in the upper half.
        EXPECT_EQ(cpu.eip, c.ip_after) << c.bytes;
    }
}

TEST(Form386Decoding, AddressSizePrefixIsRefused) {
    fresh_machine();
    load(CODE_SEGMENT, 0, hex_bytes("67 8B 00"));
    CpuState cpu = state_at_code();
    RunOutcome outcome = cpu_run(cpu, 10);
    // The run ends at the prefix itself: the outcome names 67h and not the 8Bh after it, with the
    // IP of the instruction's first byte.
    EXPECT_EQ(outcome.result, RunResult::unsupported_opcode);
    EXPECT_EQ(outcome.opcode, 0x67);
    EXPECT_EQ(outcome.ip, 0);
}

}  // namespace
