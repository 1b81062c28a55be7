#pragma once
// The answers of the "omasset" scheme: stored tray images and thumbnails, read-only, cached for a
// year (a content name never changes its content).

#include <functional>
#include <memory>
#include <string_view>

#include "shell/uri_scheme.h"
#include "tray_assets/tray_assets_state.h"

namespace tray_assets {

// The answer to `method` on `path` (the address's path without its query). `store` is null when
// the state is not available. A GET of a stored image streams the file, opened only once the web
// view starts taking it; a HEAD looks the file up and reads no byte of it. `range` is the
// request's "Range" header, if any: one satisfiable byte range is answered 206 with that part.
shell::UriSchemeResponse serve_stored_asset(TrayAssets* store, std::string_view method, std::string_view path,
                                            std::string_view range = {});

// Answers `request` on `workers` (never on the calling thread), or 503 at once when the workers
// refuse more work. `store` is asked for the state on the worker.
void answer_stored_asset(shell::SchemeWorkers& workers, std::function<std::shared_ptr<TrayAssets>()> store,
                         shell::UriSchemeRequest request, shell::UriSchemeResponder responder);

// The process's workers for stored-file answers: a page may ask for thousands at once, and each
// only looks a file up, so two threads and a bounded queue serve them all.
shell::SchemeWorkers& stored_asset_workers();

}  // namespace tray_assets
