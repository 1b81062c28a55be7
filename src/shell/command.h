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

namespace shell {

// The largest request body the command transport takes, unless a command declares its own limit
// (Builder::command_body_limit). The largest body a command takes is a 4 MiB chunk; a page that
// cannot send raw bytes sends a chunk as a JSON array of numbers, up to 4 characters a byte.
inline constexpr std::size_t kCommandBodyLimit = 20 * 1024 * 1024;

// The bytes of request bodies that all commands not yet answered may hold together. The largest
// single body a command takes is 32 MiB (a stored file sent as a JSON array of numbers); our pages
// send a few bodies at a time.
inline constexpr std::size_t kCommandBodiesInFlightLimit = 64 * 1024 * 1024;

// The answers of a request whose body is refused or cannot be read.
std::string body_too_large_error(std::string_view command, std::size_t limit);
std::string body_unreadable_error(std::string_view why);
// The answer of a request whose body is not read because the commands in progress already hold
// `capacity` bytes of bodies between them.
std::string commands_busy_error(std::string_view command, std::size_t capacity);

// The bytes of request bodies held by commands that have not answered yet, across all windows.
// Any thread.
class BodyBudget {
 public:
  // A claim on part of the budget; its bytes return to the budget when it goes away.
  class Share {
   public:
    ~Share();
    Share(const Share&) = delete;
    Share& operator=(const Share&) = delete;
    // Takes `more` bytes on top of those held; false (and nothing taken) past the capacity.
    bool grow(std::size_t more);
    std::size_t bytes() const;

   private:
    friend class BodyBudget;
    struct State;
    Share(std::shared_ptr<State> state, std::size_t bytes) : state_(std::move(state)), bytes_(bytes) {}
    std::shared_ptr<State> state_;
    std::size_t bytes_;
  };

  explicit BodyBudget(std::size_t capacity = kCommandBodiesInFlightLimit);
  // A share of `bytes`, or none when the bodies held would pass the capacity with them.
  std::shared_ptr<Share> take(std::size_t bytes);
  std::size_t held() const;
  std::size_t capacity() const;

 private:
  std::shared_ptr<Share::State> state_;
};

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
  explicit Responder(Sink sink);
  Responder() = default;  // answers nothing; for requests nobody waits for

  // Each returns true when this call gave the answer, false when one had been given already.
  bool answer(Answer answer) const;
  bool resolve(Json value) const { return answer(Answer::of_json(std::move(value))); }
  bool resolve_bytes(std::vector<std::uint8_t> bytes) const { return answer(Answer::of_bytes(std::move(bytes))); }
  bool reject(std::string error) const { return answer(Answer::of_error(std::move(error))); }
  // Resolves with the value, or rejects with the error text.
  bool settle(base::Result<Json> result) const;

  bool answered() const;

  // A responder that answers through this one and keeps `kept` alive until it has answered (or
  // its last copy has gone unanswered).
  Responder keeping(std::shared_ptr<void> kept) const;

 private:
  std::shared_ptr<OneShot<Answer>> state_;
};

// A command's arguments: a JSON object, or a raw body with headers.
using CommandPayload = std::variant<Json, RawBody>;

// JSON arguments when the body says it is JSON (parsed here, so on whatever thread calls this),
// the raw body otherwise; a body larger than `limit` is refused with body_too_large_error.
base::Result<CommandPayload> command_payload(std::string_view command, RawBody body, std::size_t limit);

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
