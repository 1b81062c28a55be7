#pragma once
// A GInputStream over a shell::ResponseBodyStream, so the web view pulls a large response body
// piece by piece. GIO runs each read of a stream without asynchronous reads of its own on a
// worker thread, so no read happens on the main thread.

#include <gio/gio.h>

#include <memory>

#include "shell/uri_scheme.h"

namespace shell::gtk {

// A new stream (one reference, owned by the caller) reading from `source`.
GInputStream* new_body_input_stream(std::shared_ptr<ResponseBodyStream> source);

}  // namespace shell::gtk
