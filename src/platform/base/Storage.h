#pragma once
// Files that must outlive the run. On the desktop a file written and synced is kept already; in
// the browser the file system lives in memory and the browser's storage (IndexedDB) gets a copy
// only when asked, so whoever finishes writing such a file (preferences, a sound pack) calls
// Persist.
namespace zv::Storage {

// Starts copying the files to lasting storage (the browser build; nothing on the desktop).
// Calls while a copy runs are folded into one more copy after it.
void Persist();
// Persist calls so far (tests).
int PersistRequests();

}  // namespace zv::Storage
