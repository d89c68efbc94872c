// Editing a record another user may be holding for a moment (the counters'
// row): the edit waits for it as long as the writer turn is waited for.
#pragma once

namespace engine {

class Dataset;

// dataset.edit(), retried while another user holds the record, for at most
// the session's busy limit (the bounded wait of the writer turn) before the
// refusal goes to onEditError as usual. Inside a write transaction nothing
// may wait for the user: the refusal (RecordLocked) is raised to the caller
// without asking onEditError.
void editWaiting(Dataset &dataset);

} // namespace engine
