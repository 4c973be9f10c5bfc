// The work behind the reader commands: post to the worker, wait for its answer at most the wait
// limit, and clean up a render that is given up.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "src/native_reader/worker/reader_worker.h"

namespace zarvo::native_reader {

OpenReply open_native_reader_job(const std::string& path, const std::optional<std::string>& expected_sha256);
RenderReply render_native_reader_job(const Render& request, const ImageOutput& output = {});
// Posts a Close (starting the worker on first use) and returns at once.
void send_reader_close(const std::string& token);

}  // namespace zarvo::native_reader
