#include "shell/command.h"

#include <algorithm>
#include <mutex>

namespace shell {
namespace {

bool same_header_name(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
         });
}

std::optional<std::string> header_of(const std::vector<std::pair<std::string, std::string>>& headers,
                                     std::string_view name) {
  for (const auto& [key, value] : headers)
    if (same_header_name(key, name)) return value;
  return std::nullopt;
}

}  // namespace

std::string body_too_large_error(std::string_view command, std::size_t limit) {
  return "the request body of " + std::string(command) + " is larger than " + std::to_string(limit) + " bytes";
}

std::string body_unreadable_error(std::string_view why) {
  return "the request body could not be read: " + std::string(why);
}

std::string commands_busy_error(std::string_view command, std::size_t capacity) {
  return "busy: the commands in progress already hold " + std::to_string(capacity) +
         " bytes of request bodies; the request body of " + std::string(command) +
         " was not read (try again once they have answered)";
}

struct BodyBudget::Share::State {
  std::size_t capacity;
  mutable std::mutex mutex;
  std::size_t held = 0;

  bool take(std::size_t bytes) {
    std::lock_guard lock(mutex);
    if (bytes > capacity - held) return false;
    held += bytes;
    return true;
  }
};

BodyBudget::Share::~Share() {
  std::lock_guard lock(state_->mutex);
  state_->held -= bytes_;
}

bool BodyBudget::Share::grow(std::size_t more) {
  if (!state_->take(more)) return false;
  bytes_ += more;
  return true;
}

std::size_t BodyBudget::Share::bytes() const { return bytes_; }

BodyBudget::BodyBudget(std::size_t capacity) : state_(std::make_shared<Share::State>()) {
  state_->capacity = capacity;
}

std::shared_ptr<BodyBudget::Share> BodyBudget::take(std::size_t bytes) {
  if (!state_->take(bytes)) return nullptr;
  return std::shared_ptr<Share>(new Share(state_, bytes));
}

std::size_t BodyBudget::held() const {
  std::lock_guard lock(state_->mutex);
  return state_->held;
}

std::size_t BodyBudget::capacity() const { return state_->capacity; }

// Pages serialise with JSON.stringify, which writes a lone surrogate as an escape: it is taken as
// U+FFFD rather than refusing the whole call.
base::Result<CommandPayload> command_payload(std::string_view command, RawBody body, std::size_t limit) {
  if (body.bytes.size() > limit) return base::make_error(body_too_large_error(command, limit));
  auto content_type = body.header("content-type").value_or("");
  if (content_type.rfind("application/json", 0) != 0) return CommandPayload(std::move(body));
  if (body.bytes.empty()) return CommandPayload(Json::object());
  std::string_view text(reinterpret_cast<const char*>(body.bytes.data()), body.bytes.size());
  auto parsed = TRY(parse_json(text, {.refuse_duplicate_keys = true, .replace_lone_surrogates = true}));
  return CommandPayload(std::move(parsed));
}

std::optional<std::string> RawBody::header(std::string_view name) const { return header_of(headers, name); }

std::optional<std::string> CommandRequest::header(std::string_view name) const { return header_of(headers, name); }

Answer Answer::of_json(Json value) {
  Answer a;
  a.kind = Kind::json;
  a.json = std::move(value);
  return a;
}

Answer Answer::of_bytes(std::vector<std::uint8_t> bytes) {
  Answer a;
  a.kind = Kind::bytes;
  a.bytes = std::move(bytes);
  return a;
}

Answer Answer::of_error(std::string error) {
  Answer a;
  a.kind = Kind::error;
  a.error = std::move(error);
  return a;
}

Responder::Responder(Sink sink)
    : state_(std::make_shared<OneShot<Answer>>(std::move(sink), [] {
        return Answer::of_error(std::string(kDroppedAnswer));
      })) {}

bool Responder::answer(Answer answer) const { return state_ && state_->deliver(std::move(answer)); }

bool Responder::settle(base::Result<Json> result) const {
  if (result.ok()) return resolve(std::move(result).value());
  return reject(result.error());
}

Responder Responder::keeping(std::shared_ptr<void> kept) const {
  return Responder([outer = *this, kept = std::move(kept)](Answer answer) { outer.answer(std::move(answer)); });
}

bool Responder::answered() const { return state_ && state_->delivered(); }

}  // namespace shell
