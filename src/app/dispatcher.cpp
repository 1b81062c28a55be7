#include "app/dispatcher.h"

#include <algorithm>
#include <array>

#include "app/app_state.h"
#include "app/board_commands.h"
#include "app/command_args.h"
#include "app/main_window.h"
#include "app/monitors.h"
#include "app/page_work.h"
#include "backup_archive/export_commands.h"
#include "backup_archive/export_run.h"
#include "backup_archive/import_commit.h"
#include "backup_archive/import_job.h"
#include "backup_archive/missing_assets.h"
#include "app/quit.h"
#include "app/resize_command.h"
#include "data_backup/data_backup.h"
#include "drop_journal/drop_journal.h"
#include "drop_journal/journal_events.h"
#include "perf_diag/perf_state.h"
#include "perf_diag/quit_timing.h"
#include "tray_assets/asset_commands.h"
#include "tray_assets/asset_drops.h"
#include "tray_assets/asset_queries.h"
#include "tray_assets/asset_thumbs.h"
#include "tray_assets/asset_uploads.h"
#include "tray_assets/raw_ipc_body.h"
#include "tray_assets/store_layout.h"
#include "tray_assets/tray_assets_state.h"
#include "window_guard/dock.h"

namespace app {
namespace {

using shell::AppHandle;
using shell::CommandRequest;
using shell::Json;

// Takes a Result's value, or answers its error and leaves the command.
#define TAKE(expr)                                   \
  __extension__({                                    \
    auto taken_ = (expr);                            \
    if (!taken_.ok()) {                              \
      request.responder.reject(taken_.error());      \
      return;                                        \
    }                                                \
    std::move(taken_).value();                       \
  })


// ---- Inline commands ----

// A window command without arguments that answers its result.
template <base::Result<Json> (*Command)(const AppHandle&)>
void no_argument_window_command(const AppHandle& app, CommandRequest& request) {
  request.responder.settle(Command(app));
}

void resize_ombrelute_command(const AppHandle& app, CommandRequest& request) {
  CommandArgs args(request);
  auto payload = TAKE(args.read("payload", read_resize_payload));
  // Timed from here, whatever the outcome: the payload was refused before anything ran.
  perf_diag::SlowCommandGuard timed("resize_ombrelute");
  request.responder.settle(resize_ombrelute(app, payload));
}

void set_integrated_board_always_on_top_command(const AppHandle& app, CommandRequest& request) {
  CommandArgs args(request);
  bool enabled = TAKE(args.boolean("enabled"));
  request.responder.settle(set_integrated_board_always_on_top(app, enabled));
}

void quit_application_command(const AppHandle& app, CommandRequest& request) {
  quit_app(app, "js");
  request.responder.resolve(nullptr);
}

// A page's answer to the quit's request to store what its editors hold.
void quit_flush_done_command(const AppHandle& app, CommandRequest& request) {
  CommandArgs args(request);
  std::uint64_t token = TAKE(args.u64("token"));
  page_flushed_for_quit(app, request.window_label, token);
  request.responder.resolve(nullptr);
}

void open_main_devtools_command(const AppHandle&, CommandRequest& request) {
  request.responder.reject("devtools is only available in debug builds");
}

void tray_test_fault_command(const AppHandle&, CommandRequest& request) {
  CommandArgs args(request);
  TAKE(args.string("kind"));
  TAKE(args.optional_u64("value"));
  request.responder.reject("unavailable");
}

// ---- Task commands ----

// Where a task command does its work with its module state.
enum class RunOn { task, blocking_pool };

// Runs `work` (which answers a Result<Json>) with the module state `T`, at once in the command's
// task or on the blocking pool.
template <typename T, typename Work>
void with_state(const AppHandle& app, CommandRequest& request, RunOn where, Work work) {
  auto state = app.state<T>();
  if (!state) {
    request.responder.reject("state not managed");
    return;
  }
  if (where == RunOn::task) {
    request.responder.settle(work(*state));
    return;
  }
  app.runtime().spawn_blocking(
      [state, work = std::move(work), responder = request.responder] { responder.settle(work(*state)); });
}

template <typename T, typename Work>
void on_blocking_pool(const AppHandle& app, CommandRequest& request, Work work) {
  with_state<T>(app, request, RunOn::blocking_pool, std::move(work));
}

template <typename T, typename Work>
void in_task(const AppHandle& app, CommandRequest& request, Work work) {
  with_state<T>(app, request, RunOn::task, std::move(work));
}

template <typename T>
base::Result<Json> as_json(base::Result<T> result) {
  if (!result.ok()) return std::move(result).take_error();
  if constexpr (std::is_same_v<T, std::string>) {
    return Json(std::move(result).value());
  } else {
    return data_backup::to_json(result.value());
  }
}

void data_backup_write_command(const AppHandle& app, CommandRequest& request, std::optional<shell::Turns::Turn> turn) {
  CommandArgs args(request);
  auto domain = TAKE(args.string("domain"));
  auto rev = TAKE(args.u64("rev"));
  auto data = TAKE(args.string("data"));
  auto store = app.state<data_backup::DataBackup>();
  if (!store) {
    request.responder.reject("state not managed");
    return;
  }
  auto write = [store, domain = std::move(domain), rev, data = std::move(data), responder = request.responder] {
    responder.settle(as_json(data_backup::data_backup_write(*store, domain, rev, data)));
  };
  if (!turn) {
    app.runtime().spawn_blocking(std::move(write));
    return;
  }
  // The turn ends with the write, on the blocking pool.
  shell::Turns::when_due(std::move(*turn), [app, write = std::move(write)](shell::Turns::Turn turn) mutable {
    app.runtime().spawn_blocking([turn = std::move(turn), write = std::move(write)] { write(); });
  });
}

// Writes of one domain take effect in the order they were dispatched, so the text sent last is the
// one a domain keeps, whichever task gets to the store first: each write takes its turn here, on
// the main thread, then starts its task as every task command does.
void start_data_backup_write(const AppHandle& app, CommandRequest& request) {
  std::optional<shell::Turns::Turn> turn;
  auto store = app.state<data_backup::DataBackup>();
  if (const Json* args = request.json_args(); store && args && args->is_object()) {
    auto domain = args->find("domain");
    if (domain != args->end() && domain->is_string())
      turn = data_backup::take_write_turn(*store, domain->get_ref<const std::string&>());
  }
  app.runtime().spawn([app, turn = std::move(turn), request = std::move(request)]() mutable {
    data_backup_write_command(app, request, std::move(turn));
  });
}

void data_backup_status_command(const AppHandle& app, CommandRequest& request) {
  on_blocking_pool<data_backup::DataBackup>(app, request, [](data_backup::DataBackup& store) {
    return as_json(data_backup::data_backup_status(store));
  });
}

// A snapshot's text can be as large as a body may be, and a page can ask for it many times at once:
// each read waits, without holding a thread, until the answers in progress leave room for what it
// will hold. A read whose page has gone meanwhile (reloaded or closed) is let go unread, so a new
// page never waits behind the reads of the one it replaced.
void data_backup_read_command(const AppHandle& app, CommandRequest& request) {
  CommandArgs args(request);
  auto domain = TAKE(args.string("domain"));
  auto source = TAKE(args.string("source"));
  auto file_name = TAKE(args.string("fileName"));
  auto store = app.state<data_backup::DataBackup>();
  if (!store) {
    request.responder.reject("state not managed");
    return;
  }
  app.runtime().spawn_blocking([app, store, domain, source, file_name, responder = request.responder] {
    if (responder.page_gone()) return;
    auto room = data_backup::data_backup_read_room(*store, domain, source, file_name);
    if (!room.ok()) {
      responder.reject(room.error());
      return;
    }
    app.answer_budget().reserve(
        room.value(),
        [app, store, domain, source, file_name, responder](std::shared_ptr<shell::ByteBudget::Share> share) {
          app.runtime().spawn_blocking([store, domain, source, file_name, responder = responder.holding(std::move(share))] {
            if (responder.page_gone()) return;
            responder.settle(as_json(data_backup::data_backup_read(*store, domain, source, file_name)));
          });
        },
        responder.page());
  });
}

void data_backup_preserve_command(const AppHandle& app, CommandRequest& request) {
  CommandArgs args(request);
  auto domain = TAKE(args.string("domain"));
  auto reason = TAKE(args.string("reason"));
  auto raw = TAKE(args.optional_string("raw"));
  on_blocking_pool<data_backup::DataBackup>(app, request, [domain, reason, raw](data_backup::DataBackup& store) {
    std::optional<std::string_view> raw_view;
    if (raw) raw_view = *raw;
    return as_json(data_backup::data_backup_preserve(store, domain, reason, raw_view));
  });
}

// Another window's page writes its own lines (a relay through the panel's page would be lost
// while that page loads); only the panel's sends are the renderer's heartbeat.
void perf_log_command(const AppHandle& app, CommandRequest& request) {
  auto taken = TAKE(perf_diag::read_perf_log_args(request.json_args()));
  auto state = request.window_label == window_guard::kMainWindowLabel ? app.state<perf_diag::PerfState>() : nullptr;
  request.responder.settle(perf_diag::perf_log(state.get(), taken));
}

using tray_assets::TrayAssets;

// With a drop's batch id: a file new to the store is listed in the drop's batch before it takes
// its name, so that a start after the drop was cut short can find it when no item came to hold it.
// The batch's files are not looked at for removal until the file has its name.
tray_assets::BeforeStoring list_in_batch(const AppHandle& app, const CommandRequest& request,
                                         const std::optional<std::string>& batch_id) {
  if (!batch_id) return {};
  auto from = drop_journal::sender_of(request.window_label, request.responder.page());
  return [app, batch_id = *batch_id, from](const std::string& name) -> base::Result<tray_assets::StoringHold> {
    auto journal = app.state<drop_journal::DropJournal>();
    if (!journal) return base::make_error("journal:state not managed");
    auto listed = drop_journal::drop_journal_batch_stored(*journal, batch_id, name, from);
    if (!listed.ok()) return base::make_error("journal:" + listed.error());
    // The hold keeps the journal alive with it.
    struct Hold {
      std::shared_ptr<drop_journal::DropJournal> journal;
      drop_journal::StoreHold hold;
    };
    return tray_assets::StoringHold(std::make_shared<Hold>(Hold{journal, std::move(listed).value()}));
  };
}

void tray_asset_put_command(const AppHandle& app, CommandRequest& request) {
  in_task<TrayAssets>(app, request, [&request](TrayAssets& store) { return tray_assets::tray_asset_put(store, request); });
}

void tray_asset_upload_begin_command(const AppHandle& app, CommandRequest& request) {
  CommandArgs args(request);
  auto size = TAKE(args.u64("size"));
  auto mime = TAKE(args.string("mime"));
  auto ext = TAKE(args.string("ext"));
  on_blocking_pool<TrayAssets>(app, request, [size, mime, ext](TrayAssets& store) {
    return as_json(tray_assets::begin_upload(store, size, mime, ext));
  });
}

void tray_asset_upload_chunk_command(const AppHandle& app, CommandRequest& request) {
  in_task<TrayAssets>(app, request,
                      [&request](TrayAssets& store) { return tray_assets::tray_asset_upload_chunk(store, request); });
}

// {"uploadId", "batchId"?}: the batch of the drop the file belongs to, when it does.
void tray_asset_upload_finish_command(const AppHandle& app, CommandRequest& request) {
  CommandArgs args(request);
  auto id = TAKE(args.string("uploadId"));
  auto listed = list_in_batch(app, request, TAKE(args.optional_string("batchId")));
  on_blocking_pool<TrayAssets>(app, request, [id, listed](TrayAssets& store) -> base::Result<Json> {
    return tray_assets::to_json(TRY(tray_assets::finish_upload(store, id, listed)));
  });
}

void tray_asset_upload_abort_command(const AppHandle& app, CommandRequest& request) {
  CommandArgs args(request);
  auto id = TAKE(args.string("uploadId"));
  in_task<TrayAssets>(app, request, [id](TrayAssets& store) -> base::Result<Json> {
    tray_assets::abort_upload(store, id);
    return Json(nullptr);
  });
}

// {"token", "mime", "ext", "batchId"?}: stores a file dropped onto the calling window from
// another program, read by the token of its drop, as an upload of its bytes would. A file that
// cannot be read answers "read-failed:<error>"; one the batch cannot list, "journal:<error>".
void tray_asset_store_dropped_command(const AppHandle& app, CommandRequest& request) {
  CommandArgs args(request);
  auto token = TAKE(args.string("token"));
  auto mime = TAKE(args.string("mime"));
  auto ext = TAKE(args.string("ext"));
  auto listed = list_in_batch(app, request, TAKE(args.optional_string("batchId")));
  on_blocking_pool<TrayAssets>(app, request, [app, label = request.window_label, token, mime, ext,
                                              listed](TrayAssets& store) -> base::Result<Json> {
    auto size = app.dropped_file_size(label, token);
    if (!size.ok()) return base::make_error("read-failed:" + size.error());
    auto read = [&](std::uint64_t offset, std::uint64_t length) {
      return app.read_dropped_file(label, token, offset, length);
    };
    return tray_assets::to_json(TRY(tray_assets::store_read_file(store, size.value(), mime, ext, read, listed)));
  });
}

// {"name", "mime"}: makes and stores the thumbnail of a stored image on the store's thumbnail
// threads, so a drop's thumbnails are made side by side; answers whether the image now has one.
void tray_asset_make_thumb_command(const AppHandle& app, CommandRequest& request) {
  CommandArgs args(request);
  auto name = TAKE(args.string("name"));
  auto mime = TAKE(args.string("mime"));
  auto store = app.state<TrayAssets>();
  if (!store) {
    request.responder.reject("state not managed");
    return;
  }
  // The pool belongs to the store and drains its queue before the store's other parts end, so
  // its jobs hold the store by address (a last reference dropped in a pool thread would end it there).
  TrayAssets* assets = store.get();
  auto responder = request.responder;
  bool queued = store->thumbnails.submit([assets, name, mime, responder] {
    auto made = tray_assets::make_stored_thumbnail(*assets, name, mime);
    responder.settle(made.ok() ? base::Result<Json>(Json(made.value())) : base::Result<Json>(base::make_error(made.error())));
  });
  if (!queued) request.responder.reject("busy");
}

void tray_asset_free_space_command(const AppHandle& app, CommandRequest& request) {
  on_blocking_pool<TrayAssets>(app, request, [](TrayAssets& store) -> base::Result<Json> {
    auto free = tray_assets::asset_free_space(store);
    return free ? Json(*free) : Json(nullptr);
  });
}

void tray_asset_verify_command(const AppHandle& app, CommandRequest& request) {
  CommandArgs args(request);
  auto name = TAKE(args.string("name"));
  on_blocking_pool<TrayAssets>(app, request, [name](TrayAssets& store) -> base::Result<Json> {
    return Json(TRY(tray_assets::verify_asset(store, name)));
  });
}

// Runs a change of the drop journal on the blocking pool; once it has succeeded, both windows
// hear of it before the page gets its answer.
template <typename Change>
void change_drop_journal(const AppHandle& app, CommandRequest& request, Change change) {
  on_blocking_pool<drop_journal::DropJournal>(app, request, [app, change = std::move(change)](drop_journal::DropJournal& journal) {
    base::Result<Json> answer = change(journal);
    if (answer.ok()) drop_journal::emit_drop_journal_changed(app);
    return answer;
  });
}

// The page the request came from, as the shell knows it.
drop_journal::Sender sender(const CommandRequest& request) {
  return drop_journal::sender_of(request.window_label, request.responder.page());
}

template <typename T>
base::Result<Json> journal_answer(base::Result<T> result) {
  if (!result.ok()) return std::move(result).take_error();
  if constexpr (std::is_void_v<T>) {
    return Json(nullptr);
  } else {
    return Json(result.value());
  }
}

void drop_journal_batch_begin_command(const AppHandle& app, CommandRequest& request) {
  CommandArgs args(request);
  auto batch = TAKE(args.read("batch", drop_journal::read_batch_rec));
  change_drop_journal(app, request, [batch, from = sender(request)](drop_journal::DropJournal& journal) {
    return journal_answer(drop_journal::drop_journal_batch_begin(journal, batch, from));
  });
}

// {"entry", "storedName"?}: the stored file the entry's item holds, no longer listed in its batch.
void drop_journal_entry_add_command(const AppHandle& app, CommandRequest& request) {
  CommandArgs args(request);
  auto entry = TAKE(args.read("entry", drop_journal::read_entry_rec));
  auto stored = TAKE(args.optional_string("storedName")).value_or("");
  change_drop_journal(app, request, [entry, stored, from = sender(request)](drop_journal::DropJournal& journal) {
    return journal_answer(drop_journal::drop_journal_entry_add(journal, entry, stored, from));
  });
}

// Removes those of `names` that the batch lists as stored ahead of their entries from the store;
// the names it does not list, and every file of live work of another page, are never touched.
base::Result<void> remove_stored_ahead(const AppHandle& app, drop_journal::DropJournal& journal,
                                       const std::string& batch_id, const std::vector<std::string>& names,
                                       const drop_journal::Sender& from) {
  auto store = app.state<TrayAssets>();
  if (!store) return base::make_error("state not managed");
  return drop_journal::remove_batch_stored(journal, batch_id, names, from, [&store](const std::string& name) {
    return tray_assets::remove_dropped_file(*store, name);
  });
}

// {"batchId", "discard"?, "settle"?}: the files of the batch stored ahead of their entries that no
// tray holds, removed from the store before the batch ends; when one cannot be removed the batch
// stays. A settle's end keeps the notice of the drop's files never added, and the panel hears of it.
void drop_journal_batch_end_command(const AppHandle& app, CommandRequest& request) {
  CommandArgs args(request);
  auto batch_id = TAKE(args.string("batchId"));
  const Json* given = request.json_args();
  auto discard = given && given->contains("discard") ? TAKE(args.string_list("discard")) : std::vector<std::string>{};
  bool settle = TAKE(args.boolean_or("settle", false));
  change_drop_journal(app, request, [app, batch_id, discard, settle, from = sender(request)](drop_journal::DropJournal& journal) -> base::Result<Json> {
    if (!discard.empty()) TRY(remove_stored_ahead(app, journal, batch_id, discard, from));
    auto answer = journal_answer(drop_journal::drop_journal_batch_end(journal, batch_id, from, settle));
    if (answer.ok() && settle) drop_journal::emit_drop_journal_notices(app);
    return answer;
  });
}

void drop_journal_cancel_command(const AppHandle& app, CommandRequest& request) {
  CommandArgs args(request);
  auto item_ids = TAKE(args.string_list("itemIds"));
  auto tray_ids = TAKE(args.string_list("trayIds"));
  change_drop_journal(app, request, [item_ids, tray_ids, from = sender(request)](drop_journal::DropJournal& journal) {
    return journal_answer(drop_journal::drop_journal_cancel(journal, item_ids, tray_ids, from));
  });
}

// An import's: refused with "drops running" while a drop of a live page runs; otherwise other pages'
// drops cannot begin until drop_journal_release or until this page has gone.
void drop_journal_cancel_all_command(const AppHandle& app, CommandRequest& request) {
  change_drop_journal(app, request, [from = sender(request)](drop_journal::DropJournal& journal) {
    return journal_answer(drop_journal::drop_journal_cancel_all(journal, from));
  });
}

void drop_journal_release_command(const AppHandle& app, CommandRequest& request) {
  on_blocking_pool<drop_journal::DropJournal>(app, request, [from = sender(request)](drop_journal::DropJournal& journal) {
    drop_journal::drop_journal_release(journal, from);
    return base::Result<Json>(Json(nullptr));
  });
}

}  // namespace

std::string drops_held_by(const AppHandle& app) {
  auto journal = app.state<drop_journal::DropJournal>();
  return journal && drop_journal::drop_journal_import_holds(*journal) ? "import" : "";
}

namespace {

// The records a page load settles: an earlier run's and those of this run whose page has gone.
void drop_journal_claim_command(const AppHandle& app, CommandRequest& request) {
  change_drop_journal(app, request, [app, from = sender(request)](drop_journal::DropJournal& journal) {
    auto claimed = drop_journal::drop_journal_claim(journal, from);
    if (claimed.ok() && claimed.value().value("unreadable", false)) drop_journal::emit_drop_journal_notices(app);
    return claimed;
  });
}

// {"kind", "count"}: what a settle found that the user must hear, kept until the panel shows it.
void drop_journal_notice_add_command(const AppHandle& app, CommandRequest& request) {
  CommandArgs args(request);
  auto kind = TAKE(args.string("kind"));
  // A count past what a drop can plan is told as the most it can.
  auto count = static_cast<std::uint32_t>(std::min<std::uint64_t>(TAKE(args.u64("count")), UINT32_MAX));
  on_blocking_pool<drop_journal::DropJournal>(app, request, [app, kind, count, from = sender(request)](drop_journal::DropJournal& journal) {
    auto answer = journal_answer(drop_journal::drop_journal_notice_add(journal, kind, count, from));
    if (answer.ok()) drop_journal::emit_drop_journal_notices(app);
    return answer;
  });
}

void drop_journal_notices_command(const AppHandle& app, CommandRequest& request) {
  on_blocking_pool<drop_journal::DropJournal>(app, request, [](drop_journal::DropJournal& journal) {
    return base::Result<Json>(drop_journal::notices_json(drop_journal::drop_journal_notices(journal)));
  });
}

// {"noticeIds"}: the notices the panel has shown; answers how many went.
void drop_journal_told_command(const AppHandle& app, CommandRequest& request) {
  CommandArgs args(request);
  auto ids = TAKE(args.string_list("noticeIds"));
  on_blocking_pool<drop_journal::DropJournal>(app, request, [ids, from = sender(request)](drop_journal::DropJournal& journal) {
    return journal_answer(drop_journal::drop_journal_told(journal, ids, from));
  });
}

// This run's id: what a page's start-up work leaves alone.
void program_run_id_command(const AppHandle& app, CommandRequest& request) {
  in_task<ProgramRun>(app, request, [](ProgramRun& run) { return base::Result<Json>(Json(run.id)); });
}

// The asking page's stamp, {"runId", "pageId"}, taken from the request: the page names with it
// the work it keeps in the pages' own storage.
void page_stamp_command(const AppHandle& app, CommandRequest& request) {
  in_task<PageWork>(app, request, [from = sender(request)](PageWork& work) -> base::Result<Json> {
    auto stamp = TRY(work.stamp(from));
    return Json{{"runId", stamp.run_id}, {"pageId", stamp.page_id}};
  });
}

// {"runId", "pageId"}: a stamp (empty ids for work that names no page); answers "live", "settling"
// or "settle", whether the asking page load is to settle that page's work now.
void page_work_claim_command(const AppHandle& app, CommandRequest& request) {
  CommandArgs args(request);
  PageStamp of;
  of.run_id = TAKE(args.string("runId"));
  of.page_id = TAKE(args.string("pageId"));
  in_task<PageWork>(app, request, [of, from = sender(request)](PageWork& work) -> base::Result<Json> {
    return Json(std::string(TRY(work.claim(of, from))));
  });
}

void drop_journal_snapshot_command(const AppHandle& app, CommandRequest& request) {
  on_blocking_pool<drop_journal::DropJournal>(app, request, [](drop_journal::DropJournal& journal) {
    return base::Result<Json>(drop_journal::drop_journal_snapshot(journal));
  });
}

void backup_export_prepare_command(const AppHandle& app, CommandRequest& request) {
  CommandArgs args(request);
  auto listed = TAKE(args.record_list("assets", "ExportAsset"));
  std::vector<backup_archive::ExportAsset> assets;
  assets.reserve(listed.size());
  for (const Json& item : listed) {
    auto asset = backup_archive::read_export_asset(item);
    if (!asset.ok()) {
      request.responder.reject(args.invalid("assets", asset.error()).message);
      return;
    }
    assets.push_back(std::move(asset).value());
  }
  auto data_bytes = TAKE(args.u64("dataBytes"));
  auto file_date = TAKE(args.string("fileDate"));
  on_blocking_pool<backup_archive::BackupJobs>(
      app, request, [assets = std::move(assets), data_bytes, file_date](backup_archive::BackupJobs& jobs) {
        return as_json(backup_archive::backup_export_prepare(jobs, assets, data_bytes, file_date));
      });
}

// Appending a chunk is one copy under the job's lock, so it runs in the command's own task,
// reading the body where it lies.
void backup_export_data_command(const AppHandle& app, CommandRequest& request) {
  auto jobs = app.state<backup_archive::BackupJobs>();
  if (!jobs) {
    request.responder.reject("state not managed");
    return;
  }
  std::string storage;
  auto chunk = TAKE(tray_assets::read_raw_ipc_body(request, storage));
  auto received = backup_archive::backup_export_data(*jobs, chunk, tray_assets::visible_header(request, "x-job"));
  if (!received.ok()) {
    request.responder.reject(received.error());
    return;
  }
  request.responder.resolve(Json(received.value()));
}

// What the export worker needs from the running program.
backup_archive::ExportEnvironment export_environment(const AppHandle& app) {
  auto store = app.state<tray_assets::TrayAssets>();
  file_system::FileSystem& file_system = store ? store->file_system : file_system::real_file_system();
  auto free_space = [&file_system](const std::filesystem::path& folder) {
    return backup_archive::folder_free_space(file_system, folder);
  };
  return backup_archive::ExportEnvironment{store ? store->dir : std::nullopt, backup_archive::export_directory(),
                                           app.context().version, free_space, file_system};
}

void backup_export_start_command(const AppHandle& app, CommandRequest& request) {
  CommandArgs args(request);
  auto id = TAKE(args.string("job"));
  on_blocking_pool<backup_archive::BackupJobs>(app, request, [app, id](backup_archive::BackupJobs& jobs) -> base::Result<Json> {
    auto job = TRY(backup_archive::backup_export_start(jobs, id));
    // The worker is not awaited and nothing cancels it; it always ends the job.
    app.runtime().spawn_blocking(
        [job, environment = export_environment(app)] { backup_archive::export_worker(*job, environment); });
    return Json(nullptr);
  });
}

void backup_export_status_command(const AppHandle& app, CommandRequest& request) {
  CommandArgs args(request);
  auto id = TAKE(args.string("job"));
  on_blocking_pool<backup_archive::BackupJobs>(app, request, [id](backup_archive::BackupJobs& jobs) {
    return backup_archive::backup_export_status(jobs, id);
  });
}

// What the import commands need from the running program: the store's folder and file system,
// and the free-space query of its volume.
struct ImportEnvironment {
  std::optional<std::filesystem::path> assets_dir;
  file_system::FileSystem* file_system;
  backup_archive::FreeSpaceQuery free_space;
};

ImportEnvironment import_environment(const AppHandle& app) {
  auto store = app.state<tray_assets::TrayAssets>();
  file_system::FileSystem* file_system = store ? &store->file_system : &file_system::real_file_system();
  auto free_space = [file_system](const std::filesystem::path& folder) {
    return backup_archive::folder_free_space(*file_system, folder);
  };
  return {store ? store->dir : std::nullopt, file_system, free_space};
}

// A raw body of at most `max` bytes, copied out of the request for the blocking pool. A body sent
// as a JSON array of numbers is measured before any element is read.
base::Result<std::string> capped_raw_body(const CommandRequest& request, std::size_t max, std::string_view too_large) {
  if (const Json* json = request.json_args(); json && json->is_array() && json->size() > max)
    return base::make_error(std::string(too_large));
  std::string storage;
  auto body = TRY(tray_assets::read_raw_ipc_body(request, storage));
  if (body.size() > max) return base::make_error(std::string(too_large));
  return std::string(body);
}

void backup_import_begin_command(const AppHandle& app, CommandRequest& request) {
  CommandArgs args(request);
  auto total = TAKE(args.u64("total"));
  on_blocking_pool<backup_archive::BackupJobs>(
      app, request, [total, environment = import_environment(app)](backup_archive::BackupJobs& jobs) {
        return as_json(backup_archive::backup_import_begin(jobs, environment.assets_dir, total, environment.free_space,
                                                           *environment.file_system));
      });
}

void backup_import_chunk_command(const AppHandle& app, CommandRequest& request) {
  auto body = TAKE(capped_raw_body(request, backup_archive::kMaxImportChunkBytes, "bad-chunk"));
  auto job = tray_assets::visible_header(request, "x-job");
  auto offset = tray_assets::visible_header(request, "x-offset");
  on_blocking_pool<backup_archive::BackupJobs>(
      app, request, [body = std::move(body), job, offset](backup_archive::BackupJobs& jobs) -> base::Result<Json> {
        return Json(TRY(backup_archive::backup_import_chunk(jobs, body, job, offset)));
      });
}

void backup_import_finish_command(const AppHandle& app, CommandRequest& request) {
  CommandArgs args(request);
  auto job = TAKE(args.string("job"));
  on_blocking_pool<backup_archive::BackupJobs>(
      app, request, [job](backup_archive::BackupJobs& jobs) { return backup_archive::backup_import_finish(jobs, job); });
}

void backup_import_local_thumb_command(const AppHandle& app, CommandRequest& request) {
  CommandArgs args(request);
  auto job = TAKE(args.string("job"));
  auto id = TAKE(args.string("id"));
  auto jobs = app.state<backup_archive::BackupJobs>();
  if (!jobs) {
    request.responder.reject("state not managed");
    return;
  }
  // A thumbnail is at most kMaxThumbBytes; room for that much is made before it is read.
  app.answer_budget().reserve(
      backup_archive::kMaxThumbBytes,
      [app, jobs, job, id, responder = request.responder](std::shared_ptr<shell::ByteBudget::Share> share) {
        app.runtime().spawn_blocking([jobs, job, id, responder = responder.holding(std::move(share))] {
          if (responder.page_gone()) return;
          auto bytes = backup_archive::backup_import_local_thumb(*jobs, job, id);
          if (!bytes.ok()) {
            responder.reject(bytes.error());
            return;
          }
          responder.resolve_bytes(std::vector<std::uint8_t>(bytes.value().begin(), bytes.value().end()));
        });
      },
      request.responder.page());
}

void backup_import_put_thumb_command(const AppHandle& app, CommandRequest& request) {
  // A body over the WebP limit is answered as an invalid thumbnail without being read.
  auto body = TAKE(capped_raw_body(request, backup_archive::kMaxThumbBytes + 1, "invalid-thumb"));
  auto job = tray_assets::visible_header(request, "x-job");
  auto id = tray_assets::visible_header(request, "x-asset-id");
  on_blocking_pool<backup_archive::BackupJobs>(
      app, request, [body = std::move(body), job, id](backup_archive::BackupJobs& jobs) -> base::Result<Json> {
        TRY(backup_archive::backup_import_put_thumb(jobs, body, job, id));
        return Json(nullptr);
      });
}

void backup_import_commit_command(const AppHandle& app, CommandRequest& request) {
  CommandArgs args(request);
  auto job = TAKE(args.string("job"));
  auto thumbs = TAKE(args.string_list("thumbs"));
  on_blocking_pool<backup_archive::BackupJobs>(app, request, [job, thumbs](backup_archive::BackupJobs& jobs) -> base::Result<Json> {
    return backup_archive::to_json(TRY(backup_archive::backup_import_commit(jobs, job, thumbs)));
  });
}

void backup_import_cancel_command(const AppHandle& app, CommandRequest& request) {
  CommandArgs args(request);
  auto job = TAKE(args.optional_string("job"));
  on_blocking_pool<backup_archive::BackupJobs>(app, request, [job](backup_archive::BackupJobs& jobs) -> base::Result<Json> {
    backup_archive::backup_import_cancel(jobs, job);
    return Json(nullptr);
  });
}

void backup_missing_assets_command(const AppHandle& app, CommandRequest& request) {
  CommandArgs args(request);
  auto names = TAKE(args.string_list("names"));
  auto dir = tray_assets::tray_assets_dir(app);
  auto environment = import_environment(app);
  app.runtime().spawn_blocking([names, dir, environment, responder = request.responder] {
    if (!dir.ok()) {
      responder.reject(dir.error());
      return;
    }
    Json answer = Json::array();
    for (std::string& name : backup_archive::missing_asset_names(*environment.file_system, dir.value(), names))
      answer.push_back(std::move(name));
    responder.resolve(std::move(answer));
  });
}

#undef TAKE


using CommandFn = void (*)(const AppHandle&, CommandRequest&);

struct CommandEntry {
  std::string_view name;
  CommandMode mode;
  CommandFn run;  // inline: on the main thread; task: in its task
  // A task command that must do something on the main thread first, in the order of dispatch:
  // runs there instead, and starts the task itself.
  CommandFn start = nullptr;
};

constexpr auto I = CommandMode::inline_on_main;
constexpr auto T = CommandMode::task;

constexpr std::array<CommandEntry, 56> kCommands{{
    {"list_monitors", I, no_argument_window_command<list_monitors>},
    {"resize_ombrelute", I, resize_ombrelute_command},
    {"hide_main_window", I, no_argument_window_command<hide_main_window>},
    {"notify_webview_ready", I, no_argument_window_command<notify_webview_ready>},
    {"get_global_cursor_position", I, no_argument_window_command<get_global_cursor_position>},
    {"focus_integrated_board_window", I, no_argument_window_command<focus_integrated_board_window>},
    {"hide_integrated_board_window", I, no_argument_window_command<hide_integrated_board_window>},
    {"minimize_integrated_board_window", I, no_argument_window_command<minimize_integrated_board_window>},
    {"enable_integrated_board_native_shadow", I, no_argument_window_command<enable_integrated_board_native_shadow>},
    {"set_integrated_board_always_on_top", I, set_integrated_board_always_on_top_command},
    {"open_settings_from_integrated_board", I, no_argument_window_command<open_settings_from_integrated_board>},
    {"open_notifications_from_integrated_board", I, no_argument_window_command<open_notifications_from_integrated_board>},
    {"quit_application", I, quit_application_command},
    {"quit_flush_done", I, quit_flush_done_command},
    {"open_main_devtools", I, open_main_devtools_command},
    {"tray_test_fault", I, tray_test_fault_command},
    {"data_backup_write", T, nullptr, start_data_backup_write},
    {"data_backup_status", T, data_backup_status_command},
    {"data_backup_read", T, data_backup_read_command},
    {"data_backup_preserve", T, data_backup_preserve_command},
    {"tray_asset_put", T, tray_asset_put_command},
    {"tray_asset_upload_begin", T, tray_asset_upload_begin_command},
    {"tray_asset_upload_chunk", T, tray_asset_upload_chunk_command},
    {"tray_asset_upload_finish", T, tray_asset_upload_finish_command},
    {"tray_asset_upload_abort", T, tray_asset_upload_abort_command},
    {"tray_asset_store_dropped", T, tray_asset_store_dropped_command},
    {"tray_asset_make_thumb", T, tray_asset_make_thumb_command},
    {"tray_asset_free_space", T, tray_asset_free_space_command},
    {"tray_asset_verify", T, tray_asset_verify_command},
    {"drop_journal_batch_begin", T, drop_journal_batch_begin_command},
    {"drop_journal_entry_add", T, drop_journal_entry_add_command},
    {"drop_journal_batch_end", T, drop_journal_batch_end_command},
    {"drop_journal_cancel", T, drop_journal_cancel_command},
    {"drop_journal_cancel_all", T, drop_journal_cancel_all_command},
    {"drop_journal_snapshot", T, drop_journal_snapshot_command},
    {"drop_journal_claim", T, drop_journal_claim_command},
    {"drop_journal_release", T, drop_journal_release_command},
    {"drop_journal_notice_add", T, drop_journal_notice_add_command},
    {"drop_journal_notices", T, drop_journal_notices_command},
    {"drop_journal_told", T, drop_journal_told_command},
    {"program_run_id", T, program_run_id_command},
    {"page_stamp", T, page_stamp_command},
    {"page_work_claim", T, page_work_claim_command},
    {"backup_export_prepare", T, backup_export_prepare_command},
    {"backup_export_data", T, backup_export_data_command},
    {"backup_export_start", T, backup_export_start_command},
    {"backup_export_status", T, backup_export_status_command},
    {"backup_import_begin", T, backup_import_begin_command},
    {"backup_import_chunk", T, backup_import_chunk_command},
    {"backup_import_finish", T, backup_import_finish_command},
    {"backup_import_local_thumb", T, backup_import_local_thumb_command},
    {"backup_import_put_thumb", T, backup_import_put_thumb_command},
    {"backup_import_commit", T, backup_import_commit_command},
    {"backup_import_cancel", T, backup_import_cancel_command},
    {"backup_missing_assets", T, backup_missing_assets_command},
    {"perf_log", T, perf_log_command},
}};

const CommandEntry* find_command(std::string_view name) {
  if (name.size() < 8 || name.size() > 40) return nullptr;
  for (const auto& entry : kCommands)
    if (entry.name.size() == name.size() && entry.name == name) return &entry;
  return nullptr;
}

}  // namespace

std::optional<CommandMode> command_mode(std::string_view name) {
  const CommandEntry* entry = find_command(name);
  if (!entry) return std::nullopt;
  return entry->mode;
}

bool dispatch_command(const AppHandle& app, CommandRequest& request) {
  const CommandEntry* entry = find_command(request.name);
  if (!entry) return false;
  if (entry->mode == CommandMode::inline_on_main) {
    entry->run(app, request);
    return true;
  }
  if (entry->start) {
    entry->start(app, request);
    return true;
  }
  // The task owns the request from here; nothing waits for it or cancels it.
  app.runtime().spawn([app, run = entry->run, request = std::move(request)]() mutable { run(app, request); });
  return true;
}

}  // namespace app
