#pragma once

class PdfConverter;

// The worker process's side of the conversion library. CreatePdfConverter hands each job to a worker process, so
// that a crash, hang or runaway allocation on a hostile page ends that job and not the program. The worker is
// corvandell-worker beside the program's executable, or the file named by VYX_CONVERT_WORKER (read when a
// converter is created).

// The worker's main: reads one job from standard input, converts in this process and reports on standard output.
// Returns the process exit code.
int VYX_RunConvertWorker();

// Makes an allocation that cannot be met end the process with the worker's out-of-memory exit code. Called first
// by VYX_RunConvertWorker.
void VYX_ConvertWorkerSetUp();

// A converter that does the work in the calling process (the worker's own, and for comparisons). Owned by the
// caller.
PdfConverter *CreateInProcessPdfConverter();
