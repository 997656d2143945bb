// What the interpreter's files share: the decoded instruction, the handler
// signature and its result codes, and register, operand and stack access
// with the real-mode segment-limit rules.
#pragma once
#include <cstdint>

#include "cpu.h"
#include "memory.h"

struct Decoded;
// A handler executes one decoded form. The run loop has already moved IP
// past the instruction; the handler returns STEP_OK or one of the codes below.
using Handler = int (*)(CpuState& cpu, const Decoded& d);

// One decoded instruction, as the cache keeps it per linear address.
//
//   offset = disp + (base & base_mask) + (index & index_mask)   (16-bit)
struct Decoded {
    Handler handler = nullptr;
    uint32_t imm = 0;         // immediate (sign-extended where the form says so), or relative target
    uint16_t disp = 0;        // displacement, or the direct offset of A0-A3
    uint16_t imm2 = 0;        // second immediate: far segment, ENTER level
    uint16_t base_mask = 0, index_mask = 0;
    uint8_t base = 0, index = 0;  // registers of the address
    uint8_t length = 0;       // bytes, prefixes included
    uint8_t opcode = 0;       // primary opcode byte (the second byte after 0F)
    uint8_t reg = 0;          // ModR/M reg field, or the register in the opcode's low bits
    uint8_t rm = 0;           // ModR/M rm field: the register when the operand is one
    uint8_t segment = DS;     // segment of the memory operand, overrides applied
    uint8_t flags = 0;        // DECODED_*
    uint32_t generation = 0;  // cache validity
    uint8_t run_count = 0;    // image-store run starting here (see cpu_store_run.h), 0 when none
};

enum : uint8_t {
    DECODED_MEMORY = 1,     // the ModR/M operand is in memory
    DECODED_OPSIZE = 2,     // 66h: 32-bit operands
    DECODED_REP = 4,        // F3
    DECODED_REPNE = 8,      // F2
    DECODED_OVERRIDE = 16,  // a segment override prefix was present
    DECODED_TWO_BYTE = 32,  // the opcode followed 0F
};

// Handler results. Faults restore IP to the instruction's first byte.
enum : int {
    STEP_OK = 0,
    STEP_FAULT = 0x100,     // | vector: a fault (the IP pushed is the instruction's)
    STEP_UNSUPPORTED = 0x200,
    STEP_HALT,
    STEP_STOP_STUB,         // the stop stub: the run returns
    STEP_STOPPED,           // the machine was stopped during the instruction
    STEP_SHADOW,            // no interrupt before the next instruction (STI, MOV SS, POP SS)
    STEP_BRANCH,            // CS:IP was changed: the next instruction is looked up afresh
    STEP_CHARGED,           // the instruction took more guest time than one: see charged_time
    STEP_NATIVE,            // a native handler's stub: the run loop calls the handler
};
// Guest time that the instruction just executed took beyond its own unit
// (the iterations of a repeated string instruction); the run loop takes it
// from the budget when the handler returns STEP_CHARGED or a fault.
extern uint64_t charged_time;
constexpr int fault(int vector) { return STEP_FAULT | vector; }
static_assert((STEP_BRANCH & STEP_FAULT) == 0, "the other results must not look like faults");
constexpr int VECTOR_DIVIDE = 0, VECTOR_BOUND = 5, VECTOR_STACK = 12, VECTOR_GENERAL = 13;

// Decodes the instruction at cs:ip (IP wrapping within the segment). Never fails:
// an invalid encoding decodes to a handler that returns STEP_UNSUPPORTED.
void decode_instruction(uint16_t cs, uint16_t ip, Decoded& d);

// ---- registers ------------------------------------------------------------

template <int S> inline uint32_t get_reg(const CpuState& cpu, uint8_t r) {
    if constexpr (S == 8) return reg8(cpu, r);
    else if constexpr (S == 16) return uint16_t(cpu.regs[r]);
    else return cpu.regs[r];
}
template <int S> inline void set_reg(CpuState& cpu, uint8_t r, uint32_t v) {
    if constexpr (S == 8) set_reg8(cpu, r, uint8_t(v));
    else if constexpr (S == 16) set_reg16(cpu, GeneralRegister(r), uint16_t(v));
    else cpu.regs[r] = v;
}
template <int S> constexpr uint32_t size_mask() { return S == 32 ? 0xFFFFFFFFu : (1u << S) - 1; }
template <int S> constexpr uint32_t sign_bit() { return 1u << (S - 1); }

inline uint32_t segment_base(const CpuState& cpu, uint8_t seg) { return uint32_t(cpu.sregs[seg]) << 4; }
inline uint16_t ip16(const CpuState& cpu) { return uint16_t(cpu.eip); }

// ---- memory operands ------------------------------------------------------

// A word or doubleword access of `bytes` bytes at `offset` runs past the end
// of the segment: exception 13, or 12 through SS. Bytes never fault.
inline int limit_fault(uint8_t seg, uint32_t offset, int bytes) {
    if (offset + uint32_t(bytes) <= 0x10000u) return STEP_OK;
    return fault(seg == SS ? VECTOR_STACK : VECTOR_GENERAL);
}

inline uint16_t effective_offset(const CpuState& cpu, const Decoded& d) {
    return uint16_t(d.disp + (cpu.regs[d.base] & d.base_mask) + (cpu.regs[d.index] & d.index_mask));
}

template <int S> inline uint32_t mem_read(uint32_t linear) {
    if constexpr (S == 8) return mem_read8(linear);
    else if constexpr (S == 16) return mem_read16(linear);
    else return mem_read32(linear);
}
template <int S> inline void mem_write(uint32_t linear, uint32_t v) {
    if constexpr (S == 8) mem_write8(linear, uint8_t(v));
    else if constexpr (S == 16) mem_write16(linear, uint16_t(v));
    else mem_write32(linear, v);
}

// The ModR/M operand, resolved once: a register, or a checked linear address.
struct Operand {
    uint32_t linear;
    uint8_t reg;
    bool is_memory;
};

template <int S> inline int resolve(const CpuState& cpu, const Decoded& d, Operand& op) {
    op.is_memory = d.flags & DECODED_MEMORY;
    op.reg = d.rm;
    op.linear = 0;
    if (!op.is_memory) return STEP_OK;
    uint16_t offset = effective_offset(cpu, d);
    if constexpr (S != 8) {
        if (int f = limit_fault(d.segment, offset, S / 8)) return f;
    }
    op.linear = segment_base(cpu, d.segment) + offset;
    return STEP_OK;
}
template <int S> inline uint32_t read_operand(const CpuState& cpu, const Operand& op) {
    return op.is_memory ? mem_read<S>(op.linear) : get_reg<S>(cpu, op.reg);
}
template <int S> inline void write_operand(CpuState& cpu, const Operand& op, uint32_t v) {
    if (op.is_memory) mem_write<S>(op.linear, v);
    else set_reg<S>(cpu, op.reg, v);
}

// Reads `bytes` (2 or 4) at seg:offset with the limit check; words of a far
// pointer are checked one by one, as the processor reads them.
inline int read_checked16(const CpuState& cpu, uint8_t seg, uint16_t offset, uint16_t& v) {
    if (int f = limit_fault(seg, offset, 2)) return f;
    v = mem_read16(segment_base(cpu, seg) + offset);
    return STEP_OK;
}
inline int read_checked32(const CpuState& cpu, uint8_t seg, uint16_t offset, uint32_t& v) {
    if (int f = limit_fault(seg, offset, 4)) return f;
    v = mem_read32(segment_base(cpu, seg) + offset);
    return STEP_OK;
}

// ---- stack (SS:SP, 16-bit stack pointer) ----------------------------------

inline uint16_t sp16(const CpuState& cpu) { return uint16_t(cpu.regs[ESP]); }
inline uint32_t stack_linear(const CpuState& cpu, uint16_t sp) { return segment_base(cpu, SS) + sp; }

// Whether `count` pushes of `bytes` each fit below SP without one of them
// straddling offset FFFFh.
inline int push_fault(const CpuState& cpu, int count, int bytes) {
    uint16_t sp = sp16(cpu);
    for (int i = 0; i < count; ++i) {
        sp = uint16_t(sp - bytes);
        if (int f = limit_fault(SS, sp, bytes)) return f;
    }
    return STEP_OK;
}
inline int pop_fault(const CpuState& cpu, int count, int bytes) {
    uint16_t sp = sp16(cpu);
    for (int i = 0; i < count; ++i) {
        if (int f = limit_fault(SS, sp, bytes)) return f;
        sp = uint16_t(sp + bytes);
    }
    return STEP_OK;
}
// Unchecked push and pop: the caller has checked with push_fault/pop_fault.
template <int S> inline void push_unchecked(CpuState& cpu, uint32_t v) {
    uint16_t sp = uint16_t(sp16(cpu) - S / 8);
    set_reg16(cpu, ESP, sp);
    mem_write<S>(stack_linear(cpu, sp), v);
}
template <int S> inline uint32_t pop_unchecked(CpuState& cpu) {
    uint16_t sp = sp16(cpu);
    uint32_t v = mem_read<S>(stack_linear(cpu, sp));
    set_reg16(cpu, ESP, uint16_t(sp + S / 8));
    return v;
}
template <int S> inline int push(CpuState& cpu, uint32_t v) {
    if (int f = push_fault(cpu, 1, S / 8)) return f;
    push_unchecked<S>(cpu, v);
    return STEP_OK;
}
template <int S> inline int pop(CpuState& cpu, uint32_t& v) {
    if (int f = pop_fault(cpu, 1, S / 8)) return f;
    v = pop_unchecked<S>(cpu);
    return STEP_OK;
}
// Reads the stack at SP + delta without moving SP.
template <int S> inline int stack_peek(const CpuState& cpu, uint16_t delta, uint32_t& v) {
    uint16_t sp = uint16_t(sp16(cpu) + delta);
    if (int f = limit_fault(SS, sp, S / 8)) return f;
    v = mem_read<S>(stack_linear(cpu, sp));
    return STEP_OK;
}

// ---- flags ----------------------------------------------------------------

constexpr uint32_t ARITH_FLAGS = FLAG_CF | FLAG_PF | FLAG_AF | FLAG_ZF | FLAG_SF | FLAG_OF;

inline uint32_t parity_flag(uint32_t v) { return __builtin_parity(v & 0xFF) ? 0u : uint32_t(FLAG_PF); }
template <int S> inline uint32_t szp_flags(uint32_t r) {
    r &= size_mask<S>();
    return (r == 0 ? uint32_t(FLAG_ZF) : 0u) | ((r & sign_bit<S>()) ? uint32_t(FLAG_SF) : 0u) | parity_flag(r);
}
inline void set_arith_flags(CpuState& cpu, uint32_t flags) { cpu.eflags = (cpu.eflags & ~ARITH_FLAGS) | flags; }
inline bool flag(const CpuState& cpu, uint32_t f) { return cpu.eflags & f; }

// Jcc/SETcc condition n (the low four bits of the opcode).
inline bool condition(const CpuState& cpu, int n) {
    uint32_t f = cpu.eflags;
    bool r;
    switch ((n >> 1) & 7) {
        case 0: r = f & FLAG_OF; break;
        case 1: r = f & FLAG_CF; break;
        case 2: r = f & FLAG_ZF; break;
        case 3: r = f & (FLAG_CF | FLAG_ZF); break;
        case 4: r = f & FLAG_SF; break;
        case 5: r = f & FLAG_PF; break;
        case 6: r = bool(f & FLAG_SF) != bool(f & FLAG_OF); break;
        default: r = (f & FLAG_ZF) || (bool(f & FLAG_SF) != bool(f & FLAG_OF)); break;
    }
    return (n & 1) ? !r : r;
}

// ---- control transfer -----------------------------------------------------

// A near transfer with a 32-bit operand beyond the 64 KB limit is #GP.
inline int jump_near(CpuState& cpu, uint32_t target, bool opsize32) {
    if (opsize32) {
        if (target > 0xFFFF) return fault(VECTOR_GENERAL);
        cpu.eip = target;
    } else {
        cpu.eip = target & 0xFFFF;
    }
    return STEP_BRANCH;
}

// The real-mode interrupt dispatch: FLAGS, CS, IP pushed; IF and TF cleared.
void dispatch_interrupt(CpuState& cpu, uint8_t vector, uint16_t return_ip);
