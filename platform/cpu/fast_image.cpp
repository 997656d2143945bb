#include "fast_image.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <unordered_map>
#include <vector>

#include "cpu_alu.h"
#include "cpu_cache.h"
#include "cpu_run_state.h"
#include "cpu_handlers.h"
#include "fast_image_native.h"
#include "pic.h"
#include "ports.h"
#include "run_control.h"

namespace {

bool enabled = true;
uint64_t stretches_run = 0;
bool native_on = native_stores_available();

constexpr uint32_t SEGMENT_END = 0x10000;
constexpr uint8_t OPCODE_ROW_STEP = 0x03;  // add r16,r/m16
constexpr uint8_t OPCODE_FAR_RETURN = 0xCB;
constexpr uint8_t MODRM_RM_DI = 5;  // [di+disp]

// The ports an image may write between its stores: the sequencer's and the
// graphics controller's index and data ports, whose writes have no effect
// beyond their registers.
bool port_allowed(uint16_t port) { return port == 0x3C4 || port == 0x3C5 || port == 0x3CE || port == 0x3CF; }

bool is_store(const Decoded& d) {
    if (d.handler != mov_e_i<32> && d.handler != mov_e_i<16> && d.handler != mov_e_i<8>) return false;
    return (d.flags & DECODED_MEMORY) && !(d.flags & DECODED_OVERRIDE) && d.rm == MODRM_RM_DI && d.base == EDI &&
           d.base_mask && !d.index_mask && d.segment == DS;
}

bool is_row_step(const Decoded& d) {
    return d.handler == alu_g_e<16> && d.opcode == OPCODE_ROW_STEP && !(d.flags & DECODED_MEMORY) && d.reg == EDI &&
           d.rm == EBX;
}

// Instructions that touch only registers and flags (or, for OUT, a port
// checked before it runs): they run through the interpreter's own handlers.
bool is_register_only(const Decoded& d) {
    static const Handler modrm_forms[] = {
        mov_g_e<8>, mov_g_e<16>, mov_g_e<32>, mov_e_g<8>, mov_e_g<16>, mov_e_g<32>,
        alu_e_i<8>, alu_e_i<16>, alu_e_i<32>, alu_g_e<8>, alu_g_e<16>, alu_g_e<32>,
        alu_e_g<8>, alu_e_g<16>, alu_e_g<32>, shift_e_i<8>, shift_e_i<16>, shift_e_i<32>,
        shift_e_cl<8>, shift_e_cl<16>, shift_e_cl<32>,
    };
    static const Handler plain_forms[] = {
        mov_r_i<8>, mov_r_i<16>, mov_r_i<32>, inc_dec_r<16>, inc_dec_r<32>, nop, jcc,
        out_dx_acc<8>, out_dx_acc<16>,
    };
    if (std::find(std::begin(plain_forms), std::end(plain_forms), d.handler) != std::end(plain_forms)) return true;
    return !(d.flags & DECODED_MEMORY) &&
           std::find(std::begin(modrm_forms), std::end(modrm_forms), d.handler) != std::end(modrm_forms);
}

bool is_far_return(const Decoded& d) {
    return d.handler == ret_far<16> && d.opcode == OPCODE_FAR_RETURN && d.imm == 0;
}

enum OpKind : uint8_t { OP_STORES, OP_HANDLER };

struct Op {
    OpKind kind;
    uint16_t at, next;            // IP of its first instruction and after its last, from the entry's IP
    uint32_t first = 0, count = 0;  // OP_STORES: its entries in FastImage::stores
    uint32_t instructions = 0;
    uint32_t row_steps = 0;
    uint32_t min_disp = SEGMENT_END, max_end = 0;  // lowest displacement, highest displacement + size
    Decoded decoded{};            // OP_HANDLER
    NativeStores native{};        // OP_STORES: native code, made when first needed
};

struct FastImage {
    uint32_t linear = 0;  // the entry
    uint32_t length = 0;  // code bytes from the entry that the form was made from
    bool usable = false;  // false: not the shape of an image; remembered so it is not tried again
    std::vector<Op> ops;
    std::vector<ImageStore> stores;
};

std::unordered_map<uint32_t, std::unique_ptr<FastImage>> forms;

constexpr uint32_t MAX_INSTRUCTIONS = 0x10000;

// Walks the code from the entry: stores and row steps gather into stretches;
// register-only instructions, OUT and Jcc become single steps; the far
// return ends the walk. Anything else: not an image.
void build(FastImage& form, uint16_t cs, uint16_t entry_ip) {
    uint32_t delta = 0;
    Op* stretch = nullptr;
    for (uint32_t n = 0; n < MAX_INSTRUCTIONS; ++n) {
        const uint32_t ip = entry_ip + delta;
        // Code in the VGA window is fetched through the adapter, whose reads
        // load the latches: only the interpreter fetches it as the processor does.
        const uint32_t first = linear_address(cs, uint16_t(ip)), last = linear_address(cs, uint16_t(ip + 14));
        if ((page_flags[first >> PAGE_SHIFT] | page_flags[last >> PAGE_SHIFT]) & PAGE_VGA) {
            form.length = delta;
            return;
        }
        Decoded d;
        decode_instruction(cs, uint16_t(ip), d);
        if (ip + d.length > SEGMENT_END) {
            form.length = delta;
            return;
        }
        if (is_store(d) || is_row_step(d)) {
            if (!stretch) {
                form.ops.push_back({OP_STORES, uint16_t(delta), uint16_t(delta)});
                stretch = &form.ops.back();
                stretch->first = uint32_t(form.stores.size());
            }
            ImageStore s{};
            if (is_row_step(d)) {
                ++stretch->row_steps;
            } else {
                s.size = d.opcode == 0xC6 ? 1 : (d.flags & DECODED_OPSIZE) ? 4 : 2;
                s.disp = d.disp;
                s.value = d.imm;
                stretch->min_disp = std::min<uint32_t>(stretch->min_disp, d.disp);
                stretch->max_end = std::max<uint32_t>(stretch->max_end, uint32_t(d.disp) + s.size);
            }
            form.stores.push_back(s);
            ++stretch->count;
            ++stretch->instructions;
            delta += d.length;
            stretch->next = uint16_t(delta);
            continue;
        }
        stretch = nullptr;
        const bool far_return = is_far_return(d);
        if (!far_return && !is_register_only(d)) {
            form.length = delta + d.length;  // a write here may make it one
            return;
        }
        Op op{OP_HANDLER, uint16_t(delta), uint16_t(delta + d.length)};
        op.decoded = d;
        op.instructions = 1;
        form.ops.push_back(op);
        delta += d.length;
        if (far_return) {
            form.length = delta;
            form.usable = true;
            return;
        }
    }
}

void mark_code(const FastImage& form) {
    // Every byte the form was made from, so that any write to them drops it.
    memory_mark_code(form.linear, form.length);
}

// The form called last: a program draws one image again and again.
FastImage* last_form = nullptr;

FastImage* form_at(uint32_t linear, uint16_t cs, uint16_t ip) {
    if (last_form && last_form->linear == linear) return last_form;
    auto found = forms.find(linear);
    if (found != forms.end()) return last_form = found->second.get();
    code_cache_hooks_install();
    auto form = std::make_unique<FastImage>();
    form->linear = linear;
    build(*form, cs, ip);
    if (!form->usable) {
        form->ops.clear();
        form->stores.clear();
        // Refused at its first instruction (in the VGA window, or past the
        // segment's end from this IP): nothing to remember or to mark.
        static FastImage refused;
        if (form->length == 0) return &refused;
    }
    mark_code(*form);
    return last_form = forms.emplace(linear, std::move(form)).first->second.get();
}

// ---- a stretch of stores ---------------------------------------------------

void run_portable(const ImageStore* s, uint32_t count, uint8_t* at, uint32_t bx) {
    for (const ImageStore* end = s + count; s != end; ++s) {
        switch (s->size) {
        case 0: at += bx; break;
        case 1: at[s->disp] = uint8_t(s->value); break;
        case 2: std::memcpy(at + s->disp, &s->value, 2); break;
        default: std::memcpy(at + s->disp, &s->value, 4); break;
        }
    }
}

// Into one plane: plane byte b lies at vga_plane_index(b, plane).
void run_portable_plane(const ImageStore* s, uint32_t count, uint8_t* memory, uint32_t offset, uint32_t bx,
                        uint8_t plane) {
    for (const ImageStore* end = s + count; s != end; ++s) {
        if (s->size == 0) {
            offset += bx;
            continue;
        }
        for (uint32_t i = 0; i < s->size; ++i)
            memory[vga_plane_index(offset + s->disp + i, plane)] = uint8_t(s->value >> (8 * i));
    }
}

// Runs a stretch when every one of its stores provably lands where the
// interpreter's would, with no fault; false (nothing done) otherwise.
bool run_stores(CpuState& cpu, FastImage& form, Op& op) {
    const uint32_t di = reg16(cpu, EDI), bx = reg16(cpu, EBX);
    const uint32_t last_row = di + (op.row_steps ? (op.row_steps - 1) * bx : 0);
    if (op.max_end > 0) {
        const uint64_t end = uint64_t(di) + uint64_t(op.row_steps) * bx + op.max_end;
        if (end > SEGMENT_END) return false;  // a store could wrap or straddle the segment's end
        const uint32_t ds = segment_base(cpu, DS);
        const uint32_t low = ds + di + op.min_disp, high = ds + uint32_t(end);
        if (high > MEMORY_SIZE) return false;
        const ImageStore* stores = form.stores.data() + op.first;
        if (memory_range_is_plain(low, high)) {
            uint8_t* at = memory_bytes + ds + di;
            if (native_on && native_stores_linear(op.native, stores, op.count)) op.native.linear(at, bx);
            else run_portable(stores, op.count, at, bx);
        } else {
            VgaDirectStores vga;
            if (low < VGA_WINDOW_START || high > VGA_WINDOW_END || !memory_vga_direct(low, high, vga)) return false;
            const uint32_t offset = ds + di - VGA_WINDOW_START;
            if (vga.kind == VGA_DIRECT_CHAIN4) {
                uint8_t* at = vga.memory + offset;
                if (native_on && native_stores_linear(op.native, stores, op.count)) op.native.linear(at, bx);
                else run_portable(stores, op.count, at, bx);
            } else {
                const uint32_t shift = offset & 3;
                if (native_on && bx % 4 == 0 && native_stores_plane(op.native, stores, op.count, shift))
                    op.native.plane[shift](vga.memory + vga.plane + (offset - shift), bx);
                else run_portable_plane(stores, op.count, vga.memory, offset, bx, vga.plane);
            }
        }
    }
    if (op.row_steps) {
        add_with_flags<16>(cpu, last_row & 0xFFFF, bx, 0);
        set_reg16(cpu, EDI, uint16_t(last_row + bx));
    }
    return true;
}

Op* op_at(FastImage& form, uint32_t delta) {
    auto it = std::lower_bound(form.ops.begin(), form.ops.end(), delta, [](const Op& op, uint32_t d) { return op.at < d; });
    return it != form.ops.end() && it->at == delta ? &*it : nullptr;
}

}  // namespace

FastRun fast_image_run(CpuState& cpu, uint64_t& remaining) {
    if (!enabled || (cpu.eflags & FLAG_TF) || machine_stop_requested() || cpu_runs_nested_too_deep())
        return FastRun::go_on;
    if (pic_interrupt_requested && (cpu.eflags & FLAG_IF)) return FastRun::go_on;  // the interpreter takes it first
    const uint16_t cs = cpu.sregs[CS], entry_ip = ip16(cpu);
    const uint32_t linear = linear_address(cs, entry_ip);
    FastImage* form = form_at(linear, cs, entry_ip);
    if (!form->usable || entry_ip + form->length > SEGMENT_END) return FastRun::go_on;
    cpu.interrupt_shadow = false;  // no interrupt is due: the interpreter clears it at the first instruction
    Op* op = &form->ops.front();
    const far_ptr stop = stop_stub_address();
    for (;;) {
        if (remaining < op->instructions) return FastRun::go_on;
        if (op->kind == OP_STORES) {
            if (!run_stores(cpu, *form, *op)) return FastRun::go_on;
            ++stretches_run;
            remaining -= op->instructions;
            cpu.eip = uint16_t(entry_ip + op->next);
            ++op;
            continue;
        }
        const Decoded& d = op->decoded;
        if ((d.handler == out_dx_acc<8> || d.handler == out_dx_acc<16>) && !port_allowed(reg16(cpu, EDX)))
            return FastRun::go_on;
        const CpuState before = cpu;
        cpu.eip = uint16_t(entry_ip + op->next);
        const int step = d.handler(cpu, d);
        if (step == STEP_STOPPED) {
            --remaining;
            return FastRun::stopped;
        }
        if (step != STEP_OK && step != STEP_BRANCH) {
            cpu = before;  // a fault: the interpreter runs the instruction again and takes it
            return FastRun::go_on;
        }
        --remaining;
        if (step == STEP_BRANCH) {
            if (cpu.sregs[CS] == stop.segment && ip16(cpu) == stop.offset && remaining > 0) return FastRun::returned;
            if (cpu.sregs[CS] != cs) return FastRun::go_on;
            op = op_at(*form, uint16_t(ip16(cpu) - entry_ip));
            if (!op) return FastRun::go_on;
        } else {
            ++op;
        }
        if (pic_interrupt_requested && (cpu.eflags & FLAG_IF)) return FastRun::go_on;
        if (op == form->ops.data() + form->ops.size()) return FastRun::go_on;
    }
}

void fast_image_code_written(uint32_t address) {
    const uint32_t page = (address & ADDRESS_MASK) >> PAGE_SHIFT, before = (page - 1) & (PAGE_COUNT - 1);
    for (auto it = forms.begin(); it != forms.end();) {
        const FastImage& form = *it->second;
        const uint32_t first = form.linear >> PAGE_SHIFT;
        const uint32_t pages = ((form.linear & (PAGE_BYTES - 1)) + form.length - 1) / PAGE_BYTES + 1;
        bool hit = false;
        for (uint32_t i = 0; i < pages && !hit; ++i) {
            const uint32_t p = (first + i) & (PAGE_COUNT - 1);
            hit = p == page || p == before;
        }
        if (hit) {
            if (it->second.get() == last_form) last_form = nullptr;
            it = forms.erase(it);
        }
        else ++it;
    }
}

void fast_image_flush() {
    forms.clear();
    last_form = nullptr;
}

void cpu_set_fast_images(bool on) { enabled = on; }
void cpu_set_fast_image_native(bool on) { native_on = on && native_stores_available(); }
bool cpu_fast_image_native_available() { return native_stores_available(); }
uint64_t cpu_fast_image_stretches_run() { return stretches_run; }
