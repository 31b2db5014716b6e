#pragma once

// Start-up and a document's open fill tens of megabytes of fresh heap, and each first touch of a 4 KiB page is a page
// fault (over ten microseconds where a hypervisor shadows the page tables). These ask the kernel for transparent huge
// pages over the heaps that do that work: one fault per 2 MiB. Where the kernel offers no huge pages, nothing changes.
namespace HugeHeap {

// The main thread's heap: grown at once by `padBytes`, and that range advised. Allocations up to 32 MiB stay on the
// heap (the window's backing store among them), the level the allocator's own threshold reaches after the first
// large blocks anyway. Call first thing in main(); restoreMainPad() gives the allocator its default pad back, so that
// the unused top goes back to the system as before, and frees the block that start-up held over the heap's old end.
void growMain(unsigned long padBytes = 64ul << 20);
void restoreMainPad();

// The calling thread's own arena: its whole reserved heap range is advised (glibc reserves 64 MiB per arena heap and
// commits it as the heap grows). Does nothing for a thread that allocates from the main heap.
void adviseThreadArena();

} // namespace HugeHeap
