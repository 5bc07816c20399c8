/*
 * Builds the DOS memory arena in emulated memory and resizes blocks in it. buildArena writes a
 * chain of control blocks, then the PSP and an empty environment; it also sets g_top, which
 * resizeBlock uses as the limit of the chain, so it has to run first. writeEnvironment can be
 * called again later, as it rewrites the whole block.
 */
#include "platform/dos/process.h"

#include "platform/pc/layout.h"

namespace platform::dos {

using pc::FarPtr;
using pc::mem;

namespace {
std::uint16_t g_top = 0xA000;

MCB mcbAt(std::uint16_t seg) {
    return mem().get<MCB>(FarPtr(seg, 0));
}
void putMcb(std::uint16_t seg, const MCB& m) {
    mem().put(FarPtr(seg, 0), m);
}

MCB makeMcb(char kind, std::uint16_t owner, std::uint16_t size, const char* name) {
    MCB m{};
    m.kind = static_cast<std::uint8_t>(kind);
    m.owner = owner;
    m.size = size;
    // A name of 8 characters fills the field with no closing NUL; a shorter one is padded by the
    // zeros of m{}.
    for (int i = 0; i < 8 && name[i]; ++i) m.name[i] = name[i];
    return m;
}
} // namespace

std::uint16_t topOfMemory() {
    return g_top;
}
std::uint16_t getPSP() {
    return pc::PSP_SEG;
}

void buildArena(std::uint16_t memoryKB) {
    // A kilobyte is 64 paragraphs: 640 gives A000h. From 1024 on, the product no longer fits in 16
    // bits.
    g_top = static_cast<std::uint16_t>(memoryKB * 64u);
    putMcb(pc::ENV_MCB_SEG, makeMcb('M', pc::PSP_SEG, pc::ENV_PARAGRAPHS, ""));
    putMcb(pc::PROGRAM_MCB_SEG, makeMcb('M', pc::PSP_SEG, pc::PROGRAM_PARAGRAPHS, "TORNELIX"));
    std::uint16_t freeSeg = pc::PSP_SEG + pc::PROGRAM_PARAGRAPHS;
    // The free block's size leaves out the paragraph its own control block takes, hence the 1.
    putMcb(freeSeg, makeMcb('Z', 0, static_cast<std::uint16_t>(g_top - freeSeg - 1), ""));

    auto& m = mem();
    FarPtr psp(pc::PSP_SEG, 0);
    m.fill(psp, 0, 256);
    m.setByte(psp, 0xCD); // INT 20h
    m.setByte(psp.plus(1), 0x20);
    m.setWord(psp.plus(2), g_top);
    m.setWord(psp.plus(0x2C), pc::ENV_SEG);
    m.setByte(psp.plus(0x80), 0);
    m.setByte(psp.plus(0x81), 0x0D);
    writeEnvironment({}, "");
}

Status resizeBlock(std::uint16_t seg, std::uint16_t paragraphs, std::uint16_t& maxParagraphs) {
    std::uint16_t mcbSeg = static_cast<std::uint16_t>(seg - 1);
    MCB own = mcbAt(mcbSeg);
    if (own.kind != 'M' && own.kind != 'Z') return ERR_INVALID_BLOCK;
    // what this block can reach: itself plus a free block right after it
    std::uint32_t reach = own.size;
    std::uint8_t endKind = own.kind;
    std::uint16_t next = static_cast<std::uint16_t>(seg + own.size);
    // Only a block that is not the last has a neighbour, and the test against g_top keeps the read
    // inside the arena.
    if (own.kind == 'M' && next < g_top) {
        MCB nx = mcbAt(next);
        if ((nx.kind == 'M' || nx.kind == 'Z') && nx.owner == 0) {
            reach += 1u + nx.size;
            endKind = nx.kind;
        }
    }
    if (paragraphs > reach) {
        maxParagraphs = static_cast<std::uint16_t>(reach);
        return ERR_NOT_ENOUGH_MEMORY;
    }
    own.size = paragraphs;
    // With nothing left over, this block takes the kind of the last one it swallowed, so a 'Z'
    // still ends the chain.
    if (paragraphs == reach) {
        own.kind = endKind;
    } else {
        // the rest becomes one free block right after this one
        own.kind = 'M';
        // One paragraph goes to the new control block. A block of 100h before a free one of 50h
        // reaches 151h; cut to 120h, it leaves 30h free. A remainder of one paragraph gives a free
        // block of size 0.
        auto restSize = static_cast<std::uint16_t>(reach - paragraphs - 1);
        putMcb(static_cast<std::uint16_t>(seg + paragraphs),
               makeMcb(static_cast<char>(endKind), 0, restSize, ""));
    }
    putMcb(mcbSeg, own);
    return 0;
}

void writeEnvironment(const std::vector<std::string>& entries, std::string_view programPath) {
    auto& m = mem();
    constexpr std::uint32_t cap = static_cast<std::uint32_t>(pc::ENV_PARAGRAPHS) * 16;
    FarPtr env(pc::ENV_SEG, 0);
    m.fill(env, 0, cap);
    std::uint32_t at = 0;
    // room for the closing NUL, the count word and the path
    std::uint32_t tail = 1 + 2 + static_cast<std::uint32_t>(programPath.size()) + 1;
    for (const auto& e : entries) {
        // An entry that does not fit is skipped, and a shorter one after it may still go in. The
        // NUL after each entry comes from the fill above.
        if (at + e.size() + 1 + tail > cap) continue; // whole entries only
        m.write(env.plus(at), e.data(), e.size());
        at += static_cast<std::uint32_t>(e.size()) + 1;
    }
    if (at == 0) at = 1; // an empty block is still two NULs
    m.setByte(env.plus(at), 0);
    ++at;
    m.setWord(env.plus(at), 1);
    at += 2;
    m.write(env.plus(at), programPath.data(), programPath.size());
    m.setByte(env.plus(at + static_cast<std::uint32_t>(programPath.size())), 0);
}

} // namespace platform::dos
