#pragma once
// Command requests from pages and their one-shot responders.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "shell/json.h"
#include "shell/one_shot.h"
#include "shell/page_life.h"

namespace shell {

// The largest request body the command transport takes, unless a command declares its own limits
// (Builder::command_body_limits). The largest body our pages send under it is a domain's whole text
// (data_backup_write). Local storage holds 5 MiB for the whole origin, and the stores' JSON text
// takes at most two body bytes for each byte it counts: 10 MiB at most, half this cap.
inline constexpr std::size_t kCommandBodyLimit = 20 * 1024 * 1024;

// The size of the pieces a body is read in; each is charged to the budget as it is read.
inline constexpr std::size_t kBodyPieceBytes = 64 * 1024;

// The largest bodies of one command, by the body's form: bytes as they are, or JSON text
// (arguments, or the bulk bytes of a raw-body command written as a JSON array of numbers).
struct BodyLimits {
  std::size_t raw = kCommandBodyLimit;
  std::size_t json = kCommandBodyLimit;

  // The limit of a body sent with `content_type`.
  std::size_t of(std::string_view content_type) const;
};

// The bytes that the request bodies of all commands not yet answered may hold together, counted
// as what each body becomes once read (a JSON text's values hold more than its text). The largest
// single body a command takes is 20 MiB; our pages send a few bodies at a time.
inline constexpr std::size_t kCommandBodiesInFlightLimit = 64 * 1024 * 1024;

// The bytes that the answers being made or waiting for the web view to take them may hold together,
// for the commands whose answers a file or a page can make large (a snapshot's text, a dropped
// file's piece). Such a command waits for room before it starts on its answer.
inline constexpr std::size_t kAnswersInFlightLimit = 64 * 1024 * 1024;

// The answers of a request whose body is refused or cannot be read.
std::string body_too_large_error(std::string_view command, std::size_t limit);
std::string body_unreadable_error(std::string_view why);
// The answer of a request whose body is not read because the commands in progress already hold
// `capacity` bytes of bodies between them.
std::string commands_busy_error(std::string_view command, std::size_t capacity);
// The answer of a request whose body would hold more than `capacity` bytes once read, more than all
// bodies in progress may hold together.
std::string body_too_large_once_read_error(std::string_view command, std::size_t capacity);

// Bytes of memory that work in progress holds together across all windows (the request bodies of
// commands, or the answers of commands). Any thread.
class ByteBudget {
 public:
  // A claim on part of the budget; its bytes return to the budget when it goes away.
  class Share {
   public:
    ~Share();
    Share(const Share&) = delete;
    Share& operator=(const Share&) = delete;
    // Takes `more` bytes on top of those held; false (and nothing taken) past the capacity.
    bool grow(std::size_t more);
    // Gives back `fewer` of the bytes held (all of them at most).
    void shrink(std::size_t fewer);
    std::size_t bytes() const;
    std::size_t capacity() const;

   private:
    friend class ByteBudget;
    struct State;
    Share(std::shared_ptr<State> state, std::size_t bytes) : state_(std::move(state)), bytes_(bytes) {}
    std::shared_ptr<State> state_;
    std::size_t bytes_;
  };
  using Start = std::function<void(std::shared_ptr<Share>)>;

  explicit ByteBudget(std::size_t capacity);
  // A share of `bytes` at once, or none when the shares held would pass the capacity with it.
  std::shared_ptr<Share> take(std::size_t bytes);
  // Calls `start` with a share of `bytes` (of the capacity at most) once the shares held leave room
  // for it, in the order asked: at once on this thread when they do, otherwise on the thread whose
  // share, going away, makes the room. `start` only hands work on; it never waits. A reservation for
  // a `page` that has ended by its turn is let go unstarted, and takes no room from those behind it.
  void reserve(std::size_t bytes, Start start, std::shared_ptr<const PageLife> page = nullptr);
  // Lets go of the reservations still waiting, without starting them (the loop has ended).
  void drop_waiting();
  std::size_t held() const;
  std::size_t capacity() const;
  // The reservations still waiting for room.
  std::size_t waiting() const;

 private:
  std::shared_ptr<Share::State> state_;
};

// The value of header `name` among `headers` (names compared without regard to case), if there.
std::optional<std::string> find_header(const std::vector<std::pair<std::string, std::string>>& headers,
                                       std::string_view name);

// A raw request body with the request headers (names compared without regard to case).
struct RawBody {
  std::vector<std::uint8_t> bytes;
  std::vector<std::pair<std::string, std::string>> headers;

  // The value of header `name`, if the request carried it.
  std::optional<std::string> header(std::string_view name) const;
};

// What a command answers: a JSON value, raw bytes, or an error text.
struct Answer {
  enum class Kind { json, bytes, error };
  Kind kind = Kind::json;
  Json json;
  std::vector<std::uint8_t> bytes;
  std::string error;
  // Kept with the answer's bytes until the page has taken them: the answer's share of the answer
  // budget (Responder::holding).
  std::shared_ptr<void> held;

  static Answer of_json(Json value);
  static Answer of_bytes(std::vector<std::uint8_t> bytes);
  static Answer of_error(std::string error);
};

// Answers one request exactly once. Copies share the request: the first answer wins and later
// ones are ignored. When the last copy goes away unanswered, the request is answered with the
// error kDroppedAnswer, so a page never waits forever.
class Responder {
 public:
  static constexpr std::string_view kDroppedAnswer = "the command ended without an answer";

  using Sink = std::function<void(Answer)>;
  // `page`: the page that sent the request, when known.
  explicit Responder(Sink sink, std::shared_ptr<const PageLife> page = nullptr);
  Responder() = default;  // answers nothing; for requests nobody waits for

  // Each returns true when this call gave the answer, false when one had been given already.
  bool answer(Answer answer) const;
  bool resolve(Json value) const { return answer(Answer::of_json(std::move(value))); }
  bool resolve_bytes(std::vector<std::uint8_t> bytes) const { return answer(Answer::of_bytes(std::move(bytes))); }
  bool reject(std::string error) const { return answer(Answer::of_error(std::move(error))); }
  // Resolves with the value, or rejects with the error text.
  bool settle(base::Result<Json> result) const;

  bool answered() const;
  // The page that sent the request, if known (its copies made by keeping() and holding() too).
  const std::shared_ptr<const PageLife>& page() const { return page_; }
  // True once that page has gone: work that only makes its answer need not run.
  bool page_gone() const { return page_ && page_->ended(); }

  // A responder that answers through this one and keeps `kept` alive until it has answered (or
  // its last copy has gone unanswered).
  Responder keeping(std::shared_ptr<void> kept) const;
  // A responder that answers through this one with `held` going along with the answer (Answer::held),
  // so it lives until the page has taken the answer, or until its last copy has gone unanswered.
  Responder holding(std::shared_ptr<void> held) const;

 private:
  std::shared_ptr<OneShot<Answer>> state_;
  std::shared_ptr<const PageLife> page_;
};

// A command's arguments: a JSON object, or a raw body with headers.
using CommandPayload = std::variant<Json, RawBody>;

// JSON arguments when the body says it is JSON (parsed here, so on whatever thread calls this),
// the raw body otherwise. A body past its limit is refused with body_too_large_error. `share` holds
// the body's bytes and grows with what its JSON becomes while it is read (then lets the text's bytes
// go): a body that alone would pass the share's capacity is refused with
// body_too_large_once_read_error, one that finds no room left with commands_busy_error. A JSON body
// holds at most kJsonValueLimit plain values.
base::Result<CommandPayload> command_payload(std::string_view command, RawBody body, const BodyLimits& limits,
                                             ByteBudget::Share& share);

// One call of a command from a page.
struct CommandRequest {
  std::string name;
  std::string window_label;               // the calling window, from our own view-to-window map
  CommandPayload payload;                 // JSON object of arguments, or a raw body with headers
  Responder responder;
  // The request's headers, whatever the payload's form.
  std::vector<std::pair<std::string, std::string>> headers;

  // The value of header `name` (compared without regard to case), if the request carried it.
  std::optional<std::string> header(std::string_view name) const;

  const Json* json_args() const { return std::get_if<Json>(&payload); }
  const RawBody* raw_body() const { return std::get_if<RawBody>(&payload); }
};

}  // namespace shell
