#pragma once

class QThreadPool;

// Long work off the GUI thread (a conversion, OCR, PDF creation, hashing a file, an installer) runs on this pool,
// never on Qt's global one: Qt's smooth image scaling and some fills on the GUI thread hand pieces of their work to
// the global pool and wait for them, so a job holding its threads would freeze the window until the job ends.
QThreadPool *jobPool();
