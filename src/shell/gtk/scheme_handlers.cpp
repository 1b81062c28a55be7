#include "shell/gtk/scheme_handlers.h"

#include <libsoup/soup.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string_view>
#include <utility>

#include "shell/gtk/body_reader.h"
#include "shell/gtk/body_stream.h"
#include "shell/gtk/navigation_policy.h"
#include "shell/json.h"
#include "shell/origins.h"
#include "shell/page_bridge.h"
#include "shell/runtime.h"

namespace shell::gtk {

namespace {

using Headers = std::vector<std::pair<std::string, std::string>>;
using Bytes = std::vector<std::uint8_t>;

// ---- Answers -------------------------------------------------------------------------------

// A response body: bytes or text in memory, or a stream read while the web view takes it.
struct Body {
  Bytes bytes;
  std::shared_ptr<ResponseBodyStream> stream = nullptr;
  std::uint64_t stream_length = 0;
  std::string text = {};  // used instead of `bytes` when not empty: an answer's JSON, not copied again
  // Kept until the web view has taken the bytes (an answer's share of the answer budget).
  std::shared_ptr<void> held = nullptr;
  // The page a stream is for: one still waiting for a slot when its page goes is not opened.
  std::shared_ptr<const PageLife> page = nullptr;
};

GInputStream* memory_stream_of(Body body, gint64& length) {
  auto* kept = new Body{std::move(body.bytes), nullptr, 0, std::move(body.text), std::move(body.held)};
  const void* data = kept->text.empty() ? static_cast<const void*>(kept->bytes.data()) : kept->text.data();
  gsize size = kept->text.empty() ? kept->bytes.size() : kept->text.size();
  length = static_cast<gint64>(size);
  GBytes* bytes = g_bytes_new_with_free_func(data, size, [](gpointer data) { delete static_cast<Body*>(data); }, kept);
  GInputStream* stream = g_memory_input_stream_new_from_bytes(bytes);
  g_bytes_unref(bytes);
  return stream;
}

// Finishes `request` with `stream` (main thread), taking over the stream's reference and dropping
// the request's reference taken when it arrived.
void finish_with_stream(WebKitURISchemeRequest* request, int status, const Headers& headers, GInputStream* stream,
                        gint64 length) {
  WebKitURISchemeResponse* response = webkit_uri_scheme_response_new(stream, length);
  webkit_uri_scheme_response_set_status(response, static_cast<guint>(status), nullptr);
  // Once the headers are set, fetch reads the content type from them; a navigation still takes
  // the response's own content type and otherwise guesses from the address, which fails for a
  // page route without an extension ("/integrated-board"). Both are set.
  SoupMessageHeaders* soup_headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  for (const auto& [name, value] : headers) {
    soup_message_headers_append(soup_headers, name.c_str(), value.c_str());
    if (g_ascii_strcasecmp(name.c_str(), "Content-Type") == 0) {
      webkit_uri_scheme_response_set_content_type(response, value.c_str());
    }
  }
  webkit_uri_scheme_response_set_http_headers(response, soup_headers);
  webkit_uri_scheme_request_finish_with_response(request, response);
  g_object_unref(response);
  g_object_unref(stream);
  g_object_unref(request);
}

// The pile of a web view's page (see `PagePile`), kept with the view. Its ping is a script that
// does nothing: the page's process runs it only after dealing with everything sent before it.
std::shared_ptr<PagePile> page_pile_of(WebKitWebView* view) {
  if (!view) return nullptr;
  static constexpr const char* kKey = "ombrelute-page-pile";
  if (auto* kept = static_cast<std::shared_ptr<PagePile>*>(g_object_get_data(G_OBJECT(view), kKey))) return *kept;
  struct ViewRef {
    GWeakRef ref;
    explicit ViewRef(WebKitWebView* view) { g_weak_ref_init(&ref, view); }
    ~ViewRef() { g_weak_ref_clear(&ref); }
  };
  auto view_ref = std::make_shared<ViewRef>(view);
  auto pile = std::make_shared<PagePile>([view_ref](std::function<void()> answered) {
    auto* view = static_cast<WebKitWebView*>(g_weak_ref_get(&view_ref->ref));
    if (!view) {
      answered();  // nothing of a page that is gone waits any more
      return;
    }
    webkit_web_view_evaluate_javascript(
        view, "0", 1, nullptr, nullptr, nullptr,
        [](GObject* source, GAsyncResult* result, gpointer data) {
          std::unique_ptr<std::function<void()>> answered(static_cast<std::function<void()>*>(data));
          GError* error = nullptr;
          if (JSCValue* value = webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(source), result, &error)) {
            g_object_unref(value);
          }
          if (error) g_error_free(error);  // a page that went away answers too
          (*answered)();
        },
        new std::function<void()>(std::move(answered)));
    g_object_unref(view);
  });
  g_object_set_data_full(G_OBJECT(view), kKey, new std::shared_ptr<PagePile>(pile),
                         [](gpointer data) { delete static_cast<std::shared_ptr<PagePile>*>(data); });
  return pile;
}

// Finishes `request` (main thread). A streamed body waits for a free stream slot first; the one
// that has waited longest in a full queue, or one no reader can serve, is answered 503 instead.
void finish(WebKitURISchemeRequest* request, int status, const Headers& headers, Body body) {
  if (body.stream) {
    auto length = static_cast<gint64>(body.stream_length);
    body_streams()->admit(
        std::move(body.stream), body.stream_length, page_pile_of(webkit_uri_scheme_request_get_web_view(request)),
        std::move(body.page),
        [request, status, headers, length](GInputStream* stream) {
          finish_with_stream(request, status, headers, stream, length);
        },
        [request, headers] {
          Headers refused{{"Content-Type", "text/plain"}, {"X-Content-Type-Options", "nosniff"}};
          for (const auto& header : headers)
            if (g_ascii_strncasecmp(header.first.c_str(), "Access-Control-", 15) == 0) refused.push_back(header);
          gint64 none = 0;
          GInputStream* empty = memory_stream_of(Body{}, none);
          finish_with_stream(request, 503, refused, empty, none);
        });
    return;
  }
  gint64 length = 0;
  GInputStream* stream = memory_stream_of(std::move(body), length);
  finish_with_stream(request, status, headers, stream, length);
}

// Finishes `request` from any thread: at once on the main thread, posted otherwise. When the loop
// has ended nobody waits for the answer any more, and the request is left as it is.
void finish_anywhere(const std::shared_ptr<Shell>& shell, WebKitURISchemeRequest* request, int status, Headers headers,
                     Body body) {
  if (shell->main_thread.is_current()) {
    finish(request, status, headers, std::move(body));
    return;
  }
  shell->main_thread.post([request, status, headers = std::move(headers), body = std::move(body)]() mutable {
    finish(request, status, headers, std::move(body));
  });
}

Bytes bytes_of(std::string_view text) { return Bytes(text.begin(), text.end()); }

// The cross-origin headers every command answer needs, errors included: our pages live at
// app://localhost and call ipc://localhost.
Headers command_headers(std::string content_type) {
  return {{"Content-Type", std::move(content_type)},
          {"Access-Control-Allow-Origin", std::string(kPageOrigin)},
          {"Access-Control-Expose-Headers", "Content-Type"}};
}

// Written out on the answering thread; the text itself becomes the response, so a large answer
// lives once as its JSON value and then once as its text.
void answer_command(const std::shared_ptr<Shell>& shell, WebKitURISchemeRequest* request, Answer answer) {
  switch (answer.kind) {
    case Answer::Kind::json: {
      Body body;
      body.text = to_json_text(answer.json);
      answer.json = nullptr;
      body.held = std::move(answer.held);
      finish_anywhere(shell, request, 200, command_headers("application/json"), std::move(body));
      break;
    }
    case Answer::Kind::bytes: {
      Body body;
      body.bytes = std::move(answer.bytes);
      body.held = std::move(answer.held);
      finish_anywhere(shell, request, 200, command_headers("application/octet-stream"), std::move(body));
      break;
    }
    case Answer::Kind::error:
      // A real status with the text in the body: finishing with an error would leave the page with
      // a bare "Load failed" instead of the command's own words.
      finish_anywhere(shell, request, 400, command_headers("application/json"),
                      {bytes_of(to_json_text(Json(answer.error)))});
      break;
  }
}

// A request that is not ours gets no cross-origin header, so the calling page cannot even read
// the refusal.
void refuse(WebKitURISchemeRequest* request, const std::string& why) {
  finish(request, 403, {{"Content-Type", "application/json"}}, {bytes_of(to_json_text(Json(why)))});
}

// ---- Requests ------------------------------------------------------------------------------

Headers headers_of(WebKitURISchemeRequest* request) {
  Headers headers;
  SoupMessageHeaders* soup_headers = webkit_uri_scheme_request_get_http_headers(request);
  if (!soup_headers) return headers;
  soup_message_headers_foreach(
      soup_headers,
      [](const char* name, const char* value, gpointer data) {
        static_cast<Headers*>(data)->emplace_back(name, value);
      },
      &headers);
  return headers;
}

std::string header_value(WebKitURISchemeRequest* request, const char* name) {
  SoupMessageHeaders* soup_headers = webkit_uri_scheme_request_get_http_headers(request);
  const char* value = soup_headers ? soup_message_headers_get_one(soup_headers, name) : nullptr;
  return value ? value : "";
}

std::string method_of(WebKitURISchemeRequest* request) {
  const char* method = webkit_uri_scheme_request_get_http_method(request);
  return method ? method : "GET";
}

// The path of an address as it was sent (still percent-encoded), without query or fragment;
// empty when the address is not of `origin`.
std::optional<std::string> path_under(std::string_view uri, std::string_view origin) {
  if (uri.substr(0, origin.size()) != origin) return std::nullopt;
  std::string_view rest = uri.substr(origin.size());
  if (!rest.empty() && rest.front() != '/' && rest.front() != '?' && rest.front() != '#') return std::nullopt;
  return std::string(rest.substr(0, rest.find_first_of("?#")));
}

// The address's path for a custom scheme, whatever its host.
std::string path_of(std::string_view uri) {
  auto scheme_end = uri.find("://");
  std::string_view rest = scheme_end == std::string_view::npos ? uri : uri.substr(scheme_end + 3);
  auto slash = rest.find('/');
  if (slash == std::string_view::npos) return "/";
  rest = rest.substr(slash);
  return std::string(rest.substr(0, rest.find_first_of("?#")));
}

// The body length the request declares, if it declares one that reads as a number.
std::optional<std::size_t> declared_length(WebKitURISchemeRequest* request) {
  std::string declared = header_value(request, "Content-Length");
  if (declared.empty() || declared.front() < '0' || declared.front() > '9') return std::nullopt;
  char* end = nullptr;
  errno = 0;
  unsigned long long length = std::strtoull(declared.c_str(), &end, 10);
  if (!end || *end != '\0') return std::nullopt;
  if (errno == ERANGE || length > SIZE_MAX) return SIZE_MAX;
  return static_cast<std::size_t>(length);
}

// Reads the request's whole body, up to `limit` bytes: a declared length beyond the limit is
// refused before anything is read, a longer body as soon as it passes the limit.
void read_body(WebKitURISchemeRequest* request, std::size_t limit, std::string too_large,
               std::function<void(base::Result<Bytes>)> done) {
  if (auto declared = declared_length(request); declared && *declared > limit) {
    done(base::make_error(std::move(too_large)));
    return;
  }
  GInputStream* stream = webkit_uri_scheme_request_get_http_body(request);
  if (!stream) {
    done(Bytes{});
    return;
  }
  read_stream(stream, limit, std::move(too_large), std::move(done));
  g_object_unref(stream);
}

}  // namespace

std::string command_name_of(std::string_view path) {
  std::string encoded(path.empty() ? path : path.substr(1));
  // Fails for a broken escape and for an escaped NUL; the name is then the text as sent.
  char* decoded = g_uri_unescape_string(encoded.c_str(), nullptr);
  if (!decoded) return encoded;
  std::string name(decoded);
  g_free(decoded);
  return name;
}

namespace {


// ---- app:// ---------------------------------------------------------------------------------

// Page files are decompressed anew for every request (the interface font alone is about 2 MB),
// and a page can ask for them as often as it likes: that work runs on two threads of its own,
// never on the main thread. Never destroyed, so the process's end does not wait on it.
ThreadPool& page_workers() {
  static auto* pool = new ThreadPool(1, 2);
  return *pool;
}

void on_page_request(WebKitURISchemeRequest* request, gpointer data) {
  auto& shell = *static_cast<std::shared_ptr<Shell>*>(data);
  g_object_ref(request);
  auto path = path_under(webkit_uri_scheme_request_get_uri(request), kPageOrigin);
  if (!path || !shell->host) {
    finish(request, 404, {{"Content-Type", "text/plain"}}, {});
    return;
  }
  std::weak_ptr<Shell> weak_shell = shell;
  page_workers().submit([weak_shell, request, page_request = PageRequest{method_of(request), *path}] {
    auto live = weak_shell.lock();
    if (!live || !live->host) return;  // the loop has ended: nobody waits for the page
    PageResponse response = live->host->on_page(page_request);
    if (page_request.method == "HEAD") response.body.clear();
    finish_anywhere(live, request, response.status, std::move(response.headers), {std::move(response.body)});
  });
}

// ---- ipc:// ---------------------------------------------------------------------------------

// A command request's body: WebKit's stream, read straight through on a body-reader thread. WebKit
// made the stream on the main thread, and lets it go there.
class StreamBody : public RequestBody {
 public:
  StreamBody(std::shared_ptr<Shell> shell, GInputStream* stream, std::optional<std::size_t> declared)
      : shell_(std::move(shell)), stream_(stream), declared_(declared) {}
  ~StreamBody() override {
    if (stream_) shell_->main_thread.post([stream = stream_] { g_object_unref(stream); });
  }
  StreamBody(const StreamBody&) = delete;
  StreamBody& operator=(const StreamBody&) = delete;

  std::optional<std::size_t> declared_length() const override { return declared_; }

  base::Result<Bytes> read(std::size_t limit, const std::string& too_large, ByteBudget::Share& share,
                           const std::string& busy) override {
    if (!stream_) return Bytes{};
    return read_stream_here(stream_, limit, too_large, share, busy);
  }

 private:
  std::shared_ptr<Shell> shell_;
  GInputStream* stream_;
  std::optional<std::size_t> declared_;
};

void on_command_request(WebKitURISchemeRequest* request, gpointer data) {
  const auto& shell = *static_cast<std::shared_ptr<Shell>*>(data);
  g_object_ref(request);
  // Only our own windows' pages of our own origin may run commands; nothing else reaches the host.
  auto label = shell->label_of(webkit_uri_scheme_request_get_web_view(request));
  if (!label || !shell->host) {
    refuse(request, "commands are accepted only from the program's own windows");
    return;
  }
  if (header_value(request, "Origin") != kPageOrigin) {
    refuse(request, "commands are accepted only from the program's own pages");
    return;
  }
  std::string method = method_of(request);
  if (method == "OPTIONS") {
    Headers headers = command_headers("text/plain");
    headers.emplace_back("Access-Control-Allow-Methods", "POST, GET, OPTIONS");
    headers.emplace_back("Access-Control-Allow-Headers", "*");
    finish(request, 204, headers, {});
    return;
  }
  // Only the bridge of our pages' top frames knows the page's key; a frame of our origin without it
  // (a srcdoc or blank frame inherits the origin) reaches no command.
  auto key = shell->command_key_of(webkit_uri_scheme_request_get_web_view(request));
  if (!key || header_value(request, kCommandKeyHeader) != *key) {
    refuse(request, "commands are accepted only from the program's own pages");
    return;
  }
  auto path = path_under(webkit_uri_scheme_request_get_uri(request), kCommandOrigin);
  std::weak_ptr<Shell> weak_shell = shell;
  Responder responder(
      [weak_shell, request](Answer answer) {
        if (auto live = weak_shell.lock()) answer_command(live, request, std::move(answer));
      },
      shell->command_page_of(webkit_uri_scheme_request_get_web_view(request), header_value(request, kDocumentHeader)));
  shell->host->on_ipc(*label, command_name_of(path.value_or("")), headers_of(request),
                      std::make_unique<StreamBody>(shell, webkit_uri_scheme_request_get_http_body(request),
                                                   declared_length(request)),
                      std::move(responder));
}

// ---- custom schemes --------------------------------------------------------------------------

struct CustomScheme {
  std::shared_ptr<Shell> shell;
  std::string name;
};

void on_custom_request(WebKitURISchemeRequest* request, gpointer data) {
  const auto& scheme = *static_cast<CustomScheme*>(data);
  auto shell = scheme.shell;
  g_object_ref(request);
  if (!shell->host) {
    finish(request, 404, {{"Content-Type", "text/plain"}}, {});
    return;
  }
  UriSchemeRequest scheme_request;
  scheme_request.window_label = shell->label_of(webkit_uri_scheme_request_get_web_view(request)).value_or("");
  scheme_request.page = shell->page_of(webkit_uri_scheme_request_get_web_view(request));
  scheme_request.method = method_of(request);
  scheme_request.uri = webkit_uri_scheme_request_get_uri(request);
  scheme_request.path = path_of(scheme_request.uri);
  scheme_request.headers = headers_of(request);
  read_body(request, kCommandBodyLimit, body_too_large_error(scheme.name, kCommandBodyLimit),
            [shell, request, scheme_name = scheme.name,
             scheme_request = std::move(scheme_request)](base::Result<Bytes> body) mutable {
    if (!body.ok()) {
      finish_anywhere(shell, request, 400, {{"Content-Type", "text/plain"}}, {bytes_of(body.error())});
      return;
    }
    scheme_request.body = std::move(body).value();
    std::weak_ptr<Shell> weak_shell = shell;
    UriSchemeResponder responder([weak_shell, request, page = scheme_request.page](UriSchemeResponse response) {
      // Our pages may fetch these addresses as well as show them; without this header a fetch from
      // app://localhost could not read the answer.
      bool has_origin_header = std::any_of(response.headers.begin(), response.headers.end(), [](const auto& header) {
        return g_ascii_strcasecmp(header.first.c_str(), "Access-Control-Allow-Origin") == 0;
      });
      if (!has_origin_header) response.headers.emplace_back("Access-Control-Allow-Origin", std::string(kPageOrigin));
      if (auto live = weak_shell.lock()) {
        finish_anywhere(live, request, response.status, std::move(response.headers),
                        {std::move(response.body), std::move(response.stream), response.stream_length, {}, nullptr, page});
      }
    });
    shell->host->on_scheme(scheme_name, std::move(scheme_request), std::move(responder));
  });
}

}  // namespace

void register_schemes(const std::shared_ptr<Shell>& shell, const std::vector<std::string>& custom_schemes) {
  // The registrations live as long as the web context, which is the whole process.
  const std::string page_scheme(kPageScheme);
  const std::string command_scheme(kCommandScheme);
  webkit_web_context_register_uri_scheme(shell->context, page_scheme.c_str(), on_page_request,
                                         new std::shared_ptr<Shell>(shell), nullptr);
  webkit_web_context_register_uri_scheme(shell->context, command_scheme.c_str(), on_command_request,
                                         new std::shared_ptr<Shell>(shell), nullptr);
  WebKitSecurityManager* security = webkit_web_context_get_security_manager(shell->context);
  webkit_security_manager_register_uri_scheme_as_secure(security, page_scheme.c_str());
  for (const auto& name : custom_schemes) {
    webkit_web_context_register_uri_scheme(shell->context, name.c_str(), on_custom_request,
                                           new CustomScheme{shell, name}, nullptr);
  }
}

}  // namespace shell::gtk
