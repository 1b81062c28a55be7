#pragma once
// A GInputStream over a shell::ResponseBodyStream, so the web view pulls a large response body
// piece by piece. A reader thread of the stream's own fills a small bounded buffer ahead of the
// web view, and the stream is pollable, so the web view's small reads on the main thread only copy
// bytes already read: no file read happens on the main thread, and no read waits for a thread hop.

#include <gio/gio.h>

#include <memory>

#include "shell/uri_scheme.h"

namespace shell::gtk {

// A new stream (one reference, owned by the caller) reading from `source`.
GInputStream* new_body_input_stream(std::shared_ptr<ResponseBodyStream> source);

}  // namespace shell::gtk
