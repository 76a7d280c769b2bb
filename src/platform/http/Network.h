#pragma once
// Internal: the network thread (libcurl multi interface) and the local-file reader that carry out requests.
#include <memory>

#include "platform/http/RequestState.h"

namespace platform::http::detail {

// Starts a sent request: network URLs on the network thread, local files on the file thread. Any thread.
void Submit(std::shared_ptr<RequestState> state, bool localFile, std::string localPath);
// Stops a running request and frees its transfer. Any thread.
void Cancel(std::shared_ptr<RequestState> state);

void SetTransferLimit(int limit);
int TransferLimit();
int ActiveTransfers();
int QueuedTransfers();

}  // namespace platform::http::detail
