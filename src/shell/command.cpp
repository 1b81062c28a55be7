/*
 * Turns page request bodies into command arguments and answers each request once, with a byte
 * budget bounding the memory this work holds. ByteBudget and its Shares point at one shared State,
 * which holds the capacity, the bytes held and a queue of waiting reservations under one mutex.
 * When a Share shrinks or goes away, its bytes return, and that starts the reservations at the
 * front that now fit. command_payload charges what a JSON body becomes to a Share while it parses,
 * then gives back the text's bytes. Responder wraps a OneShot so that the first answer wins, and
 * keeping and holding chain new responders through an outer one.
 */
#include "shell/command.h"

#include <algorithm>
#include <deque>
#include <mutex>

namespace shell {
namespace {

// Casting to unsigned char keeps std::tolower defined for bytes above 127, so "Content-Type"
// matches "content-type".
bool same_header_name(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
         });
}

}  // namespace

std::optional<std::string> find_header(const std::vector<std::pair<std::string, std::string>>& headers,
                                       std::string_view name) {
  // The first match wins, so a repeated header yields its first value.
  for (const auto& [key, value] : headers)
    if (same_header_name(key, name)) return value;
  return std::nullopt;
}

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

std::string body_too_large_once_read_error(std::string_view command, std::size_t capacity) {
  return "the request body of " + std::string(command) + " would hold more than " + std::to_string(capacity) +
         " bytes once read";
}

std::size_t BodyLimits::of(std::string_view content_type) const {
  // rfind at position 0 is a prefix test: "application/json; charset=utf-8" gets the json limit,
  // and any other type, an empty one included, gets raw.
  return content_type.rfind("application/json", 0) == 0 ? json : raw;
}

struct ByteBudget::Share::State {
  struct Waiting {
    std::size_t bytes;
    Start start;
    std::shared_ptr<const PageLife> page;

    bool page_gone() const { return page && page->ended(); }
  };
  using Started = std::vector<std::pair<std::size_t, Start>>;

  std::size_t capacity = 0;
  mutable std::mutex mutex;
  std::size_t held = 0;
  std::deque<Waiting> waiting;

  bool take(std::size_t bytes) {
    std::lock_guard lock(mutex);
    // Written as capacity - held rather than held + bytes so the sum cannot overflow; every
    // increase of held passes this kind of check. With capacity 100 and held 70, 30 fits and 31 is
    // refused.
    if (bytes > capacity - held) return false;
    held += bytes;
    return true;
  }

  // Takes the room of the reservations at the front that now have it, in their order, and lets go
  // of those whose page has gone (into `dropped`, let go outside the lock: they may answer).
  void start_waiting_locked(Started& started, std::vector<Start>& dropped) {
    // Strict order: a front reservation that does not fit blocks those behind it even when they
    // would fit, so a large one is never passed over.
    while (!waiting.empty()) {
      Waiting& front = waiting.front();
      if (front.page_gone()) {
        dropped.push_back(std::move(front.start));
      } else if (front.bytes <= capacity - held) {
        held += front.bytes;
        started.emplace_back(front.bytes, std::move(front.start));
      } else {
        return;
      }
      waiting.pop_front();
    }
  }

  static void start(const std::shared_ptr<State>& state, Started& started) {
    // Runs outside the lock, because a start may take or give back budget, which would relock the
    // mutex.
    for (auto& [share_bytes, start] : started) start(std::shared_ptr<Share>(new Share(state, share_bytes)));
  }

  // Gives `bytes` back, then starts the reservations that now have room, in their order.
  static void give_back(const std::shared_ptr<State>& state, std::size_t bytes) {
    Started started;
    std::vector<Start> dropped;
    {
      std::lock_guard lock(state->mutex);
      state->held -= bytes;
      state->start_waiting_locked(started, dropped);
    }
    // The dropped starts are destroyed here, after the lock is released and before the new ones
    // start.
    dropped.clear();
    start(state, started);
  }
};

ByteBudget::Share::~Share() {
  // A share already shrunk to zero has nothing to give back and wakes no one.
  if (bytes_ > 0) State::give_back(state_, bytes_);
}

bool ByteBudget::Share::grow(std::size_t more) {
  // Neither grow nor take looks at the waiting queue, so both can claim room ahead of reservations
  // that are waiting.
  if (!state_->take(more)) return false;
  bytes_ += more;
  return true;
}

void ByteBudget::Share::shrink(std::size_t fewer) {
  // Clamped so that giving back more than is held cannot push the budget's held count below what
  // the other shares hold.
  fewer = std::min(fewer, bytes_);
  if (fewer == 0) return;
  bytes_ -= fewer;
  State::give_back(state_, fewer);
}

std::size_t ByteBudget::Share::bytes() const { return bytes_; }

std::size_t ByteBudget::Share::capacity() const { return state_->capacity; }

ByteBudget::ByteBudget(std::size_t capacity) : state_(std::make_shared<Share::State>()) {
  state_->capacity = capacity;
}

std::shared_ptr<ByteBudget::Share> ByteBudget::take(std::size_t bytes) {
  if (!state_->take(bytes)) return nullptr;
  return std::shared_ptr<Share>(new Share(state_, bytes));
}

void ByteBudget::reserve(std::size_t bytes, Start start, std::shared_ptr<const PageLife> page) {
  // When the page has already ended, start is dropped here and never called.
  if (page && page->ended()) return;
  Share::State::Started started;
  std::vector<Start> dropped;
  {
    std::lock_guard lock(state_->mutex);
    // Clamped to the capacity so that an oversized request still starts once all else is given
    // back. For example, a 100 MiB request against a 64 MiB capacity waits for, and then gets, a
    // 64 MiB share.
    state_->waiting.push_back({std::min(bytes, state_->capacity), std::move(start), std::move(page)});
    state_->start_waiting_locked(started, dropped);
  }
  dropped.clear();
  Share::State::start(state_, started);
}

void ByteBudget::drop_waiting() {
  // Swapping the queue out means its Starts are destroyed at scope end, outside the lock.
  std::deque<Share::State::Waiting> dropped;
  {
    std::lock_guard lock(state_->mutex);
    dropped.swap(state_->waiting);
  }
}

std::size_t ByteBudget::held() const {
  std::lock_guard lock(state_->mutex);
  return state_->held;
}

std::size_t ByteBudget::capacity() const { return state_->capacity; }

std::size_t ByteBudget::waiting() const {
  std::lock_guard lock(state_->mutex);
  return state_->waiting.size();
}

// Pages serialise with JSON.stringify, which writes a lone surrogate as an escape: it is taken as
// U+FFFD rather than refusing the whole call.
base::Result<CommandPayload> command_payload(std::string_view command, RawBody body, const BodyLimits& limits,
                                             ByteBudget::Share& share) {
  auto content_type = body.header("content-type").value_or("");
  std::size_t limit = limits.of(content_type);
  // Checked against the text's own size before any parsing starts.
  if (body.bytes.size() > limit) return base::make_error(body_too_large_error(command, limit));
  if (content_type.rfind("application/json", 0) != 0) return CommandPayload(std::move(body));
  // An empty JSON body stands for no arguments, that is, an empty object.
  if (body.bytes.empty()) return CommandPayload(Json::object());
  JsonReadOptions options{.refuse_duplicate_keys = true, .replace_lone_surrogates = true, .max_values = kJsonValueLimit};
  options.charge = [&share, command](std::size_t more) -> base::Result<void> {
    // The room this share could ever get is the capacity less what it already holds. More than
    // that is refused as too large, since waiting would never help. Otherwise a failed grow means
    // other commands hold the room, so the answer is busy. For example, with capacity 64 MiB and
    // 60 MiB held, asking for 5 MiB is too large.
    if (more > share.capacity() - std::min(share.bytes(), share.capacity()))
      return base::make_error(body_too_large_once_read_error(command, share.capacity()));
    if (!share.grow(more)) return base::make_error(commands_busy_error(command, share.capacity()));
    return {};
  };
  // Lets the parser hand back bytes it charged but no longer needs.
  options.release = [&share](std::size_t fewer) { share.shrink(fewer); };
  std::size_t text_bytes = body.bytes.size();
  std::string_view text(reinterpret_cast<const char*>(body.bytes.data()), body.bytes.size());
  auto parsed = parse_json(text, options);
  // The text goes with the body; what it became stays counted until the command answers.
  body.bytes = {};
  share.shrink(text_bytes);
  if (!parsed.ok()) return std::move(parsed).take_error();
  return CommandPayload(std::move(parsed).value());
}

std::optional<std::string> RawBody::header(std::string_view name) const { return find_header(headers, name); }

std::optional<std::string> CommandRequest::header(std::string_view name) const { return find_header(headers, name); }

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

Responder::Responder(Sink sink, std::shared_ptr<const PageLife> page)
    : state_(std::make_shared<OneShot<Answer>>(std::move(sink), [] {
        // The answer the OneShot gives when the last copy goes away unanswered.
        return Answer::of_error(std::string(kDroppedAnswer));
      })),
      page_(std::move(page)) {}

// A default-constructed Responder has no state, so every answer returns false and reaches no one.
bool Responder::answer(Answer answer) const { return state_ && state_->deliver(std::move(answer)); }

bool Responder::settle(base::Result<Json> result) const {
  if (result.ok()) return resolve(std::move(result).value());
  return reject(result.error());
}

Responder Responder::keeping(std::shared_ptr<void> kept) const {
  // The closure holds a copy of this responder along with `kept`, so both live as long as the new
  // responder's sink.
  return Responder([outer = *this, kept = std::move(kept)](Answer answer) { outer.answer(std::move(answer)); }, page_);
}

Responder Responder::holding(std::shared_ptr<void> held) const {
  // The share moves into the answer: once the page has taken the answer, nothing else holds it.
  return Responder([outer = *this, held = std::move(held)](Answer answer) mutable {
    // When an inner holding already attached something, both are paired so that neither is
    // released before the page takes the answer.
    if (answer.held) {
      answer.held =
          std::make_shared<std::pair<std::shared_ptr<void>, std::shared_ptr<void>>>(std::move(answer.held), std::move(held));
    } else {
      answer.held = std::move(held);
    }
    outer.answer(std::move(answer));
  }, page_);
}

bool Responder::answered() const { return state_ && state_->delivered(); }

}  // namespace shell
