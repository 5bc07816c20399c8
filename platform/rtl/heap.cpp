/*
 * Hands out and takes back blocks of the emulated heap, working from HeapOrg, HeapPtr and FreePtr.
 * getMem looks through the free list first and raises HeapPtr only when no area fits; freeMem
 * joins the block with free neighbours and either lowers HeapPtr or lists the area. Blocks carry
 * no size, so the caller must give freeMem the size it asked getMem for. heapReset comes first,
 * and FreePtr must then move to a higher segment before there is room to allocate.
 */
#include "platform/rtl/heap.h"

#include <vector>

namespace platform::rtl {

using pc::FarPtr;
using pc::mem;

namespace {

pc::FarPtr entryAddr(int i) {
    return FarPtr(FreePtr.seg, static_cast<std::uint16_t>(FreePtr.ofs + 8 * i));
}

void setEntry(int i, const FreeRec& r) {
    mem().put(entryAddr(i), r);
}

// take entry i out: the lowest entry moves into its place
void removeEntry(int i) {
    // The order of the list is not kept. Taking out the last entry moves the offset from 0xFFF8 to
    // 0, which means an empty list.
    if (i != 0) setEntry(i, freeListEntry(0));
    FreePtr.ofs = static_cast<std::uint16_t>(FreePtr.ofs + 8);
}

bool addEntry(const FreeRec& r) {
    // the list may fill its whole segment, but never reaches offset 0 again
    if (FreePtr.ofs != 0 && FreePtr.ofs <= 8) return false;
    FreePtr.ofs = static_cast<std::uint16_t>(FreePtr.ofs - 8);
    setEntry(0, r);
    return true;
}

std::uint32_t lin(FarPtr p) {
    return p.linear();
}

} // namespace

void heapReset(FarPtr org) {
    HeapOrg = org.normalized();
    HeapPtr = HeapOrg;
    FreePtr = HeapOrg;
}

int freeListCount() {
    // The mask makes offset 0 count as no entries instead of 8192; offset 0xFFF0 gives 2.
    return static_cast<int>(((0x10000u - FreePtr.ofs) & 0xFFFFu) / 8);
}

FreeRec freeListEntry(int i) {
    return mem().get<FreeRec>(entryAddr(i));
}

std::uint32_t heapLimit() {
    return static_cast<std::uint32_t>(FreePtr.seg) * 16;
}

FarPtr getMem(std::uint32_t size) {
    if (size == 0 || size > MAX_BLOCK) return pc::NIL;
    std::uint32_t n = blockSize(size);
    int count = freeListCount();
    for (int i = 0; i < count; ++i) {
        FreeRec r = freeListEntry(i);
        std::uint32_t avail = lin(r.endPtr) - lin(r.orgPtr);
        if (avail < n) continue;
        FarPtr p = r.orgPtr;
        if (avail == n) {
            removeEntry(i);
        } else {
            // The block is cut from the low end: asking for 20 bytes takes 24, and a 40-byte area
            // keeps its upper 16.
            r.orgPtr = FarPtr::fromLinear(lin(r.orgPtr) + n);
            setEntry(i, r);
        }
        return p;
    }
    if (lin(HeapPtr) + n > heapLimit()) return pc::NIL;
    FarPtr p = HeapPtr;
    HeapPtr = FarPtr::fromLinear(lin(HeapPtr) + n);
    return p;
}

void freeMem(FarPtr p, std::uint32_t size) {
    if (p.isNil() || size == 0) return;
    std::uint32_t n = blockSize(size);
    std::uint32_t start = lin(p), end = start + n;
    // merge with neighbours in the free list
    for (bool merged = true; merged;) {
        merged = false;
        int count = freeListCount();
        for (int i = 0; i < count; ++i) {
            FreeRec r = freeListEntry(i);
            if (lin(r.endPtr) == start) {
                start = lin(r.orgPtr);
            } else if (lin(r.orgPtr) == end) {
                end = lin(r.endPtr);
            } else {
                continue;
            }
            // Removal reshuffles the list and the larger area may now touch another entry, so the
            // search starts over.
            removeEntry(i);
            merged = true;
            break;
        }
    }
    if (end == lin(HeapPtr)) {
        HeapPtr = FarPtr::fromLinear(start);
        return;
    }
    addEntry(FreeRec{FarPtr::fromLinear(start), FarPtr::fromLinear(end)});
}

std::uint32_t maxAvail() {
    std::uint32_t best = heapLimit() > lin(HeapPtr) ? heapLimit() - lin(HeapPtr) : 0;
    int count = freeListCount();
    for (int i = 0; i < count; ++i) {
        FreeRec r = freeListEntry(i);
        std::uint32_t sz = lin(r.endPtr) - lin(r.orgPtr);
        if (sz > best) best = sz;
    }
    return best;
}

// This is a sum over separate areas, so getMem can fail for a size below it; maxAvail gives the
// largest single piece.
std::uint32_t memAvail() {
    std::uint32_t total = heapLimit() > lin(HeapPtr) ? heapLimit() - lin(HeapPtr) : 0;
    int count = freeListCount();
    for (int i = 0; i < count; ++i) {
        FreeRec r = freeListEntry(i);
        total += lin(r.endPtr) - lin(r.orgPtr);
    }
    return total;
}

void mark(FarPtr& p) {
    p = HeapPtr;
}

void release(FarPtr p) {
    std::uint32_t top = lin(p);
    if (top < lin(HeapOrg)) top = lin(HeapOrg);
    std::vector<FreeRec> keep;
    int count = freeListCount();
    // areas at or above the new top go; one that reaches past it ends there
    std::uint32_t newTop = top;
    for (int i = 0; i < count; ++i) {
        FreeRec r = freeListEntry(i);
        if (lin(r.orgPtr) >= top) continue;
        if (lin(r.endPtr) > top) r.endPtr = FarPtr::fromLinear(top);
        // An area that ends at the new top joins the unused room: with top 0x500, one at
        // 0x4C0..0x540 is cut to 0x500 and the heap top becomes 0x4C0.
        if (lin(r.endPtr) == top) {
            newTop = lin(r.orgPtr);
            continue;
        }
        keep.push_back(r);
    }
    FreePtr.ofs = 0;
    HeapPtr = FarPtr::fromLinear(newTop);
    for (const auto& r : keep) addEntry(r);
}

} // namespace platform::rtl
